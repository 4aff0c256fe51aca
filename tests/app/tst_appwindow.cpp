// Posewright's window: plug-in panes in docks, the Window and Edit menus,
// the timeline, the viewport and the scene tree, the unsaved-changes
// question, and a picture of the window with the demo figure.

#include "kxaction.h"
#include "kxactionmenu.h"
#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxappwindow.h"
#include "kxbone.h"
#include "kxclassfactory.h"
#include "kxfloatproperty.h"
#include "kxdialogservice.h"
#include "kxpane.h"
#include "kxpaneaction.h"
#include "kxpanemgr.h"
#include "kxpanetitlebar.h"
#include "kxplugin.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxscenedocument.h"
#include "kxscenepanel.h"
#include "kxskeleton.h"
#include "kxtestsupport.h"
#include "kxtimeline.h"
#include "kxundostack.h"
#include "kxundostackhold.h"
#include "kxviewport.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <limits>

#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

// A pane whose options menu holds one command and a separator. paneFromFactoryIsDockedAndFound()
// fills the menu twice and counts its entries: two if it is emptied first, four if a refill only
// appended.
class KxTestPane : public KxPane
{
    Q_OBJECT
public:
    KxTestPane() : KxPane(QStringLiteral("Test Pane")) {}
    bool providesOptionsMenu() const override { return true; }
    void fillOptionsMenu(QMenu *menu) override
    {
        // Only a KxActionMenu can insert an action by its class name; a plain QMenu stays as it
        // was. With -1 given both times, the command ends up first and the separator after it.
        if (auto *actions = qobject_cast<KxActionMenu *>(menu)) {
            actions->insertAction(QStringLiteral("KxTestPaneCommand"), -1);
            actions->insertSeparator(-1);
        }
    }
};

// Counts its runs, so a test can tell that a trigger from the options menu or from a script
// reached the very object the action manager holds.
class KxTestPaneCommand : public KxAction
{
    Q_OBJECT
public:
    KxTestPaneCommand() : KxAction(QStringLiteral("Pane Command"), QString()) {}
    int runs = 0;
public Q_SLOTS:
    void executeAction() override { ++runs; }
};

// Names the pane by its class, which is what ties this action to KxTestPane. The Window menu test
// spies on it to see that the menu entry goes through the action.
class KxTestPaneAction : public KxPaneAction
{
    Q_OBJECT
public:
    KxTestPaneAction() : KxPaneAction(QStringLiteral("KxTestPane")) {}
};

// Makes a new T for each request. The parent passed to the second createObject() is ignored,
// because the test classes' constructors take none, so the object comes back without a parent.
template <class T>
class KxTestFactory : public KxClassFactory
{
public:
    explicit KxTestFactory(const char *guid)
        : KxClassFactory(&T::staticMetaObject, KxGUID::fromString(QLatin1String(guid)))
    {
    }
    QObject *createObject() override { return new T; }
    QObject *createObject(QObject *) override { return new T; }
};

// Each test gets a new window from init() and loses it in cleanup(), while the scene, the undo
// stack and the plug-in manager are shared by the whole run. What a test changes in those has to
// be put back, by cleanup() or by the test itself. A function ending in _data supplies the rows
// for the test of the same name, which then runs once per row.
class TestAppWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void paneFromFactoryIsDockedAndFound();
    void timelinePlaysFrameByFrame_data();
    void timelinePlaysFrameByFrame();
    void timelineShowsTheEarliestTick();
    void scrubbingGoesThroughSetTime();
    void scrubberClickJumpsAndDragScrubs();
    void undoRedoFromMenu();
    void viewportClickSelects();
    void viewportRedraws_data();
    void viewportRedraws();
    void viewportPaintsAtFrameRate();
    void brokenTransformIsSkipped();
    void scenePanelFollowsSelection();
    void unsavedChangesAsked_data();
    void unsavedChangesAsked();
    void sceneFileFromTheWindow();
    void fileCommandsWarnOnFailure_data();
    void fileCommandsWarnOnFailure();
    void saveDialogsAddTheirSuffix_data();
    void saveDialogsAddTheirSuffix();
    void newSceneStartsWithSelectTool_data();
    void newSceneStartsWithSelectTool();
    void scriptsSeePluginObjects();
    void screenshotShowsFigure();
    void programRuns_data();
    void programRuns();
    void programScreenshot();
    void windowFitsItsPanes_data();
    void windowFitsItsPanes();

private:
    KxSkeleton *loadDemo();
    static int countHighlight(const QImage &image, const QRect &area);

    KxPlugin m_plugin{QStringLiteral("Window Test")};
    // These live as long as the test object. The plug-in is given their addresses once, and each
    // new window makes its objects from them.
    KxTestFactory<KxTestPaneAction> m_paneActionFactory{"5C1D2B1E-0001-4E5A-9C11-6A1F00000001"};
    KxTestFactory<KxTestPaneCommand> m_commandFactory{"5C1D2B1E-0001-4E5A-9C11-6A1F00000002"};
    KxTestFactory<KxTestPane> m_paneFactory{"5C1D2B1E-0001-4E5A-9C11-6A1F00000003"};
    // Set only while a test runs: init() makes the window, cleanup() deletes it and resets the
    // pointer.
    KxAppWindow *m_window = nullptr;
};

// Adds the plug-in once for the whole run. This makes no pane or action yet; a window does that
// when createPluginObjects() is called on it.
void TestAppWindow::initTestCase()
{
    // Listed with the actions first: the window still makes the pane first.
    m_plugin.addClassFactory(&m_paneActionFactory);
    m_plugin.addClassFactory(&m_commandFactory);
    m_plugin.addClassFactory(&m_paneFactory);
    QString error;
    QVERIFY2(kxPluginMgr->addPlugin(&m_plugin, &error), qPrintable(error));
}

// The window makes itself the application's interface while it is constructed; cleanup() checks
// that its destructor takes that back.
void TestAppWindow::init()
{
    m_window = new KxAppWindow;
    QCOMPARE(kxApp->getInterface(), m_window);
}

void TestAppWindow::cleanup()
{
    // Puts the shared state back to what the next test starts from: nothing unsaved, no nodes, 160
    // ticks a frame and a range of 0 to 4800 ticks, which is frames 0 to 30 or one second. The
    // scene's current time is not set here, so a test that depends on it has to set it.
    kxUndoStack->setClean();
    kxScene->clear();
    kxScene->setTimeStep(160);
    kxScene->setPlayRange(KxTimeRange(0, 4800));
    delete m_window;
    m_window = nullptr;
    QCOMPARE(kxApp->getInterface(), nullptr);
}

