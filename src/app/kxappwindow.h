#ifndef KXAPPWINDOW_H
#define KXAPPWINDOW_H

#include "kxbvhimporter.h"
#include "kxmainwindow.h"


class KxAction;
class KxSceneDocument;
class KxScenePanel;
class KxScriptEngine;
class KxTimeline;
class KxViewport;
class QDockWidget;
class QMenu;
class QLabel;

// Posewright's window: the viewport with the timeline under it, the scene
// tree and the plug-ins' panes in docks, and the menus.
class KxAppWindow : public KxMainWindow
{
    Q_OBJECT
public:
    explicit KxAppWindow(QWidget *parent = nullptr);
    ~KxAppWindow() override;

    KxViewport *viewport() const { return m_viewport; }
    KxTimeline *timeline() const { return m_timeline; }
    KxScenePanel *scenePanel() const { return m_scenePanel; }
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }
    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *saveAsMenu() const { return m_saveAsMenu; }
    QMenu *windowMenu() const { return m_windowMenu; }
    // The menu that holds the actions of that group, or null.
    QMenu *actionGroupMenu(const QString &group) const;
    QAction *selectToolAction() const { return m_selectTool; }
    QAction *rotateToolAction() const { return m_rotateTool; }

    // The window as it shows, the OpenGL viewport's picture included (a
    // plain grab() would miss what QPainter draws over its meshes).
    QImage screenshot();

    // Loads a figure, adds it to the scene and selects it.
    bool loadFigure(const QString &fileName, QString *error);
    // Replaces the scene with the file's; on failure the scene is kept.
    bool openScene(const QString &fileName, QString *error);
    bool saveScene(const QString &fileName, QString *error);
    // Replaces the scene's sound track; on failure the old one stays.
    bool importAudio(const QString &fileName, QString *error);
    // Runs a script file in the window's script engine.
    bool runScript(const QString &fileName, QString *error);
    KxScriptEngine *scriptEngine();
    KxSceneDocument *sceneDocument() const { return m_document; }
    QString sceneFileName() const;
    // Whether the scene changed since it was opened, saved or cleared.
    bool isSceneModified() const;
    // Takes the present scene as the unchanged state.
    void markSceneClean();
    // Asks what to do with unsaved changes; false when the user cancels
    // (or the save fails) and the caller must not go on.
    bool maybeSave();

    // Grows the window towards what its panes ask for, within the screen,
    // so that no dock opens squeezed to its minimum width. Call once the
    // plug-ins' panes are docked, before the window shows.
    void fitToPanes();
    static QSize fittedSize(const QSize &current, const QSize &wanted, const QSize &available);

    // The interface state script: every contributor's lines (the
    // application's saveStateScript signal), written when the window closes
    // and run at the next start to set the interface back.
    static QString stateScriptPath();
    bool isStateScriptEnabled() const { return m_stateScriptEnabled; }
    void setStateScriptEnabled(bool enabled) { m_stateScriptEnabled = enabled; }
    // Runs the stored script; true when there is none or it ran.
    bool runStateScript(QString *error);
    bool saveStateScript(QString *error);

    // Imports a BVH file: into a scene with a figure it first asks for the
    // length scale and the frame rate (askBvhImportOptions). False, with
    // *error empty, when the user cancels.
    bool importBvhFile(const QString &fileName, QString *error);
    // False when the user cancels; without a figure in the scene it asks
    // nothing and gives scale 1 and the file's rate.
    bool askBvhImportOptions(const QString &fileName, double *scale, KxBvhImporter::RateChoice *rate);

public Q_SLOTS:
    void newScene();
    void loadFigureDialog();
    void importDialog();
    void importGltf(const QString &fileName);
    void exportBvhDialog();
    void importAudioDialog();
    void removeAudio();
    void exportGltfDialog();
    void openSceneDialog();
    // False when the user cancels or the save fails.
    bool saveSceneCommand();
    bool saveSceneAsDialog();
    void runScriptDialog();
    void aboutPlugins();
    void refreshUndoActions();
    void fillSaveAsMenu();
    void fillWindowMenu();
    void about();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void addToActionGroupMenu(KxAction *action);
    void buildToolBar();
    void startWithSelectTool();
    void sceneOpened(const QString &fileName);
    void updateTitle();
    void updateStatus();

    KxViewport *m_viewport;
    KxTimeline *m_timeline;
    KxScenePanel *m_scenePanel;
    QDockWidget *m_sceneDock;
    QLabel *m_statusSelection;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_saveAsMenu = nullptr;
    QMenu *m_windowMenu = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_selectTool = nullptr;
    QAction *m_rotateTool = nullptr;
    KxScriptEngine *m_engine = nullptr;
    KxSceneDocument *m_document;
    bool m_stateScriptEnabled = true;
};

#endif
