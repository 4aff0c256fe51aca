// The pane's sixteen commands in posewright's window: their texts and
// menus, the option actions bound both ways to the pane, the dot commands,
// Assign Image with its dialogs, the image-scale dialog, and the pane's
// lines in the interface state script kept across runs.

#include "kxcontrolpoint.h"
#include "kxfloatvaluedlg.h"
#include "kxswayactionbase.h"
#include "kxswayimageassignment.h"
#include "kxswaylayer.h"
#include "kxswaylayergroup.h"
#include "kxundostack.h"
#include "kxswaylayerview.h"
#include "kxswaypane.h"
#include "kxswayplugin.h"
#include "kxswaypose.h"
#include "kxtestfigure.h"
#include "kxtestsupport.h"

#include "kxaction.h"
#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxappwindow.h"
#include "kxclassfactory.h"
#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxfloatslider.h"
#include "kxpanemgr.h"
#include "kxplugin.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxdialogservice.h"
#include "kxscript.h"
#include "kxscriptengine.h"
#include "kxskeleton.h"
#include "kxstyle.h"
#include "kxviewport.h"

#include <QApplication>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Turns a test step into a scripted dialog answer: "file:PATH" chooses
// PATH in a file dialog, "cancel" closes the dialog, any other text clicks
// the message-box button of that text.
static KxDialogAnswer answerFor(const QString &step)
{
    if (step.startsWith(QLatin1String("file:")))
        return KxDialogAnswer::file(step.mid(5));
    // Case matters here: "cancel" closes the dialog, while "Cancel" falls through and clicks the
    // button of that name.
    if (step == QLatin1String("cancel"))
        return KxDialogAnswer::cancel();
    return KxDialogAnswer::click(step);
}

// Searches the plugin's own definition instead of the running window, so a test can make a second,
// independent action. Null when no factory has that class name. The factory is not the caller's to
// delete.
static KxClassFactory *factoryOf(const QString &className)
{
    for (KxClassFactory *factory : kxSwayPluginDefinition()->getClassFactories()) {
        if (factory->className() == className)
            return factory;
    }
    return nullptr;
}

// className is the key for finding an action or its factory, text the label expected in the menus.
struct ActionRow
{
    const char *className;
    const char *text;
};

// In the pane's command table order; the first three are the options.
static const ActionRow Actions[] = {
    {"KxSwayPlayAudioAction", "Play Audio"},
    {"KxSwayFillFramesAction", "Fill Skipped Frames"},
    {"KxSwayExtendFramesAction", "Extend Frames"},
    {"KxSwayZoomToFitAction", "Zoom to Fit"},
    {"KxSwayResetViewAction", "Reset View"},
    {"KxSwayCenterViewAction", "Center View"},
    {"KxSwayAddLayerAction", "Add Layer"},
    {"KxSwayDeleteLayerAction", "Delete Layer"},
    {"KxSwayRenameLayerAction", "Rename Layer"},
    {"KxSwayClearLayerAction", "Clear Layer"},
    {"KxSwayClearLayerAnimationAction", "Clear Layer Animation"},
    {"KxSwayDeletePoseAction", "Delete Selected Pose"},
    {"KxSwayUpdatePoseAction", "Update Selected Pose"},
    {"KxSwayAssignImageAction", "Assign Image"},
    {"KxSwayImageScaleAction", "Scale Image"},
    {"KxSwayDisablePoseAction", "Toggle Enabled"},
};

// One window and its pane serve the whole program, while init() gives each test, and each data
// row, a new figure and the same starting options. A test that leaves another mode or more layers
// behind would affect the next one, which is why several put the pane back at their end.
class TestKxSwayActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void actionsDescribeThemselves();
    void swayMenuHoldsTheActions();
    void optionStartsWithPaneState_data();
    void optionStartsWithPaneState();
    void optionBindingEndsAfterOneRound_data();
    void optionBindingEndsAfterOneRound();
    void optionActionWithoutPaneWarns();

    void commandsWithoutLayerOrDot();
    void toggleEnabledTwice();
    void deleteAndUpdateSelectedPose();
    void contextMenus_data();
    void contextMenus();
    void menuCommandsKeepTheirView_data();
    void menuCommandsKeepTheirView();
    void deleteLayerDuringDrag_data();
    void deleteLayerDuringDrag();
    void oneActionOneStep_data();
    void oneActionOneStep();
    void previewShowsWhileHeld();

    void relativeToResources_data();
    void relativeToResources();
    void assignImage_data();
    void assignImage();
    void scaleDialog_data();
    void scaleDialog();

    void windowFitsASmallScreen_data();
    void windowFitsASmallScreen();
    void stateScriptLines();
    void stateScriptRestoresOptions();
    void optionsKeptAcrossRuns();

private:
    // Asked anew at each use, because commands under test delete and replace layers. Null when the
    // pane has none.
    KxSwayLayer *activeLayer() const { return pane->getActiveLayer(); }
    KxAction *action(const char *className) const
    {
        return window->getActionMgr()->findAction(QLatin1String(className));
    }
    KxSwayPose *dotWithBlink(int x, int y, float blink);
    void placeControl(float x, float y);

    KxAppWindow *window = nullptr;
    KxSwayPane *pane = nullptr;
    // These pointers are good for one test: init() empties the scene, which holds the figure, and
    // builds another.
    KxTestFigure fig;
    QTemporaryDir resources;
    QTemporaryDir outside;
    // A picture in the source tree. Tests assign it or copy from it but do not write to it.
    QString shippedImage;
};

void TestKxSwayActions::initTestCase()
{
    QApplication::setStyle(new KxStyle);
    // The window is closed and shown again by a test.
    QApplication::setQuitOnLastWindowClosed(false);
    window = new KxAppWindow;
    QString error;
    // The plugin must be registered before createPluginObjects(), which makes the pane and the
    // actions from its factories. Only after that can findPane() succeed.
    QVERIFY2(kxPluginMgr->addPlugin(kxSwayPluginDefinition(), &error), qPrintable(error));
    window->createPluginObjects();
    window->show();
    // Later tests send clicks through the window's handle and wait for paints, and both need a
    // window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    pane = qobject_cast<KxSwayPane *>(window->getPaneMgr()->findPane(QStringLiteral("KxSwayPane")));
    QVERIFY(pane);
    shippedImage = KxTestSupport::sourcePath(QStringLiteral("resources/dots/Smile.png"));
    QVERIFY(QFileInfo::exists(shippedImage));
    QVERIFY(resources.isValid() && outside.isValid());
}

void TestKxSwayActions::init()
{
    kxScene->clear();
    fig = KxTestSupport::makeTestFigure();
    // The scene takes over the figure, so no test deletes it. Making it the primary selection
    // gives the pane a figure to work on.
    kxScene->addNode(fig.figure);
    kxScene->setPrimarySelection(fig.figure);
    pane->setMode(KxSwayPane::EditMode);
    // All three options are on at the start, so a test that switches one off sees a real change.
    pane->setPlayAudio(true);
    pane->setFillFrames(true);
    pane->setExtendFrames(true);
    QVERIFY(activeLayer());
    // Tests press at widget pixels and expect to meet a dot placed at the same numbers, such as
    // (20, 20). That holds only while the view is neither panned nor zoomed.
    activeLayer()->resetView();
}