// Loads the demo figure and returns it through the selection, since loading selects it. The scene
// counts as modified afterwards. Failure gives null and a warning, because QVERIFY returns without
// a value and so cannot be used in a function that has one; callers check the pointer instead.
KxSkeleton *TestAppWindow::loadDemo()
{
    QString error;
    if (!m_window->loadFigure(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return qobject_cast<KxSkeleton *>(kxScene->getPrimarySelection());
}

void TestAppWindow::paneFromFactoryIsDockedAndFound()
{
    // One object for each of the three registered factories.
    QCOMPARE(m_window->createPluginObjects(), 3);
    QCOMPARE(m_window->createPluginObjects(), 0);  // made once only

    // Panes are looked up by class name, not by the title "Test Pane" that the Window menu shows.
    KxPane *pane = m_window->getPaneMgr()->findPane(QStringLiteral("KxTestPane"));
    QVERIFY(qobject_cast<KxTestPane *>(pane));
    QDockWidget *dock = m_window->getPaneDock(pane);
    QVERIFY(dock);
    QCOMPARE(dock->widget(), pane);
    QCOMPARE(m_window->dockWidgetArea(dock), Qt::RightDockWidgetArea);

    // The options menu is the pane's, filled when it opens.
    auto *title = qobject_cast<KxPaneTitleBar *>(dock->titleBarWidget());
    QVERIFY(title);
    // The window is not shown yet, so isVisible() would be false for the button in either case;
    // isHidden() tells whether it was hidden on purpose.
    QVERIFY(!title->optionsButton()->isHidden());
    title->fillOptionsMenu();
    title->fillOptionsMenu();  // filled afresh, not appended
    const QList<QAction *> entries = title->optionsMenu()->actions();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0)->text(), QStringLiteral("Pane Command"));
    entries.at(0)->trigger();
    // The count is read from the action manager's object, so it also shows that the menu entry is
    // that same action and not a copy.
    auto *command = qobject_cast<KxTestPaneCommand *>(m_window->getActionMgr()->findAction(QStringLiteral("KxTestPaneCommand")));
    QVERIFY(command);
    QCOMPARE(command->runs, 1);

    // The Window menu has an entry per pane, checked while the pane shows,
    // which runs the pane action to bring the dock back.
    m_window->show();
    // Refills the menu before each lookup, so that the check mark matches the dock's present
    // state. Gives null when no entry has the text.
    const auto entry = [this](const QString &text) -> QAction * {
        m_window->fillWindowMenu();
        for (QAction *a : m_window->windowMenu()->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    };
    for (const QString &text : {QStringLiteral("Scene"), QStringLiteral("Parameters"), QStringLiteral("Test Pane")}) {
        QAction *shown = entry(text);
        QVERIFY2(shown, qPrintable(text));
        QVERIFY2(shown->isCheckable() && shown->isChecked(), qPrintable(text));
    }
    dock->close();
    QVERIFY(!dock->isVisible());
    QAction *show = entry(QStringLiteral("Test Pane"));
    QVERIFY(!show->isChecked());
    // Listens to the pane action, not to the menu entry: triggering the entry must run the action
    // exactly once.
    QSignalSpy shown(m_window->getActionMgr()->findAction(QStringLiteral("KxTestPaneAction")), &QAction::triggered);
    show->trigger();
    QVERIFY(dock->isVisible());
    QCOMPARE(shown.count(), 1);
    entry(QStringLiteral("Test Pane"))->trigger();  // unchecked: hidden again
    QVERIFY(!dock->isVisible());
    entry(QStringLiteral("Test Pane"))->trigger();
    QVERIFY(dock->isVisible());
}

// Playback covers frames 2 to 6 in each row, so one pass gives five changes. The looping row waits
// for eight: five for the first pass, then 2, 3 and 4 after the jump back to the start.
void TestAppWindow::timelinePlaysFrameByFrame_data()
{
    QTest::addColumn<int>("timeStep");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("frames");  // frame changes to wait for
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("30 fps, no loop") << 160 << false << 5 << QList<int>{2, 3, 4, 5, 6};
    QTest::newRow("60 fps, no loop") << 80 << false << 5 << QList<int>{2, 3, 4, 5, 6};
    QTest::newRow("30 fps, loop") << 160 << true << 8 << QList<int>{2, 3, 4, 5, 6, 2, 3, 4};
}

void TestAppWindow::timelinePlaysFrameByFrame()
{
    QFETCH(int, timeStep);
    QFETCH(bool, loop);
    QFETCH(int, frames);
    QFETCH(QList<int>, expected);
    // The range is given in ticks, so it is scaled by the step: 320 to 960 at 160 ticks a frame,
    // 160 to 480 at 80. The frame numbers stay the same in both cases.
    kxScene->setTimeStep(timeStep);
    kxScene->setPlayRange(KxTimeRange(2 * timeStep, 6 * timeStep));
    // Time 0 lies before the range, so the first frame played must be the range's start, 2, and
    // not 1.
    kxScene->setTime(0);
    KxTimeline *timeline = m_window->timeline();
    timeline->setLooping(loop);
    // With 4800 ticks a second, 160 ticks last 33.3 ms and give an interval of 33, while 80 ticks
    // last 16.7 ms and give 17.
    QCOMPARE(timeline->frameInterval(), qRound(1000.0 * timeStep / 4800.0));

    // Set up after setTime(0), so that only changes made by playing are counted.
    QSignalSpy times(kxScene, &KxScene::timeChanged);
    timeline->play();
    QVERIFY(timeline->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(times.count() >= frames, 20000);
    // A looping timeline does not end by itself, so the test stops it. Without looping it must
    // stop on its own, and calling stop() here would hide a failure to do so.
    if (loop) {
        QVERIFY(timeline->isPlaying());
        timeline->stop();
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!timeline->isPlaying(), 20000);
    }
    QVERIFY(!timeline->isPlaying());
    QList<int> seen;
    // The signal carries ticks; dividing by the step gives the frame, as in 320 / 160 = 2.
    for (const QList<QVariant> &args : qAsConst(times))
        seen << args.at(0).toInt() / timeStep;
    // Only the start is compared, because a looping timeline may have moved on a frame or more
    // before it was stopped.
    QCOMPARE(seen.mid(0, expected.size()), expected);
    if (!loop) {
        QCOMPARE(seen.size(), expected.size());  // stopped at the end
        QCOMPARE(kxScene->getTime(), 6 * timeStep);
        QCOMPARE(timeline->frameBox()->value(), 6);
    }
}

void TestAppWindow::timelineShowsTheEarliestTick()
{
    // Frames round down before zero; the earliest tick cannot be negated.
    KxTimeline *timeline = m_window->timeline();
    // One tick before zero belongs to frame -1; plain integer division would cut -1 / 160 to 0.
    kxScene->setTime(-1);
    QCOMPARE(timeline->frameBox()->value(), -1);
    kxScene->setTime(std::numeric_limits<KxTime>::min());
    // Negating the lowest value of a signed type overflows, so rounding down must not be done by
    // way of the positive number. The box has to end up at its lowest frame.
    QCOMPARE(timeline->frameBox()->value(), timeline->frameBox()->minimum());
}

// A click on the scrubber goes to the frame under the mouse, not ten
// frames toward it; holding the button and moving scrubs on from there.
void TestAppWindow::scrubberClickJumpsAndDragScrubs()
{
    // The slider counts frames, not ticks: 16000 ticks at 160 a frame give the maximum of 100
    // checked below.
    kxScene->setPlayRange(KxTimeRange(0, 100 * 160));
    kxScene->setTime(0);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QSlider *scrub = m_window->timeline()->scrubber();
    QCOMPARE(scrub->maximum(), 100);
    QStyleOptionSlider option;
    // Filled in by hand because QSlider::initStyleOption() is protected. The style needs these
    // values to say where the groove and the handle lie.
    option.initFrom(scrub);
    option.orientation = Qt::Horizontal;
    option.minimum = scrub->minimum();
    option.maximum = scrub->maximum();
    option.tickPosition = scrub->tickPosition();
    const QRect groove = scrub->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, scrub);
    const QRect handle = scrub->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, scrub);
    // Gives the x at which the handle's centre stands for a frame. The centre travels the groove's
    // width less one handle: with a groove of 210 and a handle of 10, frame 70 of 100 is 140 along
    // a span of 200, plus 5 for half the handle, so 145 from the groove's left edge.
    const auto xOf = [&](int frame) {
        const int span = groove.width() - handle.width();
        return groove.x() + handle.width() / 2 + QStyle::sliderPositionFromValue(0, 100, frame, span);
    };
    const int y = groove.center().y();
    QTest::mousePress(scrub, Qt::LeftButton, {}, QPoint(xOf(70), y));
    // One frame of slack, since a pixel may stand for more or less than one frame. A page step
    // would only reach frame 10 and fail.
    QVERIFY2(std::abs(kxScene->getFrame() - 70) <= 1, qPrintable(QString::number(kxScene->getFrame())));
    // Sent by hand so that the left button counts as held during the move; the first button
    // argument is NoButton, as no button changes state in a move.
    QMouseEvent drag(QEvent::MouseMove, QPointF(xOf(40), y), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scrub, &drag);
    QVERIFY2(std::abs(kxScene->getFrame() - 40) <= 1, qPrintable(QString::number(kxScene->getFrame())));
    QTest::mouseRelease(scrub, Qt::LeftButton, {}, QPoint(xOf(40), y));
    QVERIFY(std::abs(kxScene->getFrame() - 40) <= 1);
}

