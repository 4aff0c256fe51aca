#ifndef KXSCENEDOCUMENT_H
#define KXSCENEDOCUMENT_H

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// The scene as a document: the file it came from, whether it changed
// since, and the commands that open, save and clear it, asking the user
// (through KxDialogService, over the window) where needed.
class KxSceneDocument : public QObject
{
    Q_OBJECT
public:
    // The window is the parent of the document and of its dialogs.
    explicit KxSceneDocument(QWidget *window);

    QString fileName() const { return m_fileName; }
    // Whether the scene changed since it was opened, saved or cleared.
    bool isModified() const;
    // Takes the present scene as the unchanged state.
    void markClean();

    // Replaces the scene with the file's; on failure the scene is kept.
    bool open(const QString &fileName, QString *error);
    bool save(const QString &fileName, QString *error);
    // Empties the scene; it has no file after.
    void clear();

    // Asks what to do with unsaved changes; false when the user cancels
    // (or the save fails) and the caller must not go on.
    bool maybeSave();
    // Asks for the file after unsaved changes are dealt with.
    void openDialog();
    // These return false when the user cancels or the save fails.
    bool saveCommand();
    bool saveAsDialog();

    using FileCommand = std::function<bool(const QString &fileName, QString *error)>;
    // Runs a command on the file the user named. An empty name (the user
    // cancelled) runs nothing; a failure shows its error in a warning
    // under the title, unless the error is empty (the user cancelled in
    // the command). True when the command ran and succeeded.
    static bool runFileCommand(QWidget *parent, const QString &title, const QString &fileName,
                               const FileCommand &command);

Q_SIGNALS:
    void opened(const QString &fileName);
    void saved(const QString &fileName);
    void cleared();
    // The modified state or the file name may have changed.
    void stateChanged();

private:
    QWidget *m_window;
    QString m_fileName;
    bool m_structureChanged = false;  // nodes added or removed since clean
    bool m_quiet = false;             // while the document itself fills the scene
};

#endif