void TestKxSwayActions::cleanup()
{
    // Done here and not at the end of the tests that change these, because a failed check returns
    // early while cleanup() still runs.
    kxApp->setInterface(window);
    kxApp->setResourcesPath(QString());
}

void TestKxSwayActions::cleanupTestCase()
{
    // The window goes first, so that nothing in it has to react to the scene being emptied.
    delete window;
    kxScene->clear();
}

// addPose() captures the figure as it stands, so the value has to be set first. The figure keeps
// that value afterwards, which matters when a test goes on to look for a change.
KxSwayPose *TestKxSwayActions::dotWithBlink(int x, int y, float blink)
{
    fig.blink->setStaticValue(blink);
    return activeLayer()->addPose(x, y);
}

// Only moves the point. The figure does not change until applyBlend() or a command that blends is
// called.
void TestKxSwayActions::placeControl(float x, float y)
{
    activeLayer()->getControlPoint()->x = x;
    activeLayer()->getControlPoint()->y = y;
}

// --- the actions and their menus --------------------------------------------

void TestKxSwayActions::actionsDescribeThemselves()
{
    int index = 0;
    for (const ActionRow &row : Actions) {
        KxAction *a = action(row.className);
        QVERIFY2(a, row.className);
        // A class without its own Q_OBJECT would report the name of its base here, so this check
        // catches a forgotten macro.
        QCOMPARE(QString::fromLatin1(a->metaObject()->className()), QLatin1String(row.className));
        QCOMPARE(a->objectName(), QLatin1String(row.className));
        QCOMPARE(a->text(), QLatin1String(row.text));
        QVERIFY(!a->getDescription().isEmpty());
        QCOMPARE(a->getActionGroup(), QStringLiteral("Sway"));
        QVERIFY(qobject_cast<KxSwayActionBase *>(a));
        // The three options lead the table, so the index alone tells which actions carry a check
        // mark.
        QCOMPARE(a->isCheckable(), index < 3);
        ++index;
    }

    // Their factories sit right after the pane action's, in table order.
    QStringList names;
    for (KxClassFactory *factory : kxSwayPluginDefinition()->getClassFactories())
        names << factory->className();
    const int first = names.indexOf(QStringLiteral("KxSwayPaneAction")) + 1;
    QStringList expected;
    for (const ActionRow &row : Actions)
        expected << QLatin1String(row.className);
    // Any factory another issue places between them is ignored here.
    QStringList ours = names.mid(first);
    // Removing foreign names keeps the order of the rest, so the comparison below still checks the
    // sequence as well as the set.
    ours.erase(std::remove_if(ours.begin(), ours.end(), [&](const QString &n) { return !expected.contains(n); }),
               ours.end());
    QCOMPARE(ours, expected);
    // The last action's factory comes before the layer's, and with the order checked above so do
    // the others.
    QVERIFY(names.indexOf(QStringLiteral("KxSwayDisablePoseAction")) < names.indexOf(QStringLiteral("KxSwayLayer")));
}

void TestKxSwayActions::swayMenuHoldsTheActions()
{
    QMenu *menu = window->actionGroupMenu(QStringLiteral("Sway"));
    QVERIFY(menu);
    // Texts are collected from all entries, so a separator or an additional action would show up
    // as a difference.
    QStringList texts;
    for (QAction *entry : menu->actions())
        texts << entry->text();
    QStringList expected;
    for (const ActionRow &row : Actions)
        expected << QLatin1String(row.text);
    QCOMPARE(texts, expected);
    // The options show their state as check marks.
    pane->setFillFrames(false);
    // Menu positions equal table positions: 0 is Play Audio, still on from init(), and 1 is Fill
    // Skipped Frames, just switched off.
    QVERIFY(menu->actions().at(0)->isChecked());
    QVERIFY(!menu->actions().at(1)->isChecked());
    // Triggering from the menu runs the command.
    dotWithBlink(10, 10, 0.0f);
    activeLayer()->setSelectedPose(activeLayer()->getPose(0));
    // Position 11 is Delete Selected Pose, which needs the selection made above.
    menu->actions().at(11)->trigger();
    QCOMPARE(activeLayer()->getNumPoses(), 0);
    // Actions the window places itself keep their place: the pane action
    // (Window menu) is not here, Restore Figure (Edit menu) gets no menu
    // of its group.
    QVERIFY(!menu->actions().contains(action("KxSwayPaneAction")));
    QVERIFY(window->actionGroupMenu(QStringLiteral("Window")));
    QVERIFY(!window->actionGroupMenu(action("KxRestoreFigureAction")->getActionGroup()));
}

void TestKxSwayActions::optionStartsWithPaneState_data()
{
    QTest::addColumn<QString>("className");
    // The number says which of the three setters the test calls with false.
    QTest::addColumn<int>("option");
    QTest::newRow("Play Audio") << "KxSwayPlayAudioAction" << 0;
    QTest::newRow("Fill Skipped Frames") << "KxSwayFillFramesAction" << 1;
    QTest::newRow("Extend Frames") << "KxSwayExtendFramesAction" << 2;
}

void TestKxSwayActions::optionStartsWithPaneState()
{
    QFETCH(QString, className);
    QFETCH(int, option);
    // Only this option is off: a fresh action must take its own option.
    pane->setPlayAudio(option != 0);
    pane->setFillFrames(option != 1);
    pane->setExtendFrames(option != 2);
    KxClassFactory *factory = factoryOf(className);
    QVERIFY(factory);
    // An object made by the factory directly has no host, so the test owns it.
    std::unique_ptr<KxAction> fresh(qobject_cast<KxAction *>(factory->createObject()));
    QVERIFY(fresh);
    // init() is where the action looks up the pane and takes over its state. The two other options
    // are on, so an action tied to the wrong one would come out checked.
    fresh->init();
    QVERIFY(!fresh->isChecked());

    // The one the host made follows as well.
    KxAction *hosted = window->getActionMgr()->findAction(className);
    QVERIFY(!hosted->isChecked());
}

void TestKxSwayActions::optionBindingEndsAfterOneRound_data()
{
    QTest::addColumn<QString>("className");
    // The getter's name serves twice: as the method a script calls and, with "Changed" added, as
    // the name of the pane's signal.
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("setter");
    QTest::newRow("Play Audio") << "KxSwayPlayAudioAction" << "playAudio" << "setPlayAudio";
    QTest::newRow("Fill Skipped Frames") << "KxSwayFillFramesAction" << "fillFrames" << "setFillFrames";
    QTest::newRow("Extend Frames") << "KxSwayExtendFramesAction" << "extendFrames" << "setExtendFrames";
}