void TestAppWindow::scrubbingGoesThroughSetTime()
{
    kxScene->setPlayRange(KxTimeRange(0, 20 * 160));
    KxTimeline *timeline = m_window->timeline();
    QSignalSpy times(kxScene, &KxScene::timeChanged);
    timeline->scrubber()->setValue(7);
    // Frame 7 is tick 1120: the slider's value is turned into ticks on its way to the scene.
    QCOMPARE(kxScene->getTime(), 7 * 160);
    timeline->frameBox()->setValue(12);
    QCOMPARE(kxScene->getTime(), 12 * 160);
    QCOMPARE(timeline->scrubber()->value(), 12);
    // Two edits, two time changes: the slider follows the frame box without setting the time a
    // second time.
    QCOMPARE(times.count(), 2);

    // An end before the start drags the start along; the range never inverts.
    timeline->endBox()->setValue(-3);
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(-3 * 160, -3 * 160));
    // The same rule the other way round: a start of 4 lies after the end at -3, so the end is
    // pulled up and both stand at tick 640.
    timeline->startBox()->setValue(4);
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(4 * 160, 4 * 160));
}

void TestAppWindow::undoRedoFromMenu()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    KxBone *forearm = figure->findBone(QStringLiteral("lForearm"));
    KxBone *hand = figure->findBone(QStringLiteral("lHand"));
    QVERIFY(forearm && hand);
    const KxVec3 rest = hand->getWorldTransform().translation();
    {
        // The hold gathers the change into one undo step, and accept() names it. That name is what
        // the menu entries show further down.
        KxUndoStackHold hold;
        forearm->getZRotControl()->setValue(60.0f);
        hold.accept(QStringLiteral("Bend Arm"));
    }
    const KxVec3 bent = hand->getWorldTransform().translation();
    // Makes sure the bend moved the hand at all; otherwise the comparisons after undo and redo
    // would pass without showing anything.
    QVERIFY(!bent.equals(rest, 1e-3f));

    QAction *undo = m_window->undoAction();
    QAction *redo = m_window->redoAction();
    QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(redo->shortcut(), QKeySequence(QKeySequence::Redo));
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("&Undo Bend Arm"));

    undo->trigger();
    QVERIFY(hand->getWorldTransform().translation().equals(rest, 1e-5f));
    QCOMPARE(redo->text(), QStringLiteral("&Redo Bend Arm"));
    QVERIFY(redo->isEnabled());
    // With the bend undone no step is left to name, so the entry falls back to its bare text.
    QCOMPARE(undo->text(), QStringLiteral("&Undo"));

    redo->trigger();
    QVERIFY(hand->getWorldTransform().translation().equals(bent, 1e-5f));

    // The standard keys reach the menu entries.
    m_window->show();
    // Qt matches shortcuts only in the active window, so being exposed is not enough here as it is
    // for the mouse tests.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keySequence(m_window, QKeySequence::Undo);
    QVERIFY(hand->getWorldTransform().translation().equals(rest, 1e-5f));
    QTest::keySequence(m_window, QKeySequence::Redo);
    QVERIFY(hand->getWorldTransform().translation().equals(bent, 1e-5f));
}

