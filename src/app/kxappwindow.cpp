/*
 * Builds the main window around the viewport, timeline and scene tree, and joins their signals to
 * menus, tool buttons, title and status bar. Scene file commands go to m_document, whose signals
 * come back to update the window. Figure imports run through a loader or importer, then add the
 * result to kxScene, select it and frame the view. The undo stack, the scene and the audio output
 * are globals shared with the rest of the program. On closing, the window offers to save the scene
 * and then writes the interface state script, which runStateScript() can run again.
 */
#include "kxappwindow.h"

#include "kxaction.h"
#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxaudioclip.h"
#include "kxaudiodata.h"
#include "kxaudiooutput.h"
#include "kxbvhexporter.h"
#include "kxdialogservice.h"
#include "kxbvhimportdialog.h"
#include "kxfigureloader.h"
#include "kxgltfexporter.h"
#include "kxgltfimporter.h"
#include "kxfileio.h"
#include "kxpaneaction.h"
#include "kxpanemgr.h"
#include "kxparameterspane.h"
#include "kxparameterspaneaction.h"
#include "kxplugin.h"
#include "kxpluginmgr.h"
#include "kxrestorefigureaction.h"
#include "kxsavefilteraction.h"
#include "kxscene.h"
#include "kxscenedocument.h"
#include "kxscenepanel.h"
#include "kxscript.h"
#include "kxscriptengine.h"
#include "kxskeleton.h"
#include "kxtimeline.h"
#include "kxundostack.h"
#include "kxglviewport.h"
#include "kxviewport.h"
#include "kxwhatsthisaction.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