void TestKxSwayActions::optionBindingEndsAfterOneRound()
{
    QFETCH(QString, className);
    QFETCH(QString, getter);
    QFETCH(QString, setter);
    KxAction *a = window->getActionMgr()->findAction(className);
    QVERIFY(a && a->isChecked());
    // The leading 2 is what the SIGNAL() macro puts before a signature. The name is known only at
    // run time, so the text is put together by hand, for example 2playAudioChanged(bool).
    const QByteArray signal = QByteArray("2") + getter.toLatin1() + "Changed(bool)";
    QSignalSpy changes(pane, signal.constData());

    // The user turns it off: the pane follows, the action stays off.
    a->trigger();
    // One signal and no more: when the pane's change comes back, the action is already off, and
    // setting the same check state does not toggle it again.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), false);
    QVERIFY(!a->isChecked());
    QScriptEngine *engine = window->scriptEngine();
    // Asks through the script interface, which shows that the pane itself has changed and that
    // scripts can see it.
    QCOMPARE(engine->evaluate(QStringLiteral("MainWindow.getPaneMgr().findPane('KxSwayPane').%1()").arg(getter)).toBool(),
             false);

    // A script turns it on: the action is checked; the echo through the
    // action sets the same value once more and ends there.
    changes.clear();
    engine->evaluate(QStringLiteral("MainWindow.getPaneMgr().findPane('KxSwayPane').%1(true)").arg(setter));
    QVERIFY(!engine->hasUncaughtException());
    QVERIFY(a->isChecked());
    // The setter emits even when the value stays the same. The script's call gives the first
    // signal, the action's echo the second, and there it stops because the action is already
    // checked.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1).at(0).toBool(), true);
}

void TestKxSwayActions::optionActionWithoutPaneWarns()
{
    // Without the window there is no pane manager and so no pane.
    kxApp->setInterface(nullptr);
    KxClassFactory *factory = factoryOf(QStringLiteral("KxSwayExtendFramesAction"));
    std::unique_ptr<KxAction> lonely(qobject_cast<KxAction *>(factory->createObject()));
    // Has to be announced before the call. QtTest also fails the test if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, "No KxSwayPane instance found in KxSwayExtendFramesAction::init()");
    lonely->init();
    QVERIFY(lonely->isInitialized());
    // A pane made later is found at the next toggle; without one, a warning.
    QTest::ignoreMessage(QtWarningMsg, "No KxSwayPane instance found in KxSwayExtendFramesAction::toggleAction(bool)");
    // A change from unchecked to checked, so the action does try to reach a pane and finds none.
    lonely->setChecked(true);
    kxApp->setInterface(window);
    // This toggle happens with the window back in place. init() had switched the option on, so
    // false can only come from this action.
    lonely->setChecked(false);
    QCOMPARE(pane->extendFrames(), false);
    // Unbound: the pane's changes do not reach it.
    pane->setExtendFrames(true);
    QVERIFY(!lonely->isChecked());
}

// --- commands on the layer and its dots -------------------------------------

void TestKxSwayActions::commandsWithoutLayerOrDot()
{
    // Takes the place of real dialogs. With no answers queued, a dialog that opens is still noted
    // in "seen", and the check at the end expects that list to be empty.
    KxScriptedDialogs answers;
    KxSwayPose *dot = dotWithBlink(30, 30, 0.5f);
    activeLayer()->setSelectedPose(nullptr);
    const char *const dotCommands[] = {"KxSwayDeletePoseAction", "KxSwayUpdatePoseAction",
                                       "KxSwayAssignImageAction", "KxSwayImageScaleAction",
                                       "KxSwayDisablePoseAction"};
    // The figure now differs from the dot's 0.5, so an Update that ran without a selection would
    // store 0.9 and be noticed.
    fig.blink->setStaticValue(0.9f);
    for (const char *name : dotCommands)
        action(name)->trigger();
    QCOMPARE(activeLayer()->getNumPoses(), 1);
    QVERIFY(!dot->isDisabled());
    QVERIFY(dot->getImagePath().isEmpty());
    activeLayer()->setSelectedPose(dot);
    placeControl(30, 30);
    // Adding this dot also leaves the figure at 0.1. The blend at (30, 30) must bring back 0.5,
    // the value of the dot lying there, so a blend that did nothing would fail too.
    dotWithBlink(90, 90, 0.1f);
    activeLayer()->applyBlend();
    QVERIFY(std::abs(fig.blink->getValue() - 0.5f) < 1e-4f);  // Update did not capture 0.9

    // No layer at all: the group's tabs are gone.
    while (pane->getActiveLayerGroup()->count() > 0)
        pane->deleteLayer();
    QVERIFY(!activeLayer());
    for (const ActionRow &row : Actions) {
        // Add Layer and Rename Layer are skipped because they take a name from a dialog, and the
        // three options because they need no layer.
        if (!QByteArray(row.className).contains("AddLayer") && !QByteArray(row.className).contains("RenameLayer")
            && !action(row.className)->isCheckable())
            action(row.className)->trigger();
    }
    QCOMPARE(answers.seen, QStringList());
    QCOMPARE(pane->getActiveLayerGroup()->count(), 0);
}

void TestKxSwayActions::toggleEnabledTwice()
{
    // Three dots, so that a real blend of two remains when this one is switched off.
    KxSwayPose *a = dotWithBlink(0, 0, 0.9f);
    dotWithBlink(100, 0, 0.1f);
    dotWithBlink(0, 100, 0.5f);
    activeLayer()->setSelectedPose(a);
    placeControl(0, 0);
    KxSwayLayerView *view = activeLayer()->getView();
    view->grab();  // paints: the background is clean
    // Without a clean start the dirty check after the command would prove nothing.
    QVERIFY(!view->isBackgroundDirty());

    // No dot holds 7 and no blend of values from 0.1 to 0.9 comes near it. If it is still there
    // after the command, nothing was blended.
    fig.blink->setStaticValue(7.0f);
    action("KxSwayDisablePoseAction")->trigger();
    QVERIFY(a->isDisabled());
    QVERIFY(view->isBackgroundDirty());
    const float withoutA = fig.blink->getValue();
    // The result must have moved away from the 0.9 of the disabled dot, though the control point
    // still lies on it, and away from the marker 7.
    QVERIFY2(std::abs(withoutA - 0.9f) > 0.05f && withoutA != 7.0f, qPrintable(QString::number(withoutA)));
    // That is the blend of the two others at the control point.
    fig.blink->setStaticValue(7.0f);
    // Blending again by hand from the same marker has to give the same number, so the command used
    // the current control point.
    activeLayer()->applyBlend();
    QCOMPARE(fig.blink->getValue(), withoutA);

    fig.blink->setStaticValue(7.0f);
    action("KxSwayDisablePoseAction")->trigger();
    QVERIFY(!a->isDisabled());
    // The control point lies on the dot, so once it counts again its own value returns.
    QVERIFY(std::abs(fig.blink->getValue() - 0.9f) < 1e-4f);
}