void TestAppWindow::viewportClickSelects()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    KxViewport *view = m_window->viewport();
    // Frames the figure first, so that the hand's joint lies inside the view and can be clicked;
    // the two checks below confirm it.
    view->frameScene();
    KxBone *hand = figure->findBone(QStringLiteral("lHand"));
    QPointF at;
    QVERIFY(view->jointPosition(hand, &at));
    QVERIFY(view->rect().contains(at.toPoint()));

    // Loading left the figure selected. Clearing that makes the next click prove itself.
    kxScene->setPrimarySelection(nullptr);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QCOMPARE(kxScene->getPrimarySelection(), hand);
    // With Shift the same spot selects the whole figure instead of the bone under the mouse.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at.toPoint());
    QCOMPARE(kxScene->getPrimarySelection(), figure);
    // The bottom left corner, three pixels in, shows no part of the framed figure, so clicking
    // there clears the selection.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(3, view->height() - 3));
    QCOMPARE(kxScene->getPrimarySelection(), nullptr);

    // A drag orbits the camera and selects nothing.
    const float yaw = view->camera().yaw();
    // The drag starts on the hand, where a click would select it. The selection staying null
    // therefore shows that the release after a drag is not taken for a click.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QMouseEvent move(QEvent::MouseMove, at + QPointF(60, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, (at + QPointF(60, 0)).toPoint());
    QVERIFY(view->camera().yaw() != yaw);
    QCOMPARE(kxScene->getPrimarySelection(), nullptr);
}

// Counts the paint events on their way to the widget it is installed on. Returning false lets each
// event go on, so the widget still paints. It sits on the test's stack, and Qt drops the filter
// when it is destroyed.
class KxPaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The number picks the case in the switch of viewportRedraws(), so rows and cases have to be
// changed together.
void TestAppWindow::viewportRedraws_data()
{
    QTest::addColumn<int>("cause");
    QTest::newRow("time") << 0;
    QTest::newRow("scene update") << 1;
    QTest::newRow("selection") << 2;
    QTest::newRow("undo") << 3;
    QTest::newRow("a control's value, nothing else") << 4;
}

void TestAppWindow::viewportRedraws()
{
    QFETCH(int, cause);
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    {
        // Leaves one step on the undo stack for the undo row to take back.
        KxUndoStackHold hold;
        figure->findBone(QStringLiteral("head"))->getYRotControl()->setValue(20.0f);
        hold.accept(QStringLiteral("Turn"));
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    KxPaintCounter counter;
    m_window->viewport()->installEventFilter(&counter);
    // The first round works off the paints that showing the window caused. The counter then starts
    // again at zero, and a second round shows that an idle viewport asks for none.
    QCoreApplication::processEvents();
    counter.paints = 0;
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);  // nothing to redraw for
    switch (cause) {
    case 0: kxScene->setTime(480); break;
    case 1: kxScene->update(); break;
    // The head, because the figure itself is already selected after loading and selecting it again
    // would change nothing.
    case 2: kxScene->setPrimarySelection(figure->findBone(QStringLiteral("head"))); break;
    case 3: kxUndoStack->undo(); break;
    default:
        // As a blend sets it: no scene update, no undo step (inside a hold).
        kxUndoStack->setEnabled(false);
        figure->findBone(QStringLiteral("head"))->getXRotControl()->setValue(12.0f);
        // The undo stack is shared with the tests that follow, so it must not stay switched off.
        kxUndoStack->setEnabled(true);
        break;
    }
    // Waits, because a repaint is delivered by the event loop and not within the call that asked
    // for it.
    QTRY_VERIFY(counter.paints > 0);
}

// A drag sets values on every turn of the event loop; the viewport shows
// them while it lasts, but paints at most once per displayed frame.
void TestAppWindow::viewportPaintsAtFrameRate()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    KxViewport *view = m_window->viewport();
    KxFloatProperty *turn = figure->findBone(QStringLiteral("head"))->getYRotControl();
    QCoreApplication::processEvents();
    // Falls back to 60 when the screen reports no usable refresh rate.
    const qreal rate = view->screen()->refreshRate() > 1.0 ? view->screen()->refreshRate() : 60.0;
    const int before = view->paintCount();
    int ticks = 0;
    QTimer drag;  // ticks as fast as the loop turns, as a drag's timer does
    drag.setInterval(0);
    // The remainder gives a different angle on each tick, 1 to 89 and then 0, so that no tick
    // repeats the value before it and each one is a reason to repaint.
    connect(&drag, &QTimer::timeout, this, [&] { turn->setStaticValue(float(++ticks % 90)); });
    QElapsedTimer clock;
    clock.start();
    drag.start();
    // Runs until there have been both enough paints and many more changes than paints. With fewer
    // ticks the limit below could hold even if each change painted at once.
    QTRY_VERIFY(view->paintCount() >= before + 3 && ticks >= 300);
    drag.stop();
    // Read after the timer has stopped. At 60 Hz a run of 100 ms may paint 6 times, plus 2 to
    // allow for the frames cut off at either end, so 8, against 300 or more changed values.
    const qint64 ms = clock.elapsed();
    const int paints = view->paintCount() - before;
    // An upper bound only: a loaded machine paints less, never more.
    QVERIFY2(paints <= ms * rate / 1000.0 + 2, qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints).arg(ms)));
}

