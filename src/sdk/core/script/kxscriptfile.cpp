/*
 * Answers script questions about one path. Apart from the path nothing is stored: each query
 * builds a new QFileInfo or opens the file, so the answers follow changes on disk.
 */
#include "kxscriptfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

KxScriptFile::KxScriptFile(const QString &path, QObject *parent) : QObject(parent), m_path(path)
{
    setObjectName(QStringLiteral("KxFile"));
}

QString KxScriptFile::fileName() const { return QFileInfo(m_path).fileName(); }
// Only the last suffix is cut: "a.tar.gz" gives "a.tar" here and "gz" from extension().
QString KxScriptFile::baseName() const { return QFileInfo(m_path).completeBaseName(); }
QString KxScriptFile::extension() const { return QFileInfo(m_path).suffix(); }
QString KxScriptFile::dirPath() const { return QFileInfo(m_path).path(); }
QString KxScriptFile::absoluteFilePath() const { return QFileInfo(m_path).absoluteFilePath(); }
bool KxScriptFile::exists() const { return QFileInfo::exists(m_path); }
// A double because script numbers are doubles; sizes up to 2^53 bytes stay exact.
double KxScriptFile::size() const { return double(QFileInfo(m_path).size()); }

QDateTime KxScriptFile::created() const
{
    const QFileInfo info(m_path);
    const QDateTime birth = info.birthTime();
    // Not every file system records a birth time; the metadata change time stands in for it then.
    return birth.isValid() ? birth : info.metadataChangeTime();
}

QDateTime KxScriptFile::lastModified() const { return QFileInfo(m_path).lastModified(); }

QString KxScriptFile::version() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Only the head of the file is looked at.
    static const QRegularExpression pattern(QStringLiteral("^//\\s*Version:\\s*(\\S+)"), QRegularExpression::MultilineOption);
    // The header may start any line within the first 4096 bytes, and the first match counts. The
    // capture ends at white space, so "// Version: 1.2 beta" gives "1.2".
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(file.read(4096)));
    return match.hasMatch() ? match.captured(1) : QString();
}