void TestKxSwayActions::deleteAndUpdateSelectedPose()
{
    dotWithBlink(0, 0, 0.9f);
    KxSwayPose *b = dotWithBlink(100, 0, 0.1f);
    activeLayer()->setSelectedPose(b);

    // The dot was made with 0.1. Update must replace that by what the figure shows now.
    fig.blink->setStaticValue(0.3f);
    action("KxSwayUpdatePoseAction")->trigger();
    placeControl(100, 0);
    fig.blink->setStaticValue(7.0f);
    activeLayer()->applyBlend();
    QVERIFY(std::abs(fig.blink->getValue() - 0.3f) < 1e-4f);

    // Becomes null when the object is destroyed, which shows that the dot is deleted and not
    // merely taken off the layer.
    QPointer<KxSwayPose> gone = b;
    action("KxSwayDeletePoseAction")->trigger();
    QVERIFY(!gone);
    QCOMPARE(activeLayer()->getNumPoses(), 1);
    // The selection has to be dropped together with the dot, or the next command would work on a
    // deleted object.
    QCOMPARE(activeLayer()->getSelectedPose(), nullptr);
    // Nothing selected any more: a second Delete does nothing.
    action("KxSwayDeletePoseAction")->trigger();
    QCOMPARE(activeLayer()->getNumPoses(), 1);
}

void TestKxSwayActions::contextMenus_data()
{
    // The number passed to doContextMenu(): 0 for the empty canvas, 2 for a dot. In the expected
    // entries "-" stands for a separator.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QStringList>("entries");
    const QStringList canvas = {"Zoom to Fit", "Center View", "Reset View", "-",
                                "Add Layer", "Delete Layer", "Rename Layer", "Clear Layer"};
    const QStringList dot = {"Delete Selected Pose", "Update Selected Pose", "Toggle Enabled", "-", "Assign Image"};
    QTest::newRow("canvas, Edit") << 0 << int(KxSwayPane::EditMode) << false << canvas;
    QTest::newRow("canvas, Record") << 0 << int(KxSwayPane::RecordMode) << false << canvas;
    QTest::newRow("dot without image, Edit") << 2 << int(KxSwayPane::EditMode) << false << dot;
    // Scale Image appears only for a dot that has an image, and only in Edit mode: the Preview row
    // below has an image too and still shows a single entry.
    QTest::newRow("dot with image, Edit") << 2 << int(KxSwayPane::EditMode) << true
                                          << dot + QStringList{"Scale Image"};
    QTest::newRow("dot, Preview") << 2 << int(KxSwayPane::PreviewMode) << true << QStringList{"Toggle Enabled"};
    QTest::newRow("dot, Record") << 2 << int(KxSwayPane::RecordMode) << false << QStringList{"Toggle Enabled"};
}

void TestKxSwayActions::contextMenus()
{
    QFETCH(int, kind);
    QFETCH(int, mode);
    QFETCH(bool, image);
    QFETCH(QStringList, entries);
    KxSwayPose *dot = dotWithBlink(20, 20, 0.0f);
    if (image)
        dot->setImagePath(shippedImage);
    activeLayer()->setSelectedPose(dot);
    pane->setMode(mode);

    QStringList shown;
    QTimer poll;
    // The menu runs its own event loop inside doContextMenu(), so the test can look at it only
    // from a timer. Until the menu is up the timer finds no popup and tries again.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *entry : menu->actions())
            shown << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        // Ends the menu's loop. Without this doContextMenu() would not return.
        menu->close();
    });
    poll.start(10);
    KxSwayLayerView *view = activeLayer()->getView();
    // Closing the menu without a choice gives -1.
    QCOMPARE(view->doContextMenu(view->mapToGlobal(QPoint(20, 20)), kind), -1);
    QCOMPARE(shown, entries);
}

// A command chosen from the canvas's menu runs inside the view's press
// handler: nothing it deletes may vanish before that handler returns.
void TestKxSwayActions::menuCommandsKeepTheirView_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("onDot");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("layers");  // in the group afterwards
    QTest::addColumn<int>("dots");    // on the clicked layer; -1: deleted
    QTest::addColumn<bool>("second"); // a second layer beside it

    const char *const modes[] = {"Edit", "Preview", "Record"};
    struct Row { const char *entry; int layers; int dots; };
    // For each entry, the number of layers left in the group and of dots on the clicked layer. The
    // test starts with one layer and two dots, so Clear Layer leaves 1 and 0.
    const Row canvas[] = {{"Zoom to Fit", 1, 2}, {"Center View", 1, 2}, {"Reset View", 1, 2},
                          {"Add Layer", 2, 2},   {"Delete Layer", 0, -1}, {"Rename Layer", 1, 2},
                          {"Clear Layer", 1, 0}};
    const Row dot[] = {{"Delete Selected Pose", 1, 1}, {"Update Selected Pose", 1, 2}, {"Toggle Enabled", 1, 2},
                       {"Assign Image", 1, 2}, {"Scale Image", 1, 2}};
    // Each mode gets the seven canvas entries and the deletion of one layer out of two. With the
    // dot entries, five in Edit and one in each other mode, this makes 31 rows.
    for (int mode = 0; mode < 3; ++mode) {
        for (const Row &row : canvas)
            QTest::addRow("%s, canvas: %s", modes[mode], row.entry) << mode << false << row.entry << row.layers << row.dots
                                                                    << false;
        QTest::addRow("%s, canvas: Delete Layer of two", modes[mode]) << mode << false << "Delete Layer" << 1 << -1
                                                                      << true;
        for (const Row &row : dot) {
            // Outside Edit mode a dot's menu has no other entry, as contextMenus() checks.
            if (mode == 0 || QByteArray(row.entry) == "Toggle Enabled")
                QTest::addRow("%s, dot: %s", modes[mode], row.entry) << mode << true << row.entry << row.layers << row.dots
                                                                     << false;
        }
    }
}

void TestKxSwayActions::menuCommandsKeepTheirView()
{
    QFETCH(int, mode);
    QFETCH(bool, onDot);
    QFETCH(QString, entry);
    QFETCH(int, layers);
    QFETCH(int, dots);
    QFETCH(bool, second);
    KxSwayPose *first = dotWithBlink(20, 20, 0.0f);
    // The image is needed for the Scale Image entry to be in the menu.
    first->setImagePath(shippedImage);
    dotWithBlink(80, 80, 1.0f);
    pane->setMode(mode);
    KxSwayLayerGroup *group = pane->getActiveLayerGroup();
    if (second) {
        group->addLayer(QString());
        // The layer with the dots must be the current one, since the press goes to its view.
        group->setCurrentIndex(0);
    }
    // Both turn null on deletion, so they can be asked afterwards whether the layer and its view
    // still exist.
    QPointer<KxSwayLayer> layer = activeLayer();
    QPointer<KxSwayLayerView> view = layer->getView();

    KxScriptedDialogs dialogs;  // names for Add and Rename; other dialogs cancelled
    dialogs << KxDialogAnswer::typed(QStringLiteral("Named"));
    bool pressing = false;
    bool goneWhilePressing = false;
    // Both go with this function: the view may outlive it.
    QObject scope;
    connect(view, &QObject::destroyed, &scope, [&] { goneWhilePressing = goneWhilePressing || pressing; });
    bool chosen = false;
    // The menu is up, its loop running, when this fires.
    QTimer::singleShot(0, &scope, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() == entry) {
                // Choosing by keyboard, with the entry made active and Return pressed, runs the
                // command from within the menu as a user would.
                menu->setActiveAction(action);
                chosen = true;
            }
        }
        // Escape closes the menu when the entry is missing. The test then fails at the check of
        // "chosen" instead of waiting in the menu for ever.
        QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    // (50, 10) lies well away from the dots at (20, 20) and (80, 80), so it counts as canvas.
    const QPoint at = onDot ? QPoint(20, 20) : QPoint(50, 10);
    pressing = true;
    // Returns only after the menu is closed and the chosen command has run. Whatever is destroyed
    // between the two assignments disappeared under the press handler.
    QTest::mousePress(view, Qt::RightButton, {}, at);
    pressing = false;
    QVERIFY(chosen);
    QVERIFY(!goneWhilePressing);
    QVERIFY(view);
    // The release still goes to the old view, even if its layer was just deleted, as it would with
    // a real mouse.
    QTest::mouseRelease(view, Qt::RightButton, {}, at);
    // Carries out the deletions that were put off with deleteLater(). They do not happen by
    // themselves here, because control has not returned to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(group->layerCount(), layers);
    QCOMPARE(layer ? layer->getNumPoses() : -1, dots);
    QCOMPARE(view.isNull(), layer.isNull());  // a deleted layer's view is gone too, in the end
    if (entry == QLatin1String("Rename Layer"))
        QCOMPARE(layer->getTitle(), QStringLiteral("Named"));
    // Brings the pane back to one visible layer for the next row, whatever the command did:
    // surplus layers are removed from index 1 on, and a missing one is added.
    group->hideAllLayers(false);
    while (group->layerCount() > 1)
        group->removeLayer(group->layerAt(1));
    if (!group->layerCount())
        group->addLayer(QString());
    pane->setMode(KxSwayPane::EditMode);
}

