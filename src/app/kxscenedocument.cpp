/*
 * Keeps track of which file the scene belongs to and whether it differs from that file, and runs
 * the open and save commands with their dialogs. open(), save() and clear() do the work without
 * asking; the dialog commands go through runFileCommand(), which reports failures. The scene
 * counts as modified through the undo stack or through m_structureChanged, and markClean() resets
 * both. While a scene is loaded or cleared, m_quiet keeps the resulting node signals from counting
 * as edits.
 */
#include "kxscenedocument.h"

#include "kxdialogservice.h"
#include "kxnode.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxundostack.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <QWidget>

static const char *const SceneFilter = QT_TRANSLATE_NOOP("KxSceneDocument", "Posewright scenes (*.pws);;All files (*)");

KxSceneDocument::KxSceneDocument(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    auto structure = [this] {
        if (!m_quiet) {
            m_structureChanged = true;
            emit stateChanged();
        }
    };
    connect(kxScene, &KxScene::nodeAdded, this, structure);
    connect(kxScene, &KxScene::nodeRemoved, this, structure);
    connect(kxScene, &KxScene::audioChanged, this, structure);
    connect(kxUndoStack, &KxUndoStack::cleanChanged, this, &KxSceneDocument::stateChanged);
}

bool KxSceneDocument::isModified() const
{
    // Undoing back to the clean state is not enough after a node or the audio has changed:
    // m_structureChanged stays set until markClean().
    return m_structureChanged || !kxUndoStack->isClean();
}

void KxSceneDocument::markClean()
{
    kxUndoStack->setClean();
    m_structureChanged = false;
    // Dropping m_structureChanged sends no signal of its own, so listeners are told here.
    emit stateChanged();
}

bool KxSceneDocument::open(const QString &fileName, QString *error)
{
    bool ok;
    {
        // The rollback restores the flag at the closing brace, so changes count again before
        // markClean() runs.
        const QScopedValueRollback<bool> quiet(m_quiet, true);
        ok = KxSceneFile::load(fileName, error);
    }
    if (!ok)
        return false;
    m_fileName = fileName;
    markClean();
    emit opened(fileName);
    return true;
}

bool KxSceneDocument::save(const QString &fileName, QString *error)
{
    // A failed write keeps the old file name and the modified state, so the scene still counts as
    // unsaved.
    if (!KxSceneFile::save(fileName, error))
        return false;
    m_fileName = fileName;
    markClean();
    emit saved(fileName);
    return true;
}

void KxSceneDocument::clear()
{
    {
        const QScopedValueRollback<bool> quiet(m_quiet, true);
        kxScene->clear();
    }
    m_fileName.clear();
    markClean();
    emit cleared();
}

// Returns true when the caller may go on and replace the scene. Cancel, a failed save and a
// dismissed Save As dialog all return false.
bool KxSceneDocument::maybeSave()
{
    if (!isModified())
        return true;
    const QMessageBox::StandardButton answer = KxDialogService::warning(
        m_window, tr("Unsaved changes"), tr("The scene has unsaved changes. Do you want to save them?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // An answer other than Save or Discard counts as Cancel.
    if (answer != QMessageBox::Save && answer != QMessageBox::Discard)
        return false;
    if (answer == QMessageBox::Discard)
        return true;
    return saveCommand();
}

void KxSceneDocument::openDialog()
{
    // Settles the present scene before a file is picked, since open() itself does not ask.
    if (!maybeSave())
        return;
    runFileCommand(m_window, tr("Open Scene"),
                   KxDialogService::getOpenFileName(m_window, tr("Open Scene"), QFileInfo(m_fileName).path(),
                                                    tr(SceneFilter)),
                   [this](const QString &fileName, QString *error) { return open(fileName, error); });
}

bool KxSceneDocument::saveCommand()
{
    // A scene without a file yet needs a name first.
    if (m_fileName.isEmpty())
        return saveAsDialog();
    return runFileCommand(m_window, tr("Save Scene"), m_fileName,
                          [this](const QString &fileName, QString *error) { return save(fileName, error); });
}

bool KxSceneDocument::saveAsDialog()
{
    // A name typed without the suffix gets it before replacing is asked,
    // so the question is about the file that is really written.
    const QString fileName = KxDialogService::getSaveFileName(
        m_window, tr("Save Scene As"), m_fileName.isEmpty() ? tr("untitled.pws") : m_fileName, tr(SceneFilter),
        QStringLiteral("pws"));
    return runFileCommand(m_window, tr("Save Scene"), fileName,
                          [this](const QString &name, QString *error) { return save(name, error); });
}

bool KxSceneDocument::runFileCommand(QWidget *parent, const QString &title, const QString &fileName,
                                     const FileCommand &command)
{
    // An empty name means the file dialog was cancelled, which ends the command without a message.
    if (fileName.isEmpty())
        return false;
    QString error;
    if (command(fileName, &error))
        return true;
    // A command that fails without giving a reason shows no warning, but still returns false.
    if (!error.isEmpty())
        KxDialogService::warning(parent, title, error);
    return false;
}
