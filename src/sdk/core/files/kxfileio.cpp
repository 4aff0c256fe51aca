/*
 * Splits path strings into folder, name and extension, copies a file through a temporary one, and
 * turns save result codes into translated text. The path helpers work on the text alone and never
 * look at the disk; each of them goes back to the last separator, so they agree on where the name
 * begins. The copy stands apart and reports only true or false.
 */
#include "kxfileio.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

KxFileIO::KxFileIO(const QString &description, QObject *parent)
    : KxBase(parent)
    , m_description(description)
{
}

KxFileIO::~KxFileIO() = default;

// Either kind of slash counts on any platform. With none the result is -1, which makes
// getShortFileName start at 0 and return the whole text.
static int lastSeparator(const QString &path)
{
    return qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

QString KxFileIO::getShortFileName(const QString &path)
{
    return path.mid(lastSeparator(path) + 1);
}

// The dot stays in the result: "a/walk.v2.dat" gives ".dat". The folder is cut off first, so a dot
// in a folder name cannot match.
QString KxFileIO::getFileExtension(const QString &path)
{
    const QString name = getShortFileName(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    return dot > 0 ? name.mid(dot) : QString();
}

QString KxFileIO::getBaseFileName(const QString &path)
{
    const QString name = getShortFileName(path);
    return name.left(name.size() - getFileExtension(path).size());
}

QString KxFileIO::getFilePath(const QString &path)
{
    const int sep = lastSeparator(path);
    return sep < 0 ? QString() : path.left(sep);
}

bool KxFileIO::copyFile(const QString &source, const QString &dest, bool failIfExists)
{
    const QFileInfo from(source);
    const QFileInfo to(dest);
    if (!from.isFile() || dest.isEmpty())
        return false;
    if (to.exists()) {
        // This test comes before failIfExists, so copying a file onto itself succeeds without
        // touching it.
        if (to.canonicalFilePath() == from.canonicalFilePath())
            return true;
        if (failIfExists || !to.isFile())
            return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile renames the finished copy over the old file in one step, so
    // the destination never goes missing, and a failed write leaves it alone.
    QSaveFile out(dest);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        // A negative count is a read error and must not be taken for the end of the file, which is
        // 0.
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit())
        return false;
    // Set after the commit, when the new file bears the name; the outcome does not change the
    // return value.
    QFile::setPermissions(dest, in.permissions());
    return true;
}

QString KxFileIO::resultText(int code)
{
    switch (code) {
    case Success:
        return QCoreApplication::translate("KxFileIO", "The file was saved.");
    case Cancelled:
        return QCoreApplication::translate("KxFileIO", "The save was cancelled.");
    case Refused:
        return QCoreApplication::translate("KxFileIO", "The save was refused.");
    case OpenFailed:
        return QCoreApplication::translate("KxFileIO", "The file could not be opened for writing.");
    case WriteFailed:
        return QCoreApplication::translate("KxFileIO", "The file could not be written completely.");
    case BadMode:
        return QCoreApplication::translate("KxFileIO", "The file format asked for is not known.");
    case TooLarge:
        // The shift turns bytes into whole MiB: 8388608 >> 20 is 8.
        return QCoreApplication::translate("KxFileIO", "The file would be larger than %1 MiB and was not written.")
            .arg(KxScript::maxScriptBytes() >> 20);
    case NoFilter:
        return QCoreApplication::translate("KxFileIO", "No filter for this kind of file is installed.");
    default:
        return QCoreApplication::translate("KxFileIO", "The save failed (error code %1).").arg(code);
    }
}