void TestKxSwayActions::deleteLayerDuringDrag_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("Preview") << int(KxSwayPane::PreviewMode);
    QTest::newRow("Record") << int(KxSwayPane::RecordMode);
}

// A shortcut may delete the layer while its canvas is being dragged.
void TestKxSwayActions::deleteLayerDuringDrag()
{
    QFETCH(int, mode);
    dotWithBlink(20, 20, 0.0f);
    dotWithBlink(80, 80, 1.0f);
    pane->setMode(mode);
    QPointer<KxSwayLayerView> view = activeLayer()->getView();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
    // Built by hand so that it reports the left button as held; otherwise the view would not take
    // it for part of the drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    // The command runs between the press and the release, so the view is still in the middle of
    // its drag when its layer goes.
    action("KxSwayDeleteLayerAction")->trigger();
    QVERIFY(!activeLayer());
    QVERIFY(view);  // not while its events may still be on their way
    // These late events reach a view whose layer is already deleted. It has to take them without
    // touching the layer.
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 60));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!view);
    // A drag holds the undo stack open. If deleting the layer did not end that, later changes
    // would be caught in the same hold.
    QVERIFY(!kxUndoStack->isHolding());
    pane->getActiveLayerGroup()->addLayer(QString());
    pane->setMode(KxSwayPane::EditMode);
}

void TestKxSwayActions::oneActionOneStep_data()
{
    // "how" is either "click" or the class name of the action to trigger.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("caption");
    QTest::newRow("click on a dot") << "click" << "Apply Pose";
    QTest::newRow("Toggle Enabled") << "KxSwayDisablePoseAction" << "Toggle Enabled";
    QTest::newRow("Clear Layer Animation") << "KxSwayClearLayerAnimationAction" << "Clear Layer Animation";
}

// Whatever one click or one command changes, one Undo takes back.
void TestKxSwayActions::oneActionOneStep()
{
    QFETCH(QString, how);
    QFETCH(QString, caption);
    // Five properties on three nodes: the figure, the hip and the chest. One action changes
    // several of them, which is what makes a single undo step worth checking.
    KxFloatProperty *const controls[] = {fig.figure->getXPosControl(), fig.hip->getYRotControl(),
                                         fig.chest->getZRotControl(), fig.blink, fig.brow};
    // Gives the five the same value, so each dot can be described by one number: 0, 10 and 20.
    const auto pose = [&](float v) {
        for (KxFloatProperty *p : controls)
            p->setStaticValue(v);
    };
    pose(0.0f);
    KxSwayPose *a = activeLayer()->addPose(20, 20);
    pose(10.0f);
    activeLayer()->addPose(120, 20);
    pose(20.0f);
    activeLayer()->addPose(20, 120);
    activeLayer()->setSelectedPose(a);
    // On the first dot, where the blend is that dot's own pose.
    placeControl(20, 20);
    const KxTime frame = 5 * kxScene->getTimeStep();
    if (how == QLatin1String("KxSwayClearLayerAnimationAction")) {
        // Setting a value at a frame makes a key, and without keys Clear Layer Animation would
        // have nothing to clear. The two other rows start from 7 instead, which is not what the
        // dot under the control point holds.
        for (KxFloatProperty *p : controls)
            p->setValue(3.0f, frame);
    } else {
        pose(7.0f);
    }
    // The number of keys is recorded with each value. An undo that restored the value but left a
    // key behind, or lost one, would otherwise pass.
    const auto values = [&] {
        QList<float> v;
        for (KxFloatProperty *p : controls)
            v << p->getValue(frame) << float(p->getNumKeys());
        return v;
    };
    const QList<float> before = values();
    // Making the dots and posing the figure may have left steps of their own. From here on the
    // count belongs to the tested action alone.
    kxUndoStack->clear();

    if (how == QLatin1String("click")) {
        // Through the window, as the platform delivers a click.
        QWidget *view = activeLayer()->getView();
        const QPoint at = view->mapTo(view->window(), QPoint(20, 20));
        QTest::mouseClick(view->window()->windowHandle(), Qt::LeftButton, {}, at);
        // The clicked dot was made with 0, so the figure has taken its pose.
        QCOMPARE(fig.blink->getValue(), 0.0f);
    } else {
        action(qPrintable(how))->trigger();
    }
    // If nothing had changed, the comparison after the undo would be true without proving
    // anything.
    QVERIFY(values() != before);
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), caption);
    kxUndoStack->undo();
    QCOMPARE(values(), before);
}

// The figure takes the blended pose in the viewport while the button is
// still down, on the real drag timer.
void TestKxSwayActions::previewShowsWhileHeld()
{
    dotWithBlink(20, 20, 0.0f);
    // The first dot was made with the hip unturned, the second gets 40 degrees. The values in
    // between are the blends that the drag passes through.
    fig.hip->getYRotControl()->setStaticValue(40.0f);
    dotWithBlink(120, 20, 1.0f);
    pane->setMode(KxSwayPane::PreviewMode);
    KxViewport *viewport = window->viewport();
    QWidget *view = activeLayer()->getView();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
    // Halfway between the dots at x = 20 and x = 120, so the turn should settle somewhere inside
    // the range, far from both 0 and 40.
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    KxFloatProperty *turn = fig.hip->getYRotControl();
    // The drag blends on a timer, not in the move event itself, so the test has to keep the event
    // loop running until the value arrives.
    QTRY_VERIFY(turn->getValue() > 1.0f && turn->getValue() < 39.0f);  // blended, while held
    QTest::qWait(100);  // the paints for starting the drag are done
    const int painted = viewport->paintCount();
    // From now on the drag only sets values: no scene update, no new step.
    QMouseEvent further(QEvent::MouseMove, QPointF(110, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &further);
    // x = 110 is close to the second dot, so the turn must pass 30. The paint count then has to
    // grow without the button being released.
    QTRY_VERIFY(turn->getValue() > 30.0f);
    QTRY_VERIFY(viewport->paintCount() > painted);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(110, 20));
    pane->setMode(KxSwayPane::EditMode);
}

