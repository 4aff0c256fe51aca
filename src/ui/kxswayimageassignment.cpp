/*
 * Walks the user through choosing a picture for a dot and stores the resulting path. A file inside
 * the resources folder is stored relative to it; for one outside, the user chooses between copying
 * it in, keeping the absolute path and giving up. The dot is changed only in the last step, so
 * backing out earlier leaves it as it was. Layer and dot are held by guarded pointers, because the
 * dialogs let other events run in between.
 */
#include "kxswayimageassignment.h"

#include "kxswaylayer.h"
#include "kxswaylayerview.h"
#include "kxswaypose.h"

#include "kxapplication.h"
#include "kxdialogservice.h"
#include "kxfileio.h"
#include "kxmainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// The texts are looked up under the action's class name, since the class here is no QObject with a
// tr() of its own. Changing this string would lose their translations.
const char Context[] = "KxSwayAssignImageAction";

QString tr(const char *text)
{
    return QCoreApplication::translate(Context, text);
}

QString askFile(bool save, const QString &name, const QString &caption, const QString &start)
{
    const QString filter = tr("Images (*.png *.gif)");
    // Replacing a file is asked below, naming only the file.
    return save ? KxDialogService::getSaveFileName(kxApp->getInterface(), caption, start, filter, QString(), name, false)
                : KxDialogService::getOpenFileName(kxApp->getInterface(), caption, start, filter, name);
}

// No and Cancel are separate answers: run() takes No as keeping the picked path and Cancel as
// giving up.
QMessageBox::StandardButton askYesNoCancel(const QString &title, const QString &text)
{
    return KxDialogService::warning(kxApp->getDialogParent(), title, text,
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

void tell(const QString &title, const QString &text)
{
    KxDialogService::choose(kxApp->getDialogParent(), QMessageBox::Warning, title, text, {tr("Ok")}, 0, 0);
}

}

KxSwayImageAssignment::KxSwayImageAssignment(KxSwayLayer *layer, KxSwayPose *pose)
    : m_layer(layer)
    , m_pose(pose)
    , m_resources(QDir::cleanPath(QDir::fromNativeSeparators(kxApp->getResourcesPath())))
{
}

QString KxSwayImageAssignment::relativeToResources(const QString &path, const QString &resources)
{
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(resources));
    if (root.isEmpty())
        return QString();
    // Only a whole folder name counts: /res does not hold /resources2/a.png.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!path.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    // Keeps the separator: for /res the prefix /res/ has 5 characters, so /res/dots/a.png is cut
    // at 4 and gives /dots/a.png.
    return path.mid(prefix.size() - 1);
}

bool KxSwayImageAssignment::run()
{
    if (!m_layer || !m_pose)
        return false;
    const QString picked = askFile(false, QStringLiteral("Pose Image"),
                                   tr("Select an image for the pose"), m_resources);
    if (picked.isEmpty())
        return false;
    QString path = relativeToResources(picked, m_resources);
    if (path.isEmpty()) {
        const QMessageBox::StandardButton answer = askYesNoCancel(
            tr("Image not in resources"),
            tr("If an image is not located in the resources directory it will be saved with an absolute "
               "path.\nWould you like to copy the image to the resources directory?"));
        if (answer == QMessageBox::Yes) {
            const QString copy = copyIntoResources(picked);
            if (copy.isEmpty())
                return false;
            path = relativeToResources(copy, m_resources);
        } else if (answer == QMessageBox::No) {
            path = picked;
        } else {
            return false;
        }
    }
    // The dialogs ran modally: the dot may have gone meanwhile.
    if (!m_layer || !m_pose)
        return false;
    assign(path);
    return true;
}

QString KxSwayImageAssignment::copyIntoResources(const QString &source)
{
    QString dest = askFile(true, QStringLiteral("Copy Image"),
                           tr("Choose a directory to copy the image to"),
                           m_resources + QLatin1Char('/') + KxFileIO::getShortFileName(source));
    if (dest.isEmpty())
        return QString();
    if (relativeToResources(dest, m_resources).isEmpty()) {
        tell(tr("Image not in resources"), tr("You did not select a directory in the resources folder."));
        return QString();
    }
    // The copy keeps the picture's format: its extension follows the source.
    const QString extension = KxFileIO::getFileExtension(source);
    // Differing case alone is left as it is: a.PNG stays for a .png source. A smile.gif saved as
    // smile.png becomes smile.gif.
    if (KxFileIO::getFileExtension(dest).compare(extension, Qt::CaseInsensitive) != 0)
        dest = KxFileIO::getFilePath(dest) + QLatin1Char('/') + KxFileIO::getBaseFileName(dest) + extension;

    // Tested after the extension is settled, because the name to be written may differ from the
    // one chosen in the dialog.
    if (QFileInfo::exists(dest)) {
        const QMessageBox::StandardButton answer = askYesNoCancel(
            tr("File already exists"),
            tr("A file by that name already exists.  Do you wish to replace file: %1")
                .arg(KxFileIO::getShortFileName(dest)));
        if (answer != QMessageBox::Yes)
            return QString();
    }
    if (!KxFileIO::copyFile(source, dest, false)) {
        // The dot would name a file that is not there.
        tell(tr("Image not copied"),
             tr("The image could not be copied to %1.\nNo image was assigned.").arg(QDir::toNativeSeparators(dest)));
        return QString();
    }
    return dest;
}

void KxSwayImageAssignment::assign(const QString &path)
{
    m_pose->setImagePath(path);
    // Drawn at its own pixel size at the present zoom.
    KxSwayLayerView *view = m_layer->getView();
    const float zoom = view ? view->getZoom() : 1.0f;
    // Scale times zoom comes to 1: at zoom 2 the scale is 0.5. A zoom of zero or less falls back
    // to 1.0, which avoids dividing by zero.
    m_pose->setImageScale(zoom > 0.0f ? 1.0 / zoom : 1.0);
    if (view) {
        view->hide();
        view->show();
    }
}