void TestAppWindow::brokenTransformIsSkipped()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    KxBone *hand = figure->findBone(QStringLiteral("lHand"));
    KxBone *chest = figure->findBone(QStringLiteral("chest"));
    // Values refuse NaN; a rest offset set in code does not.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    chest->setOrigin(KxVec3(nan, 0.0f, 0.0f));
    // The hand hangs below the chest, so the NaN spreads down to its world position.
    QVERIFY(std::isnan(hand->getWorldTransform().translation().x()));
    auto *lost = new KxNode(QStringLiteral("Lost"));
    // NaN in y here and in x at the chest, so that both of the camera target's coordinates checked
    // below are put to the test.
    lost->setOrigin(KxVec3(0.0f, nan, 0.0f));
    kxScene->addNode(lost);  // last in the scene, so nothing later hides it
    KxViewport *view = m_window->viewport();
    view->frameScene();
    // Framing works from the nodes' positions, and arithmetic with a NaN gives NaN again. Finite
    // numbers here mean the broken nodes were left out.
    QVERIFY(std::isfinite(view->camera().distance()));
    QVERIFY(std::isfinite(view->camera().target().x()));
    QVERIFY(std::isfinite(view->camera().target().y()));
    // Grabbing renders the view at once, so painting is tried without waiting for the event loop.
    QVERIFY(!view->grab().isNull());  // paints without the broken part
    // The legs hang from the hip, not the chest: they can still be picked.
    KxBone *foot = figure->findBone(QStringLiteral("lFoot"));
    QPointF at;
    QVERIFY(view->jointPosition(foot, &at));
    QCOMPARE(view->nodeAt(at.toPoint()), foot);
    // A joint without a valid position must not pass for one in the middle of the view.
    QVERIFY(view->nodeAt(view->rect().center()) != hand);
}

void TestAppWindow::scenePanelFollowsSelection()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    KxScenePanel *panel = m_window->scenePanel();
    // Waits, so the panel may fill its tree from the event loop rather than at once.
    QTRY_VERIFY(panel->itemFor(figure));
    QTreeWidget *tree = panel->tree();
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree->topLevelItem(0);
    QCOMPARE(top->text(0), figure->getLabel());
    // Bones nest under their parents: the hip is the only child of the figure.
    QCOMPARE(top->childCount(), 1);

    KxBone *head = figure->findBone(QStringLiteral("head"));
    // From the scene to the tree first, then from the tree back to the scene: each side has to
    // follow the other.
    kxScene->setPrimarySelection(head);
    QCOMPARE(tree->currentItem(), panel->itemFor(head));
    QCOMPARE(tree->currentItem()->text(0), head->getLabel());

    KxBone *foot = figure->findBone(QStringLiteral("rFoot"));
    tree->setCurrentItem(panel->itemFor(foot));
    QCOMPARE(kxScene->getPrimarySelection(), foot);

    // Removing the figure takes its items away; nothing dangles.
    kxScene->removeNode(figure);
    QCOMPARE(kxScene->getPrimarySelection(), nullptr);
    // The selection is cleared at once, but the tree may catch up in the event loop, so this one
    // is waited for.
    QTRY_COMPARE(tree->topLevelItemCount(), 0);
}

// The second column says whether the scene is empty after newScene(); only Cancel keeps both the
// figure and the modified state.
void TestAppWindow::unsavedChangesAsked_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("cancel keeps the scene") << int(QMessageBox::Cancel) << false;
    QTest::newRow("discard clears it") << int(QMessageBox::Discard) << true;
    QTest::newRow("save writes it first") << int(QMessageBox::Save) << true;
}

void TestAppWindow::unsavedChangesAsked()
{
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    QVERIFY(!m_window->isSceneModified());
    // Called before there are scripted answers, since an unchanged scene must be replaced without
    // a question.
    m_window->newScene();  // nothing to ask about
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("scene.pws"));
    QString error;
    // Saving now gives the scene a file name, so that the Save answer further down can write there
    // without opening a file dialog.
    QVERIFY2(m_window->saveScene(saved, &error), qPrintable(error));  // an empty scene
    QVERIFY(loadDemo());
    QVERIFY(m_window->isSceneModified());
    QVERIFY(m_window->isWindowModified());

    KxScriptedDialogs dialogs;
    // The standard button's text as the platform names it.
    QMessageBox names(QMessageBox::Warning, QString(), QString(), QMessageBox::StandardButton(answer));
    // Answers are given by button text, which varies with platform and language, so it is read
    // from a real box, without the ampersand that marks the shortcut key.
    const KxDialogAnswer button =
        KxDialogAnswer::click(names.button(QMessageBox::StandardButton(answer))->text().remove(QLatin1Char('&')));
    // One answer for newScene() and one for close(), which is called only in the Cancel row.
    dialogs << button << button;
    m_window->newScene();
    QCOMPARE(dialogs.seen.size(), 1);
    QVERIFY2(dialogs.seen.constFirst().contains(QStringLiteral("unsaved changes")), qPrintable(dialogs.seen.constFirst()));
    QCOMPARE(kxScene->getNumNodes() == 0, cleared);
    QCOMPARE(m_window->isSceneModified(), !cleared);
    if (answer == QMessageBox::Save) {
        // The save went to the scene's file: opening it brings the figure back.
        QVERIFY2(m_window->openScene(saved, &error), qPrintable(error));
        // The file was first written from an empty scene, so a figure in it can only come from the
        // save made by this answer.
        QVERIFY(kxScene->findNode(QStringLiteral("Demo")));
    }

    // Quitting asks the same question.
    if (!cleared) {
        // After Cancel the changes are still there, so closing has to ask again; close() returns
        // false when the window refuses the close event.
        m_window->show();
        QVERIFY(!m_window->close());
        QCOMPARE(dialogs.seen.size(), 2);
        QVERIFY(m_window->isVisible());
    }
}

// Writes the bytes to a file in dir and returns its path; damaged scene files are made with it
// too. The path is returned even if the file cannot be opened, so a failure shows only when the
// path is used. The file is closed on return, and its contents are then complete for the reader.
static QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &code)
{
    const QString fileName = dir.filePath(name);
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(code);
    return fileName;
}

// A failure shows a warning, a success leaves a status message, and a cancelled command leaves
// neither. No row has both.
void TestAppWindow::fileCommandsWarnOnFailure_data()
{
    QTest::addColumn<QByteArray>("slot");  // empty: the routine itself, with a failing command
    QTest::addColumn<QString>("answer");   // the file named; empty cancels
    QTest::addColumn<QString>("warning");  // the warning's title; empty when none shows
    QTest::addColumn<QString>("status");   // the status bar's message after
    QTest::newRow("open cancelled") << QByteArray("openSceneDialog") << QString() << QString() << QString();
    QTest::newRow("open damaged") << QByteArray("openSceneDialog") << "damaged.pws" << "Open Scene" << QString();
    QTest::newRow("load figure damaged") << QByteArray("loadFigureDialog") << "damaged.json" << "Load Figure" << QString();
    QTest::newRow("import audio damaged") << QByteArray("importAudioDialog") << "damaged.wav" << "Import Audio" << QString();
    QTest::newRow("run script damaged") << QByteArray("runScriptDialog") << "damaged.js" << "Run Script" << QString();
    QTest::newRow("run script") << QByteArray("runScriptDialog") << "ok.js" << QString() << "Ran ok.js";
    // The folder does not exist, so the dialog's answer is taken but writing the file fails.
    QTest::newRow("save as, no such folder") << QByteArray("saveSceneAsDialog") << "no/such/dir/x.pws" << "Save Scene" << QString();
    QTest::newRow("save as") << QByteArray("saveSceneAsDialog") << "x.pws" << QString() << "Saved x.pws";
    // A command that fails without a reason was cancelled inside: nothing more is said.
    QTest::newRow("cancelled inside") << QByteArray() << "x.pws" << QString() << QString();
    QTest::newRow("failed") << QByteArray() << "x.pws" << "Failing" << QString();
}