// --- Assign Image and the image-scale dialog --------------------------------

void TestKxSwayActions::relativeToResources_data()
{
    QTest::addColumn<QString>("resourcesPath");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("relative");
    // The folder is cut off and the separator after it stays, so a stored relative path begins
    // with a slash.
    QTest::newRow("inside") << "/data/res" << "/data/res/Runtime/Dots/Smile.png" << "/Runtime/Dots/Smile.png";
    // The folders are matched without regard to case, while the rest of the path keeps its
    // spelling.
    QTest::newRow("case of the folder differs") << "/Data/Res" << "/data/res/Smile.png" << "/Smile.png";
    QTest::newRow("trailing separator") << "/data/res/" << "/data/res/a.png" << "/a.png";
    // Only the leading occurrence is cut off; the same folders further in belong to the file's own
    // path.
    QTest::newRow("resources path twice") << "/data/res" << "/data/res/data/res/a.png" << "/data/res/a.png";
    // "/data/res" is a prefix of "/data/resources" as text but not as a folder. The match has to
    // end at a separator.
    QTest::newRow("longer folder name") << "/data/res" << "/data/resources/a.png" << "";
    QTest::newRow("resources path further in") << "/data/res" << "/x/data/res/a.png" << "";
    QTest::newRow("no resources path") << "" << "/data/res/a.png" << "";
}

void TestKxSwayActions::relativeToResources()
{
    QFETCH(QString, resourcesPath);
    QFETCH(QString, path);
    QFETCH(QString, relative);
    QCOMPARE(KxSwayImageAssignment::relativeToResources(path, resourcesPath), relative);
}

void TestKxSwayActions::assignImage_data()
{
    // $R is the resources folder, $O a folder outside it. "file!:" removes
    // the picked picture before the destination is accepted.
    QTest::addColumn<QString>("picked");
    // The answers to the dialogs in the order in which they open. "seen" lists how the text of
    // each of these dialogs begins.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("existing");   // $R/copy.png there beforehand
    QTest::addColumn<QString>("path");    // stored; empty: nothing assigned
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<bool>("copied");     // $R/copy.png holds the picture

    const QString open = QStringLiteral("Pose Image: Select an image for the pose");
    const QString offer = QStringLiteral("If an image is not located in the resources directory it will be saved with "
                                         "an absolute path.\nWould you like to copy the image to the resources "
                                         "directory?");
    const QString save = QStringLiteral("Copy Image: Choose a directory to copy the image to");
    const QString replace = QStringLiteral("A file by that name already exists.  Do you wish to replace file: copy.png");
    const QString outsideR = QStringLiteral("You did not select a directory in the resources folder.");

    // A picture inside the resources folder needs one dialog only: no copy is offered.
    QTest::newRow("inside: relative, case kept")
        << "$R/Runtime/Dots/Smile.png" << QStringList{"file:$R/Runtime/Dots/Smile.png"} << false
        << "/Runtime/Dots/Smile.png" << QStringList{open} << false;
    QTest::newRow("outside, No: absolute")
        << "$O/Pictures/Smile.png" << QStringList{"file:$O/Pictures/Smile.png", "No"} << false
        << "$O/Pictures/Smile.png" << QStringList{open, offer} << false;
    QTest::newRow("outside, Cancel")
        << "$O/Pictures/Smile.png" << QStringList{"file:$O/Pictures/Smile.png", "Cancel"} << false << ""
        << QStringList{open, offer} << false;
    QTest::newRow("picker cancelled") << "$O/Pictures/Smile.png" << QStringList{"cancel"} << false << ""
                                      << QStringList{open} << false;
    // The suffix follows the picture and not the name typed in: a PNG sent to copy.gif ends up as
    // copy.png.
    QTest::newRow("Yes, copy.gif for a PNG: copy.png")
        << "$O/Pictures/Smile.png" << QStringList{"file:$O/Pictures/Smile.png", "Yes", "file:$R/copy.gif"} << false
        << "/copy.png" << QStringList{open, offer, save} << true;
    QTest::newRow("Yes, destination outside")
        << "$O/Pictures/Smile.png"
        << QStringList{"file:$O/Pictures/Smile.png", "Yes", "file:$O/elsewhere.png", "Ok"} << false << ""
        << QStringList{open, offer, save, outsideR} << false;
    QTest::newRow("Yes, destination cancelled")
        << "$O/Pictures/Smile.png" << QStringList{"file:$O/Pictures/Smile.png", "Yes", "cancel"} << false << ""
        << QStringList{open, offer, save} << false;
    // The answer No keeps the old file and also ends the whole command, so the dot gets no image.
    QTest::newRow("existing destination kept")
        << "$O/Pictures/Smile.png" << QStringList{"file:$O/Pictures/Smile.png", "Yes", "file:$R/copy.png", "No"}
        << true << "" << QStringList{open, offer, save, replace} << false;
    QTest::newRow("existing destination replaced")
        << "$O/Pictures/Smile.png" << QStringList{"file:$O/Pictures/Smile.png", "Yes", "file:$R/copy.png", "Yes"}
        << true << "/copy.png" << QStringList{open, offer, save, replace} << true;
    QTest::newRow("failed copy: nothing assigned")
        << "$O/Pictures/Smile.png" << QStringList{"file:$O/Pictures/Smile.png", "Yes", "file!:$R/copy.png", "Ok"}
        << false << "" << QStringList{open, offer, save, "The image could not be copied"} << false;
}

