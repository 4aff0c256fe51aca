/*
 * Action that saves through one save filter and shows the dialogs this involves. The filter is
 * looked up by class name on each use, so the action can exist while the filter does not. save()
 * first lets the filter object, then settles the file name, then shows the filter's options, and
 * only then writes; a refusal or a cancelled dialog ends the run before writePreset() is called.
 */
#include "kxsavefilteraction.h"

#include "kxapplication.h"
#include "kxbasicdialog.h"
#include "kxdialogservice.h"
#include "kxfileioframe.h"
#include "kxsavefilter.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSettings>

KxSaveFilterAction::KxSaveFilterAction(const QString &filterClassName, QObject *parent)
    : KxAction(QString(), QString(), parent)
    , m_filterClassName(filterClassName)
{
}

KxSaveFilterAction::~KxSaveFilterAction() = default;

KxSaveFilter *KxSaveFilterAction::getFilter() const
{
    return KxSaveFilter::findFilter(m_filterClassName);
}

void KxSaveFilterAction::init()
{
    KxSaveFilter *filter = getFilter();
    const QString description = filter ? filter->getDescription() : QString();
    // Text and description set beforehand are kept; without a filter the class name takes the
    // place of its description.
    if (text().isEmpty())
        setText((description.isEmpty() ? m_filterClassName : description) + QStringLiteral("..."));
    if (getDescription().isEmpty())
        setDescription(tr("Save as %1.").arg(description.isEmpty() ? m_filterClassName : description));
    KxAction::init();
}

QString KxSaveFilterAction::getActionGroup() const
{
    return tr("File");
}

void KxSaveFilterAction::executeAction()
{
    save();
}

int KxSaveFilterAction::save(const QString &fileName)
{
    QWidget *parent = kxApp->getDialogParent();
    KxSaveFilter *filter = getFilter();
    if (!filter) {
        KxDialogService::warning(parent, tr("Save As"), KxFileIO::resultText(KxFileIO::NoFilter));
        return KxFileIO::NoFilter;
    }
    const QString description = filter->getDescription();

    const QString problem = filter->checkBeforeSave();
    if (!problem.isEmpty()) {
        KxDialogService::warning(parent, description, problem);
        return KxFileIO::Refused;
    }

    QString target = fileName;
    // A name passed in skips the file dialog and leaves the remembered folder alone.
    if (target.isEmpty()) {
        QSettings settings(QStringLiteral("Sway"), QStringLiteral("Posewright"));
        const QString key = QStringLiteral("saveFilterDir/") + m_filterClassName;
        // A name typed without an extension gets the filter's, before
        // replacing is asked, so the file shows up where it is looked for
        // (Run Script lists only scripts).
        static const QRegularExpression firstPattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
        // The first pattern with a plain extension counts: "Images (*.png *.jpg)" gives png, while
        // "All (*.*)" matches nothing and leaves the extension empty.
        const QRegularExpressionMatch match = firstPattern.match(filter->getFileFilter());
        target = KxDialogService::getSaveFileName(parent, tr("Save %1").arg(description),
                                                  settings.value(key, QDir::homePath()).toString(),
                                                  filter->getFileFilter(), match.hasMatch() ? match.captured(1) : QString(),
                                                  QStringLiteral("SaveFilterFileDialog"));
        if (target.isEmpty())
            return KxFileIO::Cancelled;
        // Stored as soon as a name is chosen, so the folder is remembered even if the options
        // dialog is then cancelled.
        settings.setValue(key, KxFileIO::getFilePath(target));
    }

    QScopedPointer<KxOptionsFrame> frame(filter->createOptionsFrame());
    if (frame) {
        filter->initOptionsFrame(frame.data());
        KxBasicDialog dialog(parent, QStringLiteral("SaveOptionsDialog"));
        auto *titled = qobject_cast<KxFileIOFrame *>(frame.data());
        dialog.setWindowTitle(titled && !titled->getTitle().isEmpty() ? titled->getTitle() : description);
        dialog.addWidget(frame.data(), 1);
        const bool accepted = KxDialogService::exec(&dialog) == QDialog::Accepted;
        if (accepted)
            frame->applySelection();
        // The frame outlives the dialog: take it back before the dialog goes.
        frame->hide();
        // A Qt parent deletes its children, and the scoped pointer deletes the frame as well, so a
        // frame left in the dialog would be destroyed twice, the first time before writePreset()
        // is handed it.
        frame->setParent(nullptr);
        if (!accepted)
            return KxFileIO::Cancelled;
    }

    const int code = filter->writePreset(target, filter->getFileMode(), frame.data());
    if (code != KxFileIO::Success) {
        KxDialogService::warning(parent, tr("Save failed"),
                             tr("%1 could not be saved to\n%2\n\n%3")
                                 .arg(description, QDir::toNativeSeparators(target),
                                      filter->getResultText(code)));
    }
    return code;
}