void TestAppWindow::fileCommandsWarnOnFailure()
{
    QFETCH(QByteArray, slot);
    QFETCH(QString, answer);
    QFETCH(QString, warning);
    QFETCH(QString, status);
    QTemporaryDir dir;
    writeScript(dir, QStringLiteral("ok.js"), "var ok = 1;");
    // Open dialogs only give files that are there: these are, but unreadable.
    if (answer.startsWith(QStringLiteral("damaged")))
        writeScript(dir, answer, "damaged (");
    const QString fileName = answer.isEmpty() ? QString() : dir.filePath(answer);
    // Clears what was shown before, so that the message compared at the end can only come from the
    // command.
    m_window->statusBar()->clearMessage();
    KxScriptedDialogs dialogs;
    // The first answer is for the file dialog; the second closes the warning and goes unused when
    // none appears.
    dialogs << (fileName.isEmpty() ? KxDialogAnswer::cancel() : KxDialogAnswer::file(fileName))
            << KxDialogAnswer::accept();
    if (slot.isEmpty()) {
        QStringList ran;
        // The command given here always fails. It sets a reason only in the row that expects a
        // warning, which shows that the text alone decides whether one appears.
        const bool ok = KxSceneDocument::runFileCommand(m_window, QStringLiteral("Failing"), fileName,
                                                        [&](const QString &name, QString *error) {
                                                            ran << name;
                                                            if (!warning.isEmpty())
                                                                *error = QStringLiteral("it broke");
                                                            return false;
                                                        });
        QVERIFY(!ok);
        QCOMPARE(ran, QStringList{fileName});
        dialogs.requests.prepend(KxDialogRequest());  // stands for the file dialog the slots open
    } else {
        // The slot is called by its name from the row; invokeMethod() returns false if the window
        // has no such slot.
        QVERIFY(QMetaObject::invokeMethod(m_window, slot.constData()));
        QVERIFY(!dialogs.requests.isEmpty());
        QCOMPARE(int(dialogs.requests.constFirst().kind),
                 int(slot == "saveSceneAsDialog" ? KxDialogRequest::SaveFile : KxDialogRequest::OpenFile));
    }
    QCOMPARE(dialogs.requests.size(), warning.isEmpty() ? 1 : 2);
    if (!warning.isEmpty()) {
        QCOMPARE(int(dialogs.requests.constLast().kind), int(KxDialogRequest::Message));
        QCOMPARE(dialogs.requests.constLast().caption, warning);
        QVERIFY(!dialogs.requests.constLast().text.isEmpty());
    }
    QCOMPARE(m_window->statusBar()->currentMessage(), status);
    QCOMPARE(dialogs.unexpected, 0);
}

void TestAppWindow::sceneFileFromTheWindow()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    KxBone *forearm = figure->findBone(QStringLiteral("lForearm"));
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("pose.pws"));
    QString error;
    QVERIFY2(m_window->saveScene(fileName, &error), qPrintable(error));
    // Saving marks the scene as unchanged and puts the file's name in the title.
    QVERIFY(!m_window->isSceneModified());
    QVERIFY(m_window->windowTitle().contains(QStringLiteral("pose.pws")));

    // Changed after saving: the scene now holds 30 degrees and the file still 0, which tells the
    // two apart in the checks that follow.
    forearm->getZRotControl()->setValue(30.0f);
    QVERIFY(m_window->isSceneModified());

    // A damaged file is refused and the open scene, changes and all, stays.
    const QString damaged = dir.filePath(QStringLiteral("damaged.pws"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("KXSCENE garbage");
    file.close();
    QVERIFY(!m_window->openScene(damaged, &error));
    QVERIFY(error.contains(QStringLiteral("damaged.pws")));
    // Compares the pointer, not just the name: the figure must be the same object, not one loaded
    // again.
    QCOMPARE(kxScene->findNode(QStringLiteral("Demo")), figure);
    QCOMPARE(forearm->getZRotControl()->getValue(), 30.0f);
    QVERIFY(m_window->isSceneModified());
    // The refused file must not become the scene's file either, or the next save would write over
    // it.
    QCOMPARE(m_window->sceneFileName(), fileName);

    QVERIFY2(m_window->openScene(fileName, &error), qPrintable(error));
    // Looked up afresh, because opening a scene replaces its nodes; figure and forearm are not
    // used past this point.
    auto *reloaded = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("Demo")));
    QVERIFY(reloaded);
    QCOMPARE(reloaded->findBone(QStringLiteral("lForearm"))->getZRotControl()->getValue(), 0.0f);
    QVERIFY(!m_window->isSceneModified());
}

// The columns are the dialog, the name typed, a file that is already there, and the file that must
// be written. An empty third column means nothing is in the way and no question is expected.
void TestAppWindow::saveDialogsAddTheirSuffix_data()
{
    QTest::addColumn<bool>("exportBvh");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("written");
    QTest::newRow("scene, new name") << false << "take" << "" << "take.pws";
    QTest::newRow("scene over a file") << false << "take" << "take.pws" << "take.pws";
    QTest::newRow("scene, suffix typed") << false << "take.pws" << "take.pws" << "take.pws";
    QTest::newRow("bvh, new name") << true << "walk" << "" << "walk.bvh";
    QTest::newRow("bvh over a file") << true << "walk" << "walk.bvh" << "walk.bvh";
    // A suffix the user typed stays, even if it is not the dialog's own, so this must not become
    // walk.txt.bvh.
    QTest::newRow("bvh, other suffix kept") << true << "walk.txt" << "" << "walk.txt";
}