// The order matters: viewport, timeline and scene dock come first, since the menus connect to
// them; then the host's pane and actions, then the menus, and only then the connections whose
// slots use the menu actions and labels. The first refresh comes last.
KxAppWindow::KxAppWindow(QWidget *parent)
    : KxMainWindow(parent)
    , m_document(new KxSceneDocument(this))
{
    kxApp->setInterface(this);
    auto *centre = new QWidget(this);
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_viewport = new KxViewport(centre);
    // The timeline's row is wider than a small screen leaves beside the
    // panes: it scrolls sideways there instead of widening the window.
    auto *timelineArea = new QScrollArea(centre);
    timelineArea->setObjectName(QStringLiteral("TimelineArea"));
    timelineArea->setFrameShape(QFrame::NoFrame);
    // Lets the timeline fill the whole row while there is room; the sideways scroll bar comes only
    // when the area is narrower than the timeline can shrink.
    timelineArea->setWidgetResizable(true);
    timelineArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_timeline = new KxTimeline(timelineArea);
    timelineArea->setWidget(m_timeline);
    // The scroll bar's height is set aside from the start, so the timeline is not cut off at the
    // bottom when the bar appears, and the row never changes height.
    timelineArea->setFixedHeight(m_timeline->sizeHint().height()
                                 + timelineArea->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(m_viewport, 1);
    layout->addWidget(timelineArea);
    setCentralWidget(centre);

    m_scenePanel = new KxScenePanel(this);
    m_sceneDock = new QDockWidget(tr("Scene"), this);
    m_sceneDock->setObjectName(QStringLiteral("SceneDock"));
    m_sceneDock->setWidget(m_scenePanel);
    addDockWidget(Qt::LeftDockWidgetArea, m_sceneDock);

    m_statusSelection = new QLabel(this);
    statusBar()->addPermanentWidget(m_statusSelection);
    // Known at once only where the platform has none; otherwise the driver
    // is asked when the first figure with a mesh comes.
    if (!KxGLViewport::knownUnavailableReason().isEmpty())
        statusBar()->showMessage(KxGLViewport::fallbackNotice(), 10000);

    // The host's own pane and actions, found by class name like a plug-in's.
    getPaneMgr()->addPane(new KxParametersPane);
    getActionMgr()->addAction(new KxParametersPaneAction);
    // Has to be registered before buildMenus(), which puts it in the Edit menu by its class name.
    getActionMgr()->addAction(new KxRestoreFigureAction);

    // Has to run before the loop below: addToActionGroupMenu() inserts new menus in front of
    // m_windowMenu and leaves alone the actions that buildMenus() has placed.
    buildMenus();
    buildToolBar();
    // Every action the menus above do not place goes to its group's menu,
    // also those that plug-ins bring later.
    for (KxAction *action : getActionMgr()->getActions())
        addToActionGroupMenu(action);
    connect(getActionMgr(), &KxActionMgr::actionAdded, this, &KxAppWindow::addToActionGroupMenu);

    // An undo stack change also refreshes the title, through refreshUndoActions(), because the
    // title carries the modified mark.
    connect(kxUndoStack, &KxUndoStack::changed, this, &KxAppWindow::refreshUndoActions);
    connect(m_document, &KxSceneDocument::stateChanged, this, &KxAppWindow::updateTitle);
    connect(m_document, &KxSceneDocument::opened, this, &KxAppWindow::sceneOpened);
    connect(m_document, &KxSceneDocument::saved, this, [this](const QString &fileName) {
        statusBar()->showMessage(tr("Saved %1").arg(QFileInfo(fileName).fileName()), 4000);
    });
    connect(m_document, &KxSceneDocument::cleared, this, &KxAppWindow::startWithSelectTool);
    connect(kxScene, &KxScene::audioChanged, this, [this] {
        // Finds out early whether there is a device, so that it is said
        // when the track comes in, not at the first play; after the
        // import's own message, which would hide it.
        QTimer::singleShot(0, this, [] {
            // Looked up when the timer fires, not when the signal came: the track may have been
            // removed or replaced in between.
            const KxAudioClip *clip = kxScene->getAudio();
            if (clip && clip->hasSamples())
                KxAudioOutput::instance()->open(clip->data()->sampleRate(), clip->data()->channels());
        });
    });
    connect(KxAudioOutput::instance(), &KxAudioOutput::deviceUnavailable, this,
            [this](const QString &message) { statusBar()->showMessage(message, 10000); });
    connect(kxScene, &KxScene::primarySelectionChanged, this, &KxAppWindow::updateStatus);
    connect(kxScene, &KxScene::timeChanged, this, &KxAppWindow::updateStatus);

    resize(1200, 760);
    // Plug-in panes take the right side; the Parameters pane shares the
    // left with the scene tree, so both stay usable beside the viewport.
    if (QDockWidget *parameters = getPaneDock(getPaneMgr()->findPane(QStringLiteral("KxParametersPane")))) {
        // Puts the Parameters dock below the scene tree and shares the height about 200 to 500, as
        // far as the docks' own size limits allow.
        splitDockWidget(m_sceneDock, parameters, Qt::Vertical);
        resizeDocks({m_sceneDock, parameters}, {200, 500}, Qt::Vertical);
    }
    // The signals connected above report later changes only, so the undo entries, the title and
    // the status text get their first values here.
    refreshUndoActions();
    updateTitle();
    updateStatus();
}

KxAppWindow::~KxAppWindow()
{
    // The children deleted after this body (a pane's layer ending its drag
    // or fill) still change the undo stack and the scene: their signals
    // must not reach what is left of this window.
    if (kxUndoStack)
        disconnect(kxUndoStack, nullptr, this, nullptr);
    // The global may be null by now, and disconnect() needs a real sender.
    if (kxScene)
        disconnect(kxScene, nullptr, this, nullptr);
    // The document is a child of this window and is deleted after this body too, so its signals
    // are cut as well.
    disconnect(m_document, nullptr, this, nullptr);
    if (kxApp->getInterface() == this)
        kxApp->setInterface(nullptr);
}

// Caps the wanted size at the available one, then takes the larger of that and the current size in
// each direction, so the window never shrinks. From 1200x760, a wish for 1500x700 on a 1920x1080
// screen gives 1500x760; with only 1366x728 available it gives 1366x760.
QSize KxAppWindow::fittedSize(const QSize &current, const QSize &wanted, const QSize &available)
{
    return current.expandedTo(wanted.boundedTo(available));
}

// Grows the window towards its size hint, so that the docks get their preferred width as far as
// the screen has room for it.
void KxAppWindow::fitToPanes()
{
    // At its minimum size the window gives every dock its minimum width,
    // where their contents are cut off.
    const QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the size hint serves as its own limit, so fittedSize() takes it whole.
    const QSize available = screen ? screen->availableGeometry().size() : sizeHint();
    resize(fittedSize(size(), sizeHint(), available));
}

// Fills the menu bar and sets the members that other methods use later: m_undo and m_redo for
// refreshUndoActions(), m_saveAsMenu and m_windowMenu for the methods that refill them. It needs
// m_viewport, m_timeline, m_sceneDock and the host's registered actions.
void KxAppWindow::buildMenus()
{
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    m_fileMenu->setObjectName(QStringLiteral("FileMenu"));
    QAction *newScene = m_fileMenu->addAction(tr("&New"), this, &KxAppWindow::newScene);
    newScene->setShortcut(QKeySequence::New);
    QAction *open = m_fileMenu->addAction(tr("&Open Scene..."), this, &KxAppWindow::openSceneDialog);
    open->setShortcut(QKeySequence::Open);
    QAction *save = m_fileMenu->addAction(tr("&Save Scene"), this, &KxAppWindow::saveSceneCommand);
    save->setShortcut(QKeySequence::Save);
    QAction *saveAs = m_fileMenu->addAction(tr("Save Scene &As..."), this, &KxAppWindow::saveSceneAsDialog);
    saveAs->setShortcut(QKeySequence::SaveAs);
    m_fileMenu->addSeparator();
    QAction *loadFigure = m_fileMenu->addAction(tr("Load &Figure..."), this, &KxAppWindow::loadFigureDialog);
    loadFigure->setObjectName(QStringLiteral("LoadFigureAction"));
    QAction *import = m_fileMenu->addAction(tr("&Import..."), this, &KxAppWindow::importDialog);
    import->setObjectName(QStringLiteral("ImportAction"));
    QAction *exportBvh = m_fileMenu->addAction(tr("&Export BVH..."), this, &KxAppWindow::exportBvhDialog);
    exportBvh->setObjectName(QStringLiteral("ExportBvhAction"));
    QAction *importAudio = m_fileMenu->addAction(tr("Import &Audio..."), this, &KxAppWindow::importAudioDialog);
    importAudio->setObjectName(QStringLiteral("ImportAudioAction"));
    QAction *removeAudio = m_fileMenu->addAction(tr("Re&move Audio"), this, &KxAppWindow::removeAudio);
    removeAudio->setObjectName(QStringLiteral("RemoveAudioAction"));
    removeAudio->setEnabled(false);
    // The entry starts disabled and follows the scene from here on. The action itself is the
    // connection's context, so the connection ends with it.
    connect(kxScene, &KxScene::audioChanged, removeAudio, [removeAudio] { removeAudio->setEnabled(kxScene->getAudio()); });
    QAction *exportGltf = m_fileMenu->addAction(tr("Export &glTF..."), this, &KxAppWindow::exportGltfDialog);
    exportGltf->setObjectName(QStringLiteral("ExportGltfAction"));
    m_fileMenu->addAction(tr("&Run Script..."), this, &KxAppWindow::runScriptDialog);
    m_fileMenu->addSeparator();
    m_saveAsMenu = m_fileMenu->addMenu(tr("Sa&ve As"));
    m_saveAsMenu->setObjectName(QStringLiteral("SaveAsMenu"));
    // Refilled each time it opens, so save filters registered after start-up show up without any
    // further signal.
    connect(m_saveAsMenu, &QMenu::aboutToShow, this, &KxAppWindow::fillSaveAsMenu);
    m_fileMenu->addSeparator();
    QAction *quit = m_fileMenu->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    // Goes straight to the undo stack; this window only keeps the text and the enabled state, in
    // refreshUndoActions().
    m_undo = edit->addAction(tr("&Undo"), kxUndoStack, &KxUndoStack::undo);
    m_undo->setObjectName(QStringLiteral("UndoAction"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = edit->addAction(tr("&Redo"), kxUndoStack, &KxUndoStack::redo);
    m_redo->setObjectName(QStringLiteral("RedoAction"));
    m_redo->setShortcut(QKeySequence::Redo);
    edit->addSeparator();
    getActionMgr()->addActionToMenu(QStringLiteral("KxRestoreFigureAction"), edit);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    QAction *frame = view->addAction(tr("&Frame Scene"), m_viewport, &KxViewport::frameScene);
    frame->setShortcut(Qt::Key_F);
    view->addAction(tr("&Reset Camera"), m_viewport, &KxViewport::resetCamera);
    // The menu connects the action's triggered signal, so setShowBones() receives the new check
    // state. The setChecked() below does not emit triggered, so copying the viewport's present
    // state does not call back into it.
    QAction *showBones = view->addAction(tr("Show &Bones"), m_viewport, &KxViewport::setShowBones);
    showBones->setObjectName(QStringLiteral("ShowBonesAction"));
    showBones->setCheckable(true);
    showBones->setChecked(m_viewport->showsBones());
    showBones->setShortcut(Qt::Key_B);
    view->addSeparator();
    QAction *play = view->addAction(tr("&Play / Stop"), m_timeline, &KxTimeline::togglePlay);
    play->setShortcut(Qt::Key_Space);
    QAction *previousKey = view->addAction(tr("Pre&vious Key"), m_timeline, &KxTimeline::previousKey);
    previousKey->setShortcut(Qt::Key_Comma);
    QAction *nextKey = view->addAction(tr("&Next Key"), m_timeline, &KxTimeline::nextKey);
    nextKey->setShortcut(Qt::Key_Period);

    m_windowMenu = menuBar()->addMenu(tr("&Window"));
    m_windowMenu->setObjectName(QStringLiteral("WindowMenu"));
    connect(m_windowMenu, &QMenu::aboutToShow, this, &KxAppWindow::fillWindowMenu);
    // aboutToShow refills the menu only when it opens; this first fill gives it its entries before
    // that.
    fillWindowMenu();

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    // A host action, so that scripts find it by its class name.
    auto *whatsThis = new KxWhatsThisAction;
    if (getActionMgr()->addAction(whatsThis))
        help->addAction(whatsThis);
    help->addSeparator();
    help->addAction(tr("&About Posewright"), this, &KxAppWindow::about);
    help->addAction(tr("About &Plug-ins"), this, &KxAppWindow::aboutPlugins);
    help->addAction(tr("About &Qt"), qApp, &QApplication::aboutQt);
}

// Grabs the window's widgets, then paints the OpenGL view's own framebuffer over the place it
// takes up in the window. Without an OpenGL view the plain grab is the result.
QImage KxAppWindow::screenshot()
{
    QImage shot = grab().toImage();
    if (KxGLViewport *gl = m_viewport->glView()) {
        QPainter painter(&shot);
        // mapTo() turns the view's top left corner into window coordinates: a view 250 right and
        // 40 down from the window's corner is painted at (250, 40), at the view's size.
        painter.drawImage(QRect(gl->mapTo(this, QPoint(0, 0)), gl->size()), gl->grabFramebuffer());
    }
    return shot;
}

// Finds a top-level menu by its title without the mnemonic mark, so the group "File" finds
// "&File". The comparison uses the title as shown, that is, the translated one. Gives null when no
// menu has that title.
QMenu *KxAppWindow::actionGroupMenu(const QString &group) const
{
    for (QAction *entry : menuBar()->actions()) {
        if (entry->menu() && entry->text().remove(QLatin1Char('&')) == group)
            return entry->menu();
    }
    return nullptr;
}

// Puts an action into the menu named after its group and creates that menu when there is none. It
// runs for every action registered by the end of buildMenus() and then for each one the manager
// reports as added.
void KxAppWindow::addToActionGroupMenu(KxAction *action)
{
    // Pane and save-filter actions have their places in the Window and
    // Save As menus; an action a menu holds already keeps its place.
    if (!action || qobject_cast<KxPaneAction *>(action) || qobject_cast<KxSaveFilterAction *>(action))
        return;
    // An action knows the widgets it has been added to. Only menus count here: one that sits just
    // in a tool bar still gets a menu entry.
    for (QWidget *widget : action->associatedWidgets()) {
        if (qobject_cast<QMenu *>(widget))
            return;
    }
    const QString group = action->getActionGroup();
    QMenu *menu = actionGroupMenu(group);
    if (!menu) {
        menu = new QMenu(group, this);
        // New menus go in front of Window, so Window and Help stay at the end. An action with the
        // group "Hello" creates a Hello menu between View and Window.
        menuBar()->insertMenu(m_windowMenu->menuAction(), menu);
    }
    if (!menu->actions().contains(action))
        menu->addAction(action);
}

// Makes the two tool buttons and ties them to the viewport both ways: a click sets the viewport's
// tool, and a tool change from elsewhere checks the matching button.
void KxAppWindow::buildToolBar()
{
    QToolBar *tools = addToolBar(tr("Tools"));
    tools->setObjectName(QStringLiteral("ToolsToolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // An action group is exclusive by default, so checking one tool unchecks the other.
    auto *group = new QActionGroup(this);
    m_selectTool = tools->addAction(tr("Select"));
    m_selectTool->setObjectName(QStringLiteral("SelectToolAction"));
    m_selectTool->setShortcuts({QKeySequence(Qt::Key_Q), QKeySequence(Qt::Key_Escape)});
    m_selectTool->setToolTip(tr("Select: a click picks a bone, a drag turns the camera (Q, Esc)"));
    m_rotateTool = tools->addAction(tr("Rotate"));
    m_rotateTool->setObjectName(QStringLiteral("RotateToolAction"));
    m_rotateTool->setShortcut(Qt::Key_R);
    m_rotateTool->setToolTip(tr("Rotate: drag a bone to turn it, drag the figure to move it (R)"));
    for (QAction *action : {m_selectTool, m_rotateTool}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    m_selectTool->setChecked(true);
    // Connected to triggered, which only a user's action or trigger() emits. The setChecked() in
    // the toolChanged handler below does not emit it, so the two directions cannot call each other
    // in a loop.
    connect(m_selectTool, &QAction::triggered, this, [this] { m_viewport->setTool(KxViewport::SelectTool); });
    connect(m_rotateTool, &QAction::triggered, this, [this] { m_viewport->setTool(KxViewport::RotateTool); });
    connect(m_viewport, &KxViewport::toolChanged, this, [this](KxViewport::Tool tool) {
        (tool == KxViewport::RotateTool ? m_rotateTool : m_selectTool)->setChecked(true);
    });
}

// Rebuilds the menu from the save-filter actions registered at this moment.
void KxAppWindow::fillSaveAsMenu()
{
    // clear() deletes only actions that the menu owns, such as the placeholder below; the filters'
    // actions are merely taken out and can be added again.
    m_saveAsMenu->clear();
    if (KxActionMgr *actions = getActionMgr()) {
        for (KxAction *action : actions->getActions()) {
            if (qobject_cast<KxSaveFilterAction *>(action))
                m_saveAsMenu->addAction(action);
        }
    }
    // isEmpty() looks at visible actions, so the disabled placeholder also appears when every
    // filter action is hidden.
    if (m_saveAsMenu->isEmpty())
        m_saveAsMenu->addAction(tr("(no save filters installed)"))->setEnabled(false);
}

// Rebuilds the menu: the scene dock's own toggle first, then one entry for each pane action. The
// entries are new actions standing in for the pane actions, because they show a check mark that
// follows the dock.
void KxAppWindow::fillWindowMenu()
{
    m_windowMenu->clear();
    m_windowMenu->addAction(m_sceneDock->toggleViewAction());
    if (KxActionMgr *actions = getActionMgr()) {
        bool first = true;
        for (KxAction *action : actions->getActions()) {
            if (!qobject_cast<KxPaneAction *>(action))
                continue;
            if (first)
                m_windowMenu->addSeparator();
            first = false;
            // Checked while the pane shows, as the Scene entry is. The pane
            // action itself shows it, raised; unchecking hides its dock.
            auto *paneAction = static_cast<KxPaneAction *>(action);
            // Null while the pane has no dock; the entry is then unchecked, and choosing it
            // triggers the pane action.
            QDockWidget *dock = getPaneDock(paneAction->findTargetPane());
            QAction *entry = m_windowMenu->addAction(action->text());
            entry->setObjectName(action->objectName());
            entry->setCheckable(true);
            // isHidden() is true only for a dock that was hidden itself. isVisible() would also be
            // false for an open dock whose window is not on the screen yet.
            entry->setChecked(dock && !dock->isHidden());
            // The entry has already flipped when triggered arrives, so "on" is the state the user
            // wants. The pane action is the context, so nothing is called once that action is
            // gone.
            connect(entry, &QAction::triggered, paneAction, [paneAction, dock](bool on) {
                if (on || !dock)
                    paneAction->trigger();
                else
                    dock->hide();
            });
        }
    }
}

// Brings both entries in line with the stack. With something to undo and the caption "Move" the
// entry reads "Undo Move"; with an empty caption, or nothing to undo, it is plain "Undo".
void KxAppWindow::refreshUndoActions()
{
    KxUndoStack *stack = kxUndoStack;
    const QString undo = stack->undoCaption();
    const QString redo = stack->redoCaption();
    m_undo->setEnabled(stack->canUndo());
    m_redo->setEnabled(stack->canRedo());
    m_undo->setText(stack->canUndo() && !undo.isEmpty() ? tr("&Undo %1").arg(undo) : tr("&Undo"));
    m_redo->setText(stack->canRedo() && !redo.isEmpty() ? tr("&Redo %1").arg(redo) : tr("&Redo"));
    updateTitle();
}

// Adds the figure to the scene only after the whole file has loaded, so a failure leaves the
// scene, the selection and the view as they were.
bool KxAppWindow::loadFigure(const QString &fileName, QString *error)
{
    KxSkeleton *figure = KxFigureLoader::load(fileName, error);
    if (!figure)
        return false;
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    m_viewport->frameScene();
    statusBar()->showMessage(tr("Loaded %1").arg(QFileInfo(fileName).fileName()), 4000);
    return true;
}

void KxAppWindow::loadFigureDialog()
{
    KxSceneDocument::runFileCommand(
        this, tr("Load Figure"),
        KxDialogService::getOpenFileName(this, tr("Load Figure"), QString(),
                                         tr("Figures (*.json *.bvh *.glb *.gltf);;All files (*)")),
        [this](const QString &fileName, QString *error) {
            // A BVH file asks the same as File › Import BVH.
            return KxBvhImporter::isBvhFile(fileName) ? importBvhFile(fileName, error) : loadFigure(fileName, error);
        });
}

// tr() looks these filters up at the point of use. QT_TRANSLATE_NOOP only marks them for
// translation, and its context has to be this class's name for tr() to find them. Two semicolons
// separate the filters in the file dialog's list.
static const char *const BvhFilter = QT_TRANSLATE_NOOP("KxAppWindow", "BVH motion (*.bvh);;All files (*)");

static const char *const ImportFilter = QT_TRANSLATE_NOOP(
    "KxAppWindow", "Characters and motion (*.glb *.gltf *.bvh);;glTF 2.0 (*.glb *.gltf);;BVH motion (*.bvh);;All files (*)");
static const char *const GltfFilter = QT_TRANSLATE_NOOP("KxAppWindow", "glTF 2.0 binary (*.glb);;glTF 2.0 (*.gltf)");

// Picks the importer by file: glTF goes to importGltf(), which asks for a clip and shows its own
// errors; anything else is taken as BVH.
void KxAppWindow::importDialog()
{
    const QString fileName = KxDialogService::getOpenFileName(this, tr("Import"), QString(), tr(ImportFilter));
    if (fileName.isEmpty())
        return;
    if (KxGltfImporter::isGltfFile(fileName)) {
        importGltf(fileName);
        return;
    }
    KxSceneDocument::runFileCommand(this, tr("Import BVH"), fileName, [this](const QString &name, QString *error) {
        return importBvhFile(name, error);
    });
}

// Asks for scale and rate only when there is a figure in the scene to compare with and the file
// can be read. In the other cases it returns true with scale 1 and the file's own rate. False
// means that the user cancelled the dialog.
bool KxAppWindow::askBvhImportOptions(const QString &fileName, double *scale, KxBvhImporter::RateChoice *rate)
{
    *scale = 1.0;
    *rate = KxBvhImporter::FileRate;
    // The selected node's figure comes first; failing that, the first skeleton among the scene's
    // nodes. The loop condition stops the search at the first hit and skips it when the selection
    // gave one.
    const KxSkeleton *sceneFigure = kxScene->getPrimarySelection() ? kxScene->getPrimarySelection()->getSkeleton() : nullptr;
    for (int i = 0; !sceneFigure && i < kxScene->getNumNodes(); ++i)
        sceneFigure = qobject_cast<KxSkeleton *>(kxScene->getNode(i));
    if (!sceneFigure)
        return true;
    // Reads the hierarchy without the motion, which is enough for the dialog; importBvhFile()
    // reads the file again in full.
    KxBvhImporter peek;
    peek.setHierarchyOnly(true);
    // A file that cannot be read is reported by the import itself.
    if (!peek.load(fileName))
        return true;
    // Owns the figure that was read only for comparison and never enters the scene. It is declared
    // before the dialog that gets a pointer to it, so the dialog is destroyed first.
    const std::unique_ptr<KxSkeleton> fileFigure(peek.takeFigure());
    KxBvhImportDialog dialog(fileFigure.get(), peek.getFrameTime(), sceneFigure, this);
    if (KxDialogService::exec(&dialog) != QDialog::Accepted)
        return false;
    *scale = dialog.scale();
    *rate = dialog.rateChoice();
    return true;
}

// Asks for the options, imports with a progress dialog and adds the figure. A false result with an
// empty error means that the user cancelled; other failures leave the importer's text in error.
bool KxAppWindow::importBvhFile(const QString &fileName, QString *error)
{
    // Cleared first, so that a cancelled options dialog does not return with an old message.
    error->clear();
    double scale;
    KxBvhImporter::RateChoice rate;
    if (!askBvhImportOptions(fileName, &scale, &rate))
        return false;
    QProgressDialog progress(tr("Importing %1...").arg(QFileInfo(fileName).fileName()), tr("Cancel"), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    // Imports expected to finish within half a second show no progress dialog.
    progress.setMinimumDuration(500);
    // Maps the importer's progress to 0..999: 250 of 1000 gives 250, and 1000 of 1000 gives 999
    // instead of 1000. At its maximum the dialog would reset itself while the import may still be
    // at work. For a modal dialog setValue() also processes events, which lets a click on Cancel
    // arrive. The result is false once the user has cancelled.
    const auto onProgress = [&progress](qint64 done, qint64 total) {
        if (total > 0)
            progress.setValue(int(qMin<qint64>(999, done * 1000 / total)));
        return !progress.wasCanceled();
    };
    QString note;
    KxSkeleton *figure = KxBvhImporter::importFigure(fileName, scale, rate, error, &note, onProgress);
    // Has to be read before reset(), which clears the dialog's cancelled state.
    const bool cancelled = progress.wasCanceled();
    progress.reset();
    if (!figure) {
        if (cancelled)
            error->clear();  // the user knows
        return false;
    }
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    m_viewport->frameScene();
    kxScene->update();
    // A note from the importer takes the place of the plain message.
    statusBar()->showMessage(note.isEmpty() ? tr("Imported %1").arg(QFileInfo(fileName).fileName()) : note, 8000);
    return true;
}

// Loads the sound track into the scene. Opening the audio device is left to the audioChanged
// handler in the constructor.
bool KxAppWindow::importAudio(const QString &fileName, QString *error)
{
    if (!kxScene->loadAudio(fileName, error))
        return false;
    statusBar()->showMessage(tr("Sound track %1").arg(QFileInfo(fileName).fileName()), 4000);
    return true;
}

void KxAppWindow::importAudioDialog()
{
    KxSceneDocument::runFileCommand(
        this, tr("Import Audio"),
        KxDialogService::getOpenFileName(this, tr("Import Audio"), QString(),
                                         tr("Sound files (*.wav *.flac *.ogg *.oga *.mp3 *.aif *.aiff);;All files (*)")),
        [this](const QString &fileName, QString *error) { return importAudio(fileName, error); });
}

void KxAppWindow::removeAudio()
{
    kxScene->removeAudio();
}

// Lists the file's animation clips, lets the user pick one if there are any, and then imports the
// figure with it. Cancelling the choice imports nothing and shows no message.
void KxAppWindow::importGltf(const QString &fileName)
{
    QString error;
    const QStringList clips = KxGltfImporter::listClips(fileName, &error);
    // The error text decides here, not the list: a file without animations gives an empty list and
    // still goes on to be imported.
    if (!error.isEmpty()) {
        KxDialogService::warning(this, tr("Import glTF"), error);
        return;
    }
    QString clip = QStringLiteral("");
    if (!clips.isEmpty()) {
        const QString none = tr("(no animation)");
        QInputDialog dialog(this);
        dialog.setObjectName(QStringLiteral("GltfClipDialog"));
        dialog.setWindowTitle(tr("Import glTF"));
        dialog.setLabelText(tr("Animation to load as keys:"));
        // The clips come in file order with "(no animation)" last, and the first clip is
        // preselected, so accepting the dialog at once loads that one.
        dialog.setComboBoxItems(QStringList(clips) << none);
        dialog.setComboBoxEditable(false);
        dialog.setTextValue(clips.first());
        if (KxDialogService::exec(&dialog) != QDialog::Accepted)
            return;
        // Compared by the text shown: only a choice other than the "(no animation)" entry replaces
        // the value set above.
        const QString chosen = dialog.textValue();
        if (chosen != none)
            clip = chosen;
    }
    KxSkeleton *figure = KxGltfImporter::importFigure(fileName, 1.0, clip, &error);
    if (!figure) {
        KxDialogService::warning(this, tr("Import glTF"), error);
        return;
    }
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    m_viewport->frameScene();
    statusBar()->showMessage(tr("Loaded %1").arg(QFileInfo(fileName).fileName()), 4000);
}

void KxAppWindow::exportGltfDialog()
{
    // Checked before the file dialog opens, so the user is not asked for a name when there is
    // nothing to export. Any selected node that leads to a skeleton will do, not just the figure
    // itself.
    if (!kxScene->getPrimarySelection() || !kxScene->getPrimarySelection()->getSkeleton()) {
        KxDialogService::warning(this, tr("Export glTF"), tr("Select the figure to export first."));
        return;
    }
    KxSceneDocument::runFileCommand(
        this, tr("Export glTF"),
        KxDialogService::getSaveFileName(this, tr("Export glTF"), QString(), tr(GltfFilter), QStringLiteral("glb")),
        [this](const QString &fileName, QString *error) {
            if (!KxGltfExporter::exportSelection(fileName, error))
                return false;
            statusBar()->showMessage(tr("Exported %1").arg(QFileInfo(fileName).fileName()), 4000);
            return true;
        });
}

void KxAppWindow::exportBvhDialog()
{
    // The same check as for glTF: without a selected figure no file name is asked for.
    if (!kxScene->getPrimarySelection() || !kxScene->getPrimarySelection()->getSkeleton()) {
        KxDialogService::warning(this, tr("Export BVH"), tr("Select the figure to export first."));
        return;
    }
    KxSceneDocument::runFileCommand(
        this, tr("Export BVH"),
        KxDialogService::getSaveFileName(this, tr("Export BVH"), QString(), tr(BvhFilter), QStringLiteral("bvh")),
        [this](const QString &fileName, QString *error) {
            if (!KxBvhExporter::exportSelection(fileName, 1.0, error))
                return false;
            statusBar()->showMessage(tr("Exported %1").arg(QFileInfo(fileName).fileName()), 4000);
            return true;
        });
}

QString KxAppWindow::sceneFileName() const
{
    return m_document->fileName();
}

bool KxAppWindow::isSceneModified() const
{
    return m_document->isModified();
}

void KxAppWindow::markSceneClean()
{
    m_document->markClean();
}

// True lets the caller go on; newScene() and closeEvent() leave the scene alone when it is false.
bool KxAppWindow::maybeSave()
{
    return m_document->maybeSave();
}

bool KxAppWindow::openScene(const QString &fileName, QString *error)
{
    return m_document->open(fileName, error);
}

// Runs on the document's opened signal, so every way of opening a scene ends with the select tool,
// a framed view and a message.
void KxAppWindow::sceneOpened(const QString &fileName)
{
    startWithSelectTool();
    m_viewport->frameScene();
    const KxAudioClip *clip = kxScene->getAudio();
    // A clip with a file name but no samples is a reference whose sound could not be loaded. The
    // longer message stays for 15 seconds instead of 4.
    if (clip && !clip->hasSamples() && !clip->getFileName().isEmpty())
        statusBar()->showMessage(tr("Opened %1; its sound file %2 cannot be played (missing or unreadable), "
                                    "the reference is kept")
                                     .arg(QFileInfo(fileName).fileName(), QDir::toNativeSeparators(clip->getFileName())),
                                 15000);
    else
        statusBar()->showMessage(tr("Opened %1").arg(QFileInfo(fileName).fileName()), 4000);
}

bool KxAppWindow::saveScene(const QString &fileName, QString *error)
{
    return m_document->save(fileName, error);
}

void KxAppWindow::openSceneDialog()
{
    m_document->openDialog();
}

bool KxAppWindow::saveSceneCommand()
{
    return m_document->saveCommand();
}

bool KxAppWindow::saveSceneAsDialog()
{
    return m_document->saveAsDialog();
}

// Creates the engine on first use and keeps it, with this window as its parent; runScript() and
// runStateScript() share it. What scripts print appears in the status bar.
KxScriptEngine *KxAppWindow::scriptEngine()
{
    if (!m_engine) {
        m_engine = new KxScriptEngine(this);
        connect(m_engine, &KxScriptEngine::printed, this,
                [this](const QString &text) { statusBar()->showMessage(text, 5000); });
    }
    return m_engine;
}

bool KxAppWindow::runScript(const QString &fileName, QString *error)
{
    const bool ok = scriptEngine()->runFile(fileName, error);
    // Updated after a failure too: a script that stopped halfway may already have changed the
    // scene.
    kxScene->update();
    return ok;
}

void KxAppWindow::runScriptDialog()
{
    KxSceneDocument::runFileCommand(
        this, tr("Run Script"),
        KxDialogService::getOpenFileName(this, tr("Run Script"), QString(),
                                         tr("Scripts (*.js *.pwscript *.txt);;All files (*)")),
        [this](const QString &fileName, QString *error) {
            if (!runScript(fileName, error))
                return false;
            statusBar()->showMessage(tr("Ran %1").arg(QFileInfo(fileName).fileName()), 4000);
            return true;
        });
}

void KxAppWindow::aboutPlugins()
{
    QString text;
    const QList<KxPlugin *> plugins = kxPluginMgr->getPlugins();
    for (const KxPlugin *plugin : plugins) {
        // The dialog text is HTML, so the plug-in's strings are escaped and a "<" in a description
        // shows as itself. One arg() call fills all four places at once, so a "%1" inside a
        // plug-in's name is not taken for a placeholder.
        text += QStringLiteral("<p><b>%1</b> %2<br>%3<br><i>%4</i></p>")
                    .arg(plugin->getName().toHtmlEscaped(), plugin->getVersionString().toHtmlEscaped(),
                         plugin->getDescription().toHtmlEscaped(), plugin->getAuthor().toHtmlEscaped());
    }
    if (text.isEmpty())
        text = tr("No plug-ins are loaded.");
    KxDialogService::about(this, tr("About Plug-ins"), text);
}

// The document's cleared signal then brings back the select tool, through startWithSelectTool().
void KxAppWindow::newScene()
{
    if (m_document->maybeSave())
        m_document->clear();
}

void KxAppWindow::startWithSelectTool()
{
    // A new scene starts as the window does; the viewport tells the tool
    // buttons, so they and the viewport agree.
    m_viewport->setTool(KxViewport::SelectTool);
}

void KxAppWindow::about()
{
    KxDialogService::about(this, tr("About Posewright"),
                       tr("<b>Posewright</b><p>Poses and animates figures; plug-ins add panes, "
                          "actions and file formats.</p>"));
}

// On Linux this is usually ~/.config/, then the application's name, then /interface-state.js. The
// folder may not exist yet; saveStateScript() creates it.
QString KxAppWindow::stateScriptPath()
{
    // The program's own folder under the user's configuration folder,
    // whatever organisation name the settings are filed under.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + QCoreApplication::applicationName() + QStringLiteral("/interface-state.js");
}

// True also when the state script is switched off or there is no file, as on a first start; only a
// script that was run can report a failure.
bool KxAppWindow::runStateScript(QString *error)
{
    const QString fileName = stateScriptPath();
    if (!m_stateScriptEnabled || !QFileInfo::exists(fileName))
        return true;
    return scriptEngine()->runFile(fileName, error);
}

// Has the application fill a script with the interface's state and writes it as text to
// stateScriptPath(). When the state script is switched off, it returns true and leaves an existing
// file untouched.
bool KxAppWindow::saveStateScript(QString *error)
{
    if (!m_stateScriptEnabled)
        return true;
    KxScript script(tr("Interface State"));
    kxApp->requestStateScript(script);
    const QString fileName = stateScriptPath();
    // mkpath() also succeeds when the folder is there already, so this fails only when the folder
    // cannot be made.
    if (!QDir().mkpath(QFileInfo(fileName).path())) {
        *error = tr("%1: cannot create the folder").arg(QFileInfo(fileName).path());
        return false;
    }
    // The result is a code, not a bool: only KxScript::Saved means success, and resultText() turns
    // the others into words.
    const int result = script.saveToFile(fileName, KxScript::TextFile, tr("Posewright interface state"));
    if (result != KxScript::Saved) {
        *error = QStringLiteral("%1: %2").arg(fileName, KxFileIO::resultText(result));
        return false;
    }
    return true;
}

// Nothing is stopped or written until maybeSave() agrees, so a cancelled close leaves the playback
// running and the window open.
void KxAppWindow::closeEvent(QCloseEvent *event)
{
    if (maybeSave()) {
        m_timeline->stop();
        QString error;
        // A state script that cannot be written gives only a warning; it does not keep the window
        // from closing.
        if (!saveStateScript(&error))
            qWarning("%s", qPrintable(error));
        event->accept();
    } else {
        event->ignore();
    }
}

void KxAppWindow::updateTitle()
{
    const QString name = m_document->fileName().isEmpty() ? tr("Untitled") : QFileInfo(m_document->fileName()).fileName();
    // Qt replaces "[*]" with the modified mark, or with nothing, according to setWindowModified().
    // Without it in the title the mark could not be shown.
    setWindowTitle(tr("%1[*] - Posewright").arg(name));
    setWindowModified(isSceneModified());
}

// Runs on both selection and time changes and builds the whole text anew each time, such as
// "Selected: Hip   Frame 12", or just "Frame 12" with nothing selected.
void KxAppWindow::updateStatus()
{
    KxNode *node = kxScene->getPrimarySelection();
    QString text = tr("Frame %1").arg(kxScene->getFrame());
    if (node)
        text = tr("Selected: %1").arg(node->getLabel())
            + QStringLiteral("   ") + text;
    m_statusSelection->setText(text);
}