void TestKxSwayActions::assignImage()
{
    QFETCH(QString, picked);
    QFETCH(QStringList, steps);
    QFETCH(bool, existing);
    QFETCH(QString, path);
    QFETCH(QStringList, seen);
    QFETCH(bool, copied);

    // Each row has its own two folders, so a file copied in one row cannot be found by another.
    QTemporaryDir res;
    QTemporaryDir out;
    // Takes the text by value because replace() changes it in place; the caller's string stays as
    // it was.
    const auto expand = [&](QString text) {
        return text.replace(QLatin1String("$R"), res.path()).replace(QLatin1String("$O"), out.path());
    };
    picked = expand(picked);
    // QFile::copy() does not create folders, so the picture's folder has to be there first.
    QVERIFY(QDir().mkpath(QFileInfo(picked).path()));
    QVERIFY(QFile::copy(shippedImage, picked));
    const QString copy = res.filePath(QStringLiteral("copy.png"));
    if (existing) {
        QFile old(copy);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Any content that differs from the picture will do. It shows afterwards whether the file
        // was replaced.
        old.write("old picture");
    }
    QFile source(shippedImage);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray picture = source.readAll();

    kxApp->setResourcesPath(res.path());
    KxSwayPose *dot = dotWithBlink(10, 10, 0.0f);
    activeLayer()->setSelectedPose(dot);
    // A new image starts at a scale of one over the zoom, so that it appears at its natural size.
    // With zoom 2 that gives the 0.5 expected below.
    activeLayer()->getView()->setZoom(2.0f, 0, 0);

    KxScriptedDialogs answers;
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("file!:"))) {
            const KxDialogAnswer choose = KxDialogAnswer::file(expand(step.mid(6)));
            // This answer is a function, run when the destination dialog opens. By then the source
            // has been chosen, so removing it makes the copy fail at the last step. The path is
            // captured by value.
            answers << [choose, picked](const KxDialogRequest &) {
                QFile::remove(picked);
                return choose;
            };
        } else {
            answers << answerFor(expand(step));
        }
    }
    action("KxSwayAssignImageAction")->trigger();

    // No dialog beyond the queued answers, and the next check makes sure that none was left out
    // either.
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(answers.seen.size(), seen.size());
    // Only the beginnings are compared, so a dialog may add details such as a path or a filter
    // after them.
    for (int i = 0; i < seen.size(); ++i)
        QVERIFY2(answers.seen.at(i).startsWith(seen.at(i)), qPrintable(answers.seen.at(i)));
    QCOMPARE(dot->getImagePath(), expand(path));
    // When nothing was assigned the scale must be untouched too, and that is 1 for a new dot.
    QCOMPARE(dot->getImageScale(), path.isEmpty() ? 1.0 : 0.5);
    if (!path.isEmpty())
        QVERIFY(!dot->getImagePixmap().isNull());  // the stored path names the file
    QFile result(copy);
    if (copied) {
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), picture);
    } else if (existing) {
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("old picture"));
    } else {
        QVERIFY(!result.exists());
    }
    // The file name chosen in the copy.gif row must not exist beside the corrected one.
    QVERIFY(!QFileInfo::exists(res.filePath(QStringLiteral("copy.gif"))));
}

void TestKxSwayActions::scaleDialog_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("entry");      // "slider:V" or "typed:TEXT" (then Enter)
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("whileOpen");   // scale while the dialog is open
    QTest::addColumn<double>("after");
    // One third has no exact form as a float or a short decimal. If Cancel set the scale from the
    // slider, the digits would change, so the stored value itself must come back.
    const double third = 1.0 / 3.0;
    QTest::newRow("live change, OK") << true << "slider:0.5" << true << 0.5 << 0.5;
    QTest::newRow("Cancel restores the exact scale") << true << "slider:1.75" << false << 1.75 << third;
    // The sign is dropped and the percentage divided by 100: -50% becomes 0.5.
    QTest::newRow("negative typed: absolute") << true << "typed:-50%" << true << 0.5 << 0.5;
    // Without an image there is nothing to preview, so the scale remains one third until OK.
    QTest::newRow("no image: nothing until OK") << false << "slider:0.5" << true << third << 0.5;
}

void TestKxSwayActions::scaleDialog()
{
    QFETCH(bool, image);
    QFETCH(QString, entry);
    QFETCH(bool, ok);
    QFETCH(double, whileOpen);
    QFETCH(double, after);
    KxSwayPose *dot = dotWithBlink(10, 10, 0.0f);
    if (image)
        dot->setImagePath(shippedImage);
    dot->setImageScale(1.0 / 3.0);
    activeLayer()->setSelectedPose(dot);

    KxScriptedDialogs answers;
    double seenScale = -1.0;
    QString title;
    bool fixedSize = false;
    // Called while the dialog is open, so it can work the controls and look at the dot before the
    // dialog is answered.
    answers << [&](const KxDialogRequest &request) {
        auto *dialog = qobject_cast<KxFloatValueDlg *>(request.dialog);
        if (!dialog)
            return KxDialogAnswer::cancel();
        title = dialog->windowTitle();
        // It keeps its preferred size: the user cannot resize it.
        dialog->show();
        // Equal minimum and maximum sizes are how Qt fixes a window's size. The dialog is shown
        // first so that the layout has settled.
        fixedSize = dialog->minimumSize() == dialog->maximumSize() && dialog->size() == dialog->minimumSize()
            && dialog->width() >= 350;
        dialog->hide();
        KxFloatSlider *slider = dialog->getSlider();
        if (entry.startsWith(QLatin1String("slider:"))) {
            // 0.5 and 1.75 are exact as floats, so they can be compared with the doubles of the
            // table without rounding.
            slider->setValue(entry.mid(7).toFloat());
        } else {
            auto *edit = slider->findChild<QLineEdit *>();
            edit->setText(entry.mid(6));
            // setText() does not send editingFinished, so the test sends it in place of the Enter
            // key.
            emit edit->editingFinished();
        }
        // Read before the answer is given, which separates the live preview from what OK or Cancel
        // does.
        seenScale = dot->getImageScale();
        return ok ? KxDialogAnswer::accept() : KxDialogAnswer::cancel();
    };
    // The dialog and the function above run to their end within this call, so the variables are
    // filled when it returns.
    action("KxSwayImageScaleAction")->trigger();
    QCOMPARE(answers.unexpected, 0);
    QCOMPARE(title, QStringLiteral("Set Image Scale"));
    QVERIFY(fixedSize);
    QCOMPARE(seenScale, whileOpen);
    QCOMPARE(dot->getImageScale(), after);
}

void TestKxSwayActions::windowFitsASmallScreen_data()
{
    QTest::addColumn<QSize>("size");
    // An invalid size means that the window is not resized, only measured as it is.
    QTest::newRow("default size") << QSize();
    QTest::newRow("1024 x 600 screen, less the frame") << QSize(1024, 560);
}

// The window fits a small screen; the Sway pane's mode buttons read in full.
void TestKxSwayActions::windowFitsASmallScreen()
{
    QFETCH(QSize, size);
    const QSize before = window->size();
    QVERIFY2(window->minimumSizeHint().width() <= 1024 && window->minimumSizeHint().height() <= 560,
             qPrintable(QStringLiteral("%1 x %2").arg(window->minimumSizeHint().width()).arg(window->minimumSizeHint().height())));
    if (size.isValid()) {
        window->resize(size);
        // The window system may apply a new size later, so the test waits for it.
        QTRY_COMPARE(window->size(), size);
    }
    // Lets the pending layout run; the button widths below are meaningless before that.
    QCoreApplication::processEvents();
    for (const char *name : {"SwayEditModeButton", "SwayPreviewModeButton", "SwayRecordModeButton"}) {
        auto *button = pane->findChild<QAbstractButton *>(QLatin1String(name));
        QVERIFY(button);
        // A button at least as wide as its size hint has room for its full text.
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(button->text()).arg(button->width()).arg(button->sizeHint().width())));
    }
    window->resize(before);
}

// --- the interface state script ---------------------------------------------