// A name typed without a suffix gets it before the dialog closes, so an
// existing file of the full name is only replaced after the question.
void TestAppWindow::saveDialogsAddTheirSuffix()
{
    QFETCH(bool, exportBvh);
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    QFETCH(QString, written);
    QVERIFY(loadDemo());
    QTemporaryDir dir;
    if (!existing.isEmpty()) {
        QFile old(dir.filePath(existing));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older work");
    }

    KxScriptedDialogs dialogs;
    // The second answer is for the question about replacing the file; it stays unused when there
    // is no such file.
    dialogs << KxDialogAnswer::file(dir.filePath(typed)) << KxDialogAnswer::click(QStringLiteral("Yes"));
    if (exportBvh)
        m_window->exportBvhDialog();
    else
        QVERIFY(m_window->saveSceneAsDialog());
    // Two requests mean that the question was asked. It also has to name the file with its suffix:
    // typing "take" over take.pws must ask about take.pws.
    QCOMPARE(dialogs.requests.size(), existing.isEmpty() ? 1 : 2);
    QCOMPARE(dialogs.requests.constFirst().kind, KxDialogRequest::SaveFile);
    if (!existing.isEmpty()) {
        QCOMPARE(dialogs.requests.at(1).kind, KxDialogRequest::Message);
        QVERIFY2(dialogs.seen.at(1).contains(written), qPrintable(dialogs.seen.at(1)));
    }
    QCOMPARE(dialogs.unexpected, 0);

    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Nine bytes are enough for both cases: a BVH file begins with HIERARCHY, which has nine
    // letters, and the old contents begin with "older wor". A scene file only has to differ from
    // the old contents.
    const QByteArray head = file.read(9);
    QVERIFY2(exportBvh ? head == "HIERARCHY" : head != "older wor", head.constData());
    // Nothing may be left under the bare name, which would mean the suffix came too late.
    if (typed != written)
        QVERIFY(!QFileInfo::exists(dir.filePath(typed)));
    if (!exportBvh)
        QCOMPARE(m_window->sceneFileName(), dir.filePath(written));
}

// A refused open leaves the scene alone and so must leave the tool alone as well, which is why its
// second column is false.
void TestAppWindow::newSceneStartsWithSelectTool_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("selects");
    QTest::newRow("new") << "new" << true;
    QTest::newRow("open") << "open" << true;
    QTest::newRow("refused open") << "damaged" << false;
}

// One tool is active after New and Open, and its button alone is pressed.
void TestAppWindow::newSceneStartsWithSelectTool()
{
    QFETCH(QString, command);
    QFETCH(bool, selects);
    QVERIFY(loadDemo());
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("scene.pws"));
    QString error;
    // Saving also leaves nothing unsaved, so newScene() below has no question to ask.
    QVERIFY2(m_window->saveScene(saved, &error), qPrintable(error));
    const QString damaged = writeScript(dir, QStringLiteral("damaged.pws"), "KXSCENE garbage");
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    KxViewport *view = m_window->viewport();
    // Starts from the rotate tool, so that a return to the select tool can be seen.
    QTest::keyClick(view, Qt::Key_R);
    QCOMPARE(view->tool(), KxViewport::RotateTool);

    if (command == QLatin1String("new"))
        m_window->newScene();
    else
        QCOMPARE(m_window->openScene(command == QLatin1String("open") ? saved : damaged, &error), selects);
    const KxViewport::Tool expected = selects ? KxViewport::SelectTool : KxViewport::RotateTool;
    QCOMPARE(view->tool(), expected);
    auto *tools = m_window->findChild<QToolBar *>(QStringLiteral("ToolsToolBar"));
    QVERIFY(tools);
    // The pressed state is read from the tool bar's buttons, which can be wrong even when the
    // viewport has the right tool.
    auto *select = qobject_cast<QToolButton *>(tools->widgetForAction(m_window->selectToolAction()));
    auto *rotate = qobject_cast<QToolButton *>(tools->widgetForAction(m_window->rotateToolAction()));
    QVERIFY(select && rotate);
    QCOMPARE(select->isChecked(), selects);
    QCOMPARE(rotate->isChecked(), !selects);

    // The keys go on working from there.
    QTest::keyClick(view, selects ? Qt::Key_R : Qt::Key_Q);
    QCOMPARE(view->tool(), selects ? KxViewport::RotateTool : KxViewport::SelectTool);
    QCOMPARE(select->isChecked(), !selects);
    QCOMPARE(rotate->isChecked(), selects);
}

void TestAppWindow::scriptsSeePluginObjects()
{
    // Needed because init() only makes the window; without this call the script would find no pane
    // and throw.
    m_window->createPluginObjects();
    QTemporaryDir dir;
    const QString script = writeScript(dir, QStringLiteral("panes.js"),
        "var pane = MainWindow.getPaneMgr().findPane(\"KxTestPane\");\n"
        "if (!pane) throw new Error(\"no pane\");\n"
        "MainWindow.getActionMgr().findAction(\"KxTestPaneCommand\").trigger();\n");
    QString error;
    QVERIFY2(m_window->runScript(script, &error), qPrintable(error));
    auto *command = qobject_cast<KxTestPaneCommand *>(m_window->getActionMgr()->findAction(QStringLiteral("KxTestPaneCommand")));
    // The command belongs to this test's own window, so its count started at zero and the script's
    // trigger is the only run.
    QCOMPARE(command->runs, 1);

    const QString broken = writeScript(dir, QStringLiteral("broken.js"), "var a = 1;\nnoSuchThing();\n");
    QVERIFY(!m_window->runScript(broken, &error));
    // The unknown function is called on the script's second line, and the message must begin its
    // place with file and line.
    QVERIFY2(error.contains(QStringLiteral("broken.js:2:")), qPrintable(error));
}

void TestAppWindow::screenshotShowsFigure()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    // A fixed size keeps the figure large enough in the picture for the pixel count below.
    m_window->resize(1100, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->viewport()->frameScene();
    QCoreApplication::processEvents();
    const QImage shot = m_window->grab().toImage();
    QVERIFY(!shot.isNull());
    // Saved below the build directory, where it can be looked at after the run.
    const QString dir = KxTestSupport::binaryPath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    QVERIFY(shot.save(dir + QStringLiteral("/posewright-window.png")));

    // The selected figure is drawn in its highlight colour inside the view.
    KxViewport *view = m_window->viewport();
    // The picture covers the whole window, so the view's rectangle is moved into window
    // coordinates. Pixels of a like colour in panes or tool bars are then not counted.
    const int highlighted = countHighlight(shot, QRect(view->mapTo(m_window, QPoint(0, 0)), view->size()));
    QVERIFY2(highlighted > 300, qPrintable(QString::number(highlighted)));
    // Without a selection the figure is drawn, but not highlighted.
    kxScene->setPrimarySelection(nullptr);
    const QImage plain = m_window->grab().toImage();
    QCOMPARE(countHighlight(plain, QRect(view->mapTo(m_window, QPoint(0, 0)), view->size())), 0);
}

// Counts the points of area that have the highlight colour. The area is in logical coordinates and
// the image in device pixels: at a ratio of 2, point (10, 20) reads pixel (20, 40). Each logical
// point is read once, so the count does not grow with the screen's scaling.
int TestAppWindow::countHighlight(const QImage &image, const QRect &area)
{
    const qreal ratio = image.devicePixelRatio();
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(int(x * ratio), int(y * ratio));
            // An orange within limits that leave room for smoothing and shading: (255, 150, 40)
            // counts, while white fails on green and blue, and pure red on green.
            if (c.red() > 230 && c.green() > 120 && c.green() < 190 && c.blue() < 100)
                ++count;
        }
    }
    return count;
}

using KxRun = KxTestSupport::PosewrightRun;
using KxTestSupport::runPosewright;


// Each row starts the real program. The output must match exactly, while the error text only has
// to contain the last column.
void TestAppWindow::programRuns_data()
{
    QTest::addColumn<QStringList>("scripts");  // name=code
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("scripts in order") << QStringList{"a.js=print('first');", "b.js=print('second');"}
                                      << QStringList{"--quit"} << 0 << "first\nsecond\n" << "";
    QTest::newRow("failing script") << QStringList{"bad.js=print('before');\nnoSuchFunction();", "late.js=print('late');"}
                                    << QStringList{"--quit"} << 1 << "before\n" << "bad.js:2:";
    // The output stays empty although a script is given, so the figure is loaded before the
    // scripts run and its failure stops them.
    QTest::newRow("missing figure") << QStringList{"a.js=print('first');"}
                                    << QStringList{"--quit", "--figure", "/no/such/figure.json"} << 1 << "" << "figure.json";
    // Options that contradict each other exit with 2; a command that fails exits with 1.
    QTest::newRow("screenshot needs the window") << QStringList{} << QStringList{"--no-gui", "--screenshot", "x.png"}
                                                 << 2 << "" << "--screenshot";
}

void TestAppWindow::programRuns()
{
    QFETCH(QStringList, scripts);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The directory is deleted with this object, so it has to outlive the program's run below.
    QTemporaryDir dir;
    QStringList arguments = options;
    for (const QString &script : scripts) {
        // Splits at the first equals sign only, so the code may contain more of them:
        // "a.js=print('first');" gives the name a.js and the rest as code.
        const int eq = script.indexOf('=');
        arguments << QStringLiteral("--script") << writeScript(dir, script.left(eq), script.mid(eq + 1).toUtf8());
    }
    const KxRun r = runPosewright(arguments);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.err)));
    QCOMPARE(r.out, out);
    // An empty expected text is contained in whatever the program wrote, so the row that leaves it
    // empty puts no condition on the error output.
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
}

void TestAppWindow::programScreenshot()
{
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("out.png"));
    // There is no --quit here: after writing the picture the program has to end by itself.
    const KxRun r = runPosewright({QStringLiteral("--figure"), KxTestSupport::dataPath(QStringLiteral("demo-figure.json")),
                                   QStringLiteral("--screenshot"), shot});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QImage image(shot);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 400 && image.height() > 300);
    // The demo figure, selected at start-up, shows in its highlight colour.
    QVERIFY(countHighlight(image, image.rect()) > 300);
    const QString copy = KxTestSupport::binaryPath(QStringLiteral("screenshots/posewright-screenshot.png"));
    // QFile::copy() does not overwrite, so a copy from an earlier run would make it fail. A
    // missing file is no problem, as the result of remove() is not checked.
    QFile::remove(copy);
    QVERIFY(QFile::copy(shot, copy));

    // A picture that cannot be written must end the program with an error instead of leaving it
    // running.
    const KxRun bad = runPosewright({QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("no/such/dir/out.png"))});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY2(bad.err.contains(QStringLiteral("cannot write the screenshot")), qPrintable(bad.err));
}
// Each side is fitted on its own: it grows to what the panes want, but not past the screen, and
// never below its current size. In the first row the width grows from 1200 to 1344, while the
// height keeps its 760 because 640 is less.
void TestAppWindow::windowFitsItsPanes_data()
{
    QTest::addColumn<QSize>("current");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("fitted");
    QTest::newRow("panes want more") << QSize(1200, 760) << QSize(1344, 640) << QSize(1600, 1000) << QSize(1344, 760);
    QTest::newRow("panes content") << QSize(1200, 760) << QSize(1100, 600) << QSize(1600, 1000) << QSize(1200, 760);
    // The wanted width of 1500 is cut to the screen's 1366. The height is cut from 900 to 740,
    // which is below the current 760, so 760 stays.
    QTest::newRow("within the screen") << QSize(1200, 760) << QSize(1500, 900) << QSize(1366, 740) << QSize(1366, 760);
    // Here both cut values, 1024 and 700, are below the current size, so the window is left as it
    // is even though it is larger than the screen.
    QTest::newRow("small screen") << QSize(1200, 760) << QSize(1344, 800) << QSize(1024, 700) << QSize(1200, 760);
}

// A window at its minimum size gives each dock only its minimum width.
void TestAppWindow::windowFitsItsPanes()
{
    QFETCH(QSize, current);
    QFETCH(QSize, wanted);
    QFETCH(QSize, available);
    QFETCH(QSize, fitted);
    // A static function that works on the sizes alone, so no real screen is needed and the result
    // does not depend on the machine.
    QCOMPARE(KxAppWindow::fittedSize(current, wanted, available), fitted);
}


// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT classes here are declared in a source file and not in a header.
QTEST_MAIN(TestAppWindow)
#include "tst_appwindow.moc"