void TestKxSwayActions::stateScriptLines()
{
    // All three are switched away from the values set in init(), so the expected text cannot come
    // from fixed defaults.
    pane->setPlayAudio(false);
    pane->setFillFrames(false);
    pane->setExtendFrames(false);
    const QString block = QStringLiteral(
        "/*********************************************************************/\n"
        "// Sway Tab State:\n\n"
        "var o_swayPane = MainWindow.getPaneMgr().findPane( \"KxSwayPane\" );\n"
        "if( o_swayPane != undefined ) {\n"
        "\to_swayPane.setPlayAudio( false )\n"
        "\to_swayPane.setFillFrames( false )\n"
        "\to_swayPane.setExtendFrames( false )\n"
        "}\n\n");
    KxScript script;
    pane->saveStateScript(script);
    QCOMPARE(script.getText(), block);
    // Eight more lines each time, layers or not.
    while (pane->getActiveLayerGroup()->count() > 0)
        pane->deleteLayer();
    // Writes to the same object again: the pane adds to the text and does not replace it.
    pane->saveStateScript(script);
    QCOMPARE(script.getText(), block + block);

    // The host's request reaches the pane once.
    KxScript asked;
    kxApp->requestStateScript(asked);
    // A pane that was connected twice would write its block twice.
    QCOMPARE(asked.getText().count(QStringLiteral("// Sway Tab State:")), 1);
}

void TestKxSwayActions::stateScriptRestoresOptions()
{
    QTemporaryDir config;
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    // The state script's path follows this variable, so the user's own file stays out of the test.
    // The path is checked below before anything relies on it.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    pane->setPlayAudio(false);
    pane->setExtendFrames(false);
    // Closing the window writes the state.
    window->markSceneClean();
    QVERIFY(window->close());
    QVERIFY(KxAppWindow::stateScriptPath().startsWith(config.path()));
    QVERIFY(QFileInfo::exists(KxAppWindow::stateScriptPath()));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QString error;

    // The opposite of what was saved in all three, so each option has to be set by the script to
    // come out right.
    pane->setPlayAudio(true);
    pane->setFillFrames(false);
    pane->setExtendFrames(true);
    QVERIFY2(window->runStateScript(&error), qPrintable(error));
    QCOMPARE(pane->playAudio(), false);
    QCOMPARE(pane->fillFrames(), true);
    QCOMPARE(pane->extendFrames(), false);
    // The actions are bound to the pane, so they show the restored values without being set by the
    // script themselves.
    QVERIFY(!action("KxSwayPlayAudioAction")->isChecked());
    QVERIFY(action("KxSwayFillFramesAction")->isChecked());

    // Turned off for a run: neither read nor written.
    window->setStateScriptEnabled(false);
    pane->setPlayAudio(true);
    // Switched off, running the script counts as success but does nothing: Play Audio stays on
    // although the file says false.
    QVERIFY(window->runStateScript(&error));
    QCOMPARE(pane->playAudio(), true);
    // Removed first, so that a file found afterwards could only come from the save that should not
    // write.
    QVERIFY(QFile::remove(KxAppWindow::stateScriptPath()));
    QVERIFY(window->saveStateScript(&error));
    QVERIFY(!QFileInfo::exists(KxAppWindow::stateScriptPath()));
    window->setStateScriptEnabled(true);

    // On a full disk the state is not written, that is said, and the
    // previous state stays.
    QVERIFY2(window->saveStateScript(&error), qPrintable(error));
    const QByteArray saved = KxTestSupport::fileBytes(KxAppWindow::stateScriptPath());
    QVERIFY(saved.contains("setPlayAudio( true )"));
    // The pane now differs from the saved text, so a write that got through would change the file.
    pane->setPlayAudio(false);
    bool written = true;
    {
        // With a limit of 0 no byte can be written to a file. The braces end the limit as soon as
        // the save has returned, so it affects nothing else.
        KxTestSupport::FileSizeLimit full(0);
        QVERIFY(full.isActive());
        written = window->saveStateScript(&error);
    }
    QVERIFY(!written);
    // The message names the file, so a user can tell which one could not be written.
    QVERIFY2(error.startsWith(KxAppWindow::stateScriptPath() + QStringLiteral(": ")), qPrintable(error));
    QCOMPARE(KxTestSupport::fileBytes(KxAppWindow::stateScriptPath()), saved);
    qputenv("XDG_CONFIG_HOME", previousConfig);
}

using KxTestSupport::PosewrightRun;

// Runs given the same folder share their saved state, which is how one run can leave something for
// the next.
static PosewrightRun runPosewright(const QString &config, const QStringList &arguments)
{
    KxTestSupport::PosewrightOptions options;
    options.configHome = config;
    return KxTestSupport::runPosewright(arguments, options);
}

void TestKxSwayActions::optionsKeptAcrossRuns()
{
    QTemporaryDir config;
    QTemporaryDir dir;
    // Writes a small script and returns its full path. The file object is closed when the function
    // returns, so the content is on disk before a run reads it.
    const auto script = [&](const QString &name, const QByteArray &code) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(code);
        return file.fileName();
    };
    // Fill Skipped Frames is left alone, so the saved state is a mixture and a mix-up of the
    // options would show.
    const QString set = script(QStringLiteral("set.js"),
                               "var p = MainWindow.getPaneMgr().findPane('KxSwayPane');\n"
                               "p.setPlayAudio(false);\np.setExtendFrames(false);\n");
    // Prints the three options and then the check mark of the Play Audio action, which has to
    // agree with the first word.
    const QString show = script(QStringLiteral("show.js"),
                                "var p = MainWindow.getPaneMgr().findPane('KxSwayPane');\n"
                                "var a = MainWindow.getActionMgr().findAction('KxSwayPlayAudioAction');\n"
                                "print(p.playAudio() + ' ' + p.fillFrames() + ' ' + p.extendFrames() + ' '"
                                " + a.checked);\n");
    const QString quit = QStringLiteral("--quit");
    // This run changes the options and writes the state as it quits. The next one sets nothing, so
    // what it prints was read back from the file.
    PosewrightRun r = runPosewright(config.path(), {QStringLiteral("--script"), set, quit});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = runPosewright(config.path(), {QStringLiteral("--script"), show, quit});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("false true false false\n"));

    // --no-state: this run starts from the defaults and keeps nothing.
    r = runPosewright(config.path(), {QStringLiteral("--no-state"), QStringLiteral("--script"), show, quit});
    QCOMPARE(r.out, QStringLiteral("true true true true\n"));
    // The run before this one had the defaults. Finding the earlier values again shows that it did
    // not save them.
    r = runPosewright(config.path(), {QStringLiteral("--script"), show, quit});
    QCOMPARE(r.out, QStringLiteral("false true false false\n"));

    // A broken state script is reported and skipped; the scripts still run
    // and the next close writes a sound one.
    const QString state = config.path() + QStringLiteral("/posewright/interface-state.js");
    QFile broken(state);
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A syntax error stops the script before any of it runs, so the options keep their defaults,
    // as the output below shows.
    broken.write("o_swayPane.setPlayAudio(;\n");
    broken.close();
    r = runPosewright(config.path(), {QStringLiteral("--script"), show, quit});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(QStringLiteral("interface state was not restored")), qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("true true true true\n"));
    // The run before replaced the broken file when it closed. This one must therefore start
    // without the complaint; other output on stderr is allowed.
    r = runPosewright(config.path(), {QStringLiteral("--script"), show, quit});
    QVERIFY2(r.err.isEmpty() || !r.err.contains(QStringLiteral("not restored")), qPrintable(r.err));
}

QTEST_MAIN(TestKxSwayActions)
#include "tst_kxswayactions.moc"
