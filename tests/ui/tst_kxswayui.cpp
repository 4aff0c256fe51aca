// The Sway pane in posewright's window: the canvas geometry and painting,
// the mouse on the canvas, the layer tabs, the pane following the scene,
// and scripts calling the pane.

#include "kxcontrolpoint.h"
#include "kxpointkey.h"
#include "kxswaylayer.h"
#include "kxswaylayergroup.h"
#include "kxswaylayerview.h"
#include "kxswaymanualclock.h"
#include "kxswaynodedata.h"
#include "kxswaypane.h"
#include "kxswayplugin.h"
#include "kxswaypose.h"
#include "kxtestfigure.h"

#include "kxaction.h"
#include "kxactionmgr.h"
#include "kxapplication.h"
#include "kxappwindow.h"
#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxpanemgr.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxscriptengine.h"
#include "kxskeleton.h"
#include "kxstyle.h"
#include "kxundostack.h"
#include "kxviewportmgr.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QRadioButton>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// An entry for the dot menu, so that there is a menu to dismiss. It goes by
// the object name of the real command.
class TestMenuEntry : public KxAction
{
    Q_OBJECT
public:
    TestMenuEntry() : KxAction(QStringLiteral("Delete Selected Pose"))
    {
        setObjectName(QStringLiteral("KxSwayDeletePoseAction"));
    }
    // Lets a test tell a dismissed menu from a chosen entry: after Escape it must still be 0.
    int runs = 0;
public Q_SLOTS:
    void executeAction() override { ++runs; }
};

// Drives one application window that lives through the whole run, while the scene and its figure
// are made anew before each test. Anything a test changes outside the scene therefore has to be
// put back by init() or by the next test that depends on it.
class TestKxSwayUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fitToDots();
    void zoomAboutPixel_data();
    void zoomAboutPixel();
    void gridAfterReset();
    void gridClampedAtTinyZoom();
    void repaintFromCachedBackground();

    void clickCreatesDotAndDragMovesIt();
    void clickOnDot_data();
    void clickOnDot();
    void dismissedDotMenuRestoresSelection();
    void previewPressWithOneDot();
    void previewDragPosesFigure();
    void wheelDuringDrag();
    void wheelTakesTheLargerDelta_data();
    void wheelTakesTheLargerDelta();
    void undoMovesControlPointToTrack();

    void uniqueLayerNames();
    void deleteEmptyDefaultLayer_data();
    void deleteEmptyDefaultLayer();
    void hideAndShowOrder();
    void boneSelectionShowsFigureGroup();
    void removingCurrentNode();
    void unadoptedViewGoesWithLayer();
    void scriptsReachLayersAndViews();
    void dockOpensWideEnoughForModeButtons();

private:
    // Looked up on each call and not stored, because the group changes with the figure that init()
    // makes and can be deleted by a test.
    KxSwayLayerGroup *figureGroup() const { return pane->getLayerGroupByNode(fig.figure); }
    KxSwayLayer *activeLayer() const { return pane->getActiveLayer(); }
    KxSwayLayerView *activeView() const { return pane->getActiveLayerView(); }
    // Adds a dot at x, y that holds the given blink value, and leaves the figure standing at that
    // value.
    KxSwayPose *dotWithBlink(int x, int y, float blink);
    // Sends a mouse move with buttons held down, as in a drag.
    static void move(QWidget *w, QPoint pos, Qt::MouseButtons held, Qt::KeyboardModifiers keys = {});
    static QStringList tabTexts(const QTabWidget *tabs);

    KxAppWindow *window = nullptr;
    KxSwayPane *pane = nullptr;
    TestMenuEntry *menuEntry = nullptr;
    // Replaced by init() before each test; the pointers in it belong to the current scene only.
    KxTestFigure fig;
};

// The order matters: the style is set before a widget exists, the plugin is added before the
// window creates the plugin objects, and the pane is looked up only after that. A failure here
// stops the whole run, so the tests can use window and pane without checking them.
void TestKxSwayUi::initTestCase()
{
    // The default style answers 0 for the dot and control-point sizes.
    QApplication::setStyle(new KxStyle);
    window = new KxAppWindow;
    QString error;
    QVERIFY2(kxPluginMgr->addPlugin(kxSwayPluginDefinition(), &error), qPrintable(error));
    window->createPluginObjects();
    menuEntry = new TestMenuEntry;
    QVERIFY(window->getActionMgr()->addAction(menuEntry));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    pane = qobject_cast<KxSwayPane *>(window->getPaneMgr()->findPane(QStringLiteral("KxSwayPane")));
    QVERIFY(pane);
    QVERIFY(window->getActionMgr()->findAction(QStringLiteral("KxSwayPaneAction")));
}

// Makes a new figure the primary selection, which gives it a layer group and makes that group the
// active one. The mode and the view are put back too, since the pane outlives the test before. The
// undo stack is not cleared here, so tests that count steps clear it or note the count first.
void TestKxSwayUi::init()
{
    kxScene->clear();
    fig = KxTestSupport::makeTestFigure();
    kxScene->addNode(fig.figure);
    kxScene->setPrimarySelection(fig.figure);
    pane->setMode(KxSwayPane::EditMode);
    QVERIFY(figureGroup());
    QCOMPARE(pane->getActiveLayerGroup(), figureGroup());
    QVERIFY(activeView());
    activeView()->resetView();
    // Lets layout and paint events left by the new selection run now and not in the middle of the
    // test.
    QApplication::processEvents();
}

// init() clears the scene only before a test, so the last test's figure is still in it at this
// point.
void TestKxSwayUi::cleanupTestCase()
{
    delete window;
    kxScene->clear();
}

KxSwayPose *TestKxSwayUi::dotWithBlink(int x, int y, float blink)
{
    // The value is set first because the new dot takes it from the figure as it stands; the other
    // way round the dot would hold the old value.
    fig.blink->setStaticValue(blink);
    return activeLayer()->addPose(x, y);
}

void TestKxSwayUi::move(QWidget *w, QPoint pos, Qt::MouseButtons held, Qt::KeyboardModifiers keys)
{
    // QTest::mouseMove() has no argument for held buttons, so the event is built by hand. A move
    // reports no button of its own, only the ones held. sendEvent() handles it before returning,
    // so callers can check the result at once.
    QMouseEvent event(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, held, keys);
    QApplication::sendEvent(w, &event);
}

QStringList TestKxSwayUi::tabTexts(const QTabWidget *tabs)
{
    // Only shown layers have a tab, so hidden ones are missing from the list; layerCount() counts
    // both.
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// --- geometry and painting --------------------------------------------------

void TestKxSwayUi::fitToDots()
{
    KxSwayLayerView *view = activeView();
    KxSwayPose *dot = activeLayer()->addPose(100, 100);
    view->resize(200, 100);
    activeLayer()->zoomToFit();
    // At this zoom the 100-pixel height shows 100 / 1.5625 = 64 canvas units and the width 128,
    // with the dot at (100, 100) landing on the middle pixel (100, 50).
    QCOMPARE(view->getZoom(), 1.5625f);
    int px = 0, py = 0;
    view->layerToWidget(dot->getX(), dot->getY(), px, py);
    QCOMPARE(QPoint(px, py), QPoint(100, 50));

    // Same as zoomToFit; centring alone keeps the zoom.
    view->resetView();
    activeLayer()->zoomOutToFit();
    QCOMPARE(view->getZoom(), 1.5625f);
    view->resetView();
    activeLayer()->centerView();
    QCOMPARE(view->getZoom(), 1.0f);
    view->layerToWidget(dot->getX(), dot->getY(), px, py);
    QCOMPARE(QPoint(px, py), QPoint(100, 50));
}

void TestKxSwayUi::zoomAboutPixel_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QPoint>("anchor");
    // False where setZoom() has to refuse the factor and keep the earlier one.
    QTest::addColumn<bool>("changes");
    QTest::newRow("in at the centre") << 2.0f << QPoint(100, 50) << true;
    QTest::newRow("out at a corner") << 0.25f << QPoint(0, 0) << true;
    QTest::newRow("odd factor off-centre") << 1.37f << QPoint(37, 91) << true;
    QTest::newRow("zero is ignored") << 0.0f << QPoint(10, 10) << false;
    QTest::newRow("negative is ignored") << -1.0f << QPoint(10, 10) << false;
}

// The canvas point under the anchor pixel has to stay under it whatever the zoom. It is read
// before and after the call and compared within 0.0001, since the float mapping there and back is
// not exact.
void TestKxSwayUi::zoomAboutPixel()
{
    QFETCH(float, zoom);
    QFETCH(QPoint, anchor);
    QFETCH(bool, changes);
    KxSwayLayerView *view = activeView();
    // An uneven offset and a zoom other than 1 make the anchor's mapping depend on both, so a
    // mistake in either one shows.
    view->setOffset(13.0f, -7.0f);
    view->setZoom(1.5f, 0, 0);
    float bx = 0, by = 0;
    view->widgetToLayer(anchor.x(), anchor.y(), bx, by);
    const float zoomBefore = view->getZoom();

    view->setZoom(zoom, anchor.x(), anchor.y());
    float ax = 0, ay = 0;
    view->widgetToLayer(anchor.x(), anchor.y(), ax, ay);
    QVERIFY(std::fabs(ax - bx) < 1e-4f);
    QVERIFY(std::fabs(ay - by) < 1e-4f);
    QCOMPARE(view->getZoom(), changes ? zoom : zoomBefore);
}

// After a reset the grid lines lie at rows and columns 0, 20, 40, ...; the
// frame covers row and column 0, so the test reads 20, 40 and what lies
// between.
void TestKxSwayUi::gridAfterReset()
{
    KxSwayLayerView *view = activeView();
    view->resize(200, 100);
    // Gives the reset a zoom and an offset to undo.
    view->setZoom(3.0f, 17, 17);
    view->resetView();
    const QImage image = view->grab().toImage();
    const QColor base = view->palette().color(view->backgroundRole());
    const QRgb grid = base.darker(130).rgb();
    const QRgb fill = base.lighter(120).rgb();
    for (int at : {20, 40, 60, 80}) {
        // Column 10 lies midway between the lines at 0 and 20, so a grid colour found there comes
        // from the horizontal line; the next check does the same for the vertical ones.
        QCOMPARE(image.pixel(10, at), grid);
        QCOMPARE(image.pixel(at, 10), grid);
    }
    for (int between : {10, 30, 50, 70}) {
        // Neither 15 nor the values 10, 30, 50 and 70 are multiples of 20, so these pixels miss
        // both sets of lines.
        QCOMPARE(image.pixel(15, between), fill);
        QCOMPARE(image.pixel(between, 15), fill);
    }
}

void TestKxSwayUi::gridClampedAtTinyZoom()
{
    KxSwayLayerView *view = activeView();
    view->resize(200, 100);
    view->setZoom(0.01f, 0, 0);
    const QImage image = view->grab().toImage();
    const QRgb grid = view->palette().color(view->backgroundRole()).darker(130).rgb();
    // Inside the frame every pixel lies on a line.
    for (int y = 2; y < 98; ++y)
        QCOMPARE(image.pixel(100, y), grid);
    for (int x = 2; x < 198; ++x)
        QCOMPARE(image.pixel(x, 50), grid);
}

// Dots and the control point drawn over the cached background look the same
// as over a freshly rebuilt one, for the whole canvas and for a part of it.
void TestKxSwayUi::repaintFromCachedBackground()
{
    KxSwayLayerView *view = activeView();
    view->resize(200, 100);
    activeLayer()->addPose(30, 40);
    activeLayer()->addPose(60, 40)->setDisabled(true);
    KxControlPoint *control = activeLayer()->getControlPoint();
    // The fields are written directly and do not go through the mouse, so the point stands at a
    // known place before the first picture is taken.
    control->x = 120.0f;
    control->y = 60.0f;
    const QImage edit = view->grab().toImage();
    // The first grab has built the background, so the Preview picture below is painted over the
    // cached one.
    QVERIFY(!view->isBackgroundDirty());

    pane->setMode(KxSwayPane::PreviewMode);
    const QImage preview = view->grab().toImage();
    // Zoom is 1 and the offset 0 here, so a dot's canvas position is also its pixel. The disabled
    // dot takes the colour of the Selected state.
    QCOMPARE(preview.pixel(30, 40), KxStyle::dotColor(QStyle::State_Active).rgb());
    QCOMPARE(preview.pixel(60, 40), KxStyle::dotColor(QStyle::State_Selected).rgb());
    // The cross-hair's centre, one pixel up and left of the point.
    QVERIFY(preview.pixel(119, 59) != edit.pixel(119, 59));

    // Forces a new background, and the picture drawn over it must match the cached one pixel for
    // pixel.
    view->refreshImage();
    QCOMPARE(view->grab().toImage(), preview);
    QVERIFY(!view->isBackgroundDirty());
    // Covers columns 20 to 129 and rows 30 to 64, which takes in both dots and the cross-hair's
    // centre. The partial repaint has to line up the cached background with its own corner.
    const QRect part(20, 30, 110, 35);
    QCOMPARE(view->grab(part).toImage(), preview.copy(part));
}

// --- mouse ------------------------------------------------------------------

void TestKxSwayUi::clickCreatesDotAndDragMovesIt()
{
    KxSwayLayerView *view = activeView();
    view->setZoom(2.0f, 0, 0);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(21, 21));
    QCOMPARE(activeLayer()->getNumPoses(), 1);
    KxSwayPose *dot = activeLayer()->getPose(0);
    QCOMPARE(activeLayer()->getSelectedPose(), dot);
    // Pixel 21 at zoom 2 is canvas position 10.5, yet a new dot is placed on the whole number
    // below it.
    QCOMPARE(dot->getX(), 10.0f);
    QCOMPARE(dot->getY(), 10.0f);

    move(view, QPoint(31, 25), Qt::LeftButton);
    // A drag keeps the fraction: 31 / 2 = 15.5 and 25 / 2 = 12.5. The dot goes to the pointer
    // itself; adding the pointer's travel of 5 and 2 units to (10, 10) would give (15, 12).
    QCOMPARE(dot->getX(), 15.5f);
    QCOMPARE(dot->getY(), 12.5f);
    QVERIFY(view->isBackgroundDirty());
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(31, 25));
    // The release ends the drag and adds no second dot.
    QCOMPARE(activeLayer()->getNumPoses(), 1);
}

void TestKxSwayUi::clickOnDot_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("keys");
    QTest::addColumn<float>("figureAfter");
    QTest::addColumn<float>("dotAfter");
    // The dot holds 0.7 and the figure stands at 0.2.
    QTest::newRow("click poses the figure") << Qt::KeyboardModifiers() << 0.7f << 0.7f;
    QTest::newRow("shift + click updates the dot") << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0.2f << 0.2f;
}

// A plain click copies the dot's pose to the figure, and shift turns the direction round. The rows
// check both values, so a copy in the wrong direction fails.
void TestKxSwayUi::clickOnDot()
{
    QFETCH(Qt::KeyboardModifiers, keys);
    QFETCH(float, figureAfter);
    QFETCH(float, dotAfter);
    KxSwayPose *dot = dotWithBlink(40, 40, 0.7f);
    KxSwayPose *other = dotWithBlink(100, 40, 0.0f);
    // A new dot becomes the selected one, so the click below has to change the selection.
    QCOMPARE(activeLayer()->getSelectedPose(), other);
    fig.blink->setStaticValue(0.2f);

    // Five pixels off the dot's centre in both directions still counts as a hit; a miss would add
    // a third dot, which the last check rules out.
    QTest::mouseClick(activeView(), Qt::LeftButton, keys, QPoint(45, 35));
    QCOMPARE(activeLayer()->getSelectedPose(), dot);
    QCOMPARE(fig.blink->getValue(), figureAfter);
    // The node list and the node data share their index, so the figure's place in one finds its
    // values in the other.
    const int figureSlot = dot->getNodeList().indexOf(fig.figure);
    QCOMPARE(float(dot->getNodeData(figureSlot)->getPropertyValue(fig.blink)), dotAfter);
    QCOMPARE(activeLayer()->getNumPoses(), 2);
}

// The right click selects the dot under it for the menu's commands. Dismissing the menu in Edit
// mode has to bring the earlier selection back, without running a command.
void TestKxSwayUi::dismissedDotMenuRestoresSelection()
{
    KxSwayPose *first = activeLayer()->addPose(40, 40);
    KxSwayPose *second = activeLayer()->addPose(100, 40);
    QCOMPARE(activeLayer()->getSelectedPose(), second);

    bool menuSeen = false;
    QStringList entries;
    QTimer poll;
    // The menu keeps control until it is closed, so mouseClick() does not return while it is open.
    // This timer still fires during that time, finds the popup, notes its entries and closes it
    // with Escape.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            menuSeen = true;
            for (QAction *action : menu->actions())
                entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    poll.start(10);
    QTest::mouseClick(activeView(), Qt::RightButton, {}, QPoint(40, 40));
    poll.stop();
    QVERIFY(menuSeen);
    // value(0) gives an empty string for an empty list, so a menu without entries fails the
    // comparison and does not crash.
    QCOMPARE(entries.value(0), QStringLiteral("Delete Selected Pose"));
    QCOMPARE(activeLayer()->getSelectedPose(), second);
    QCOMPARE(menuEntry->runs, 0);

    // In Preview the dot stays selected.
    pane->setMode(KxSwayPane::PreviewMode);
    menuSeen = false;
    poll.start(10);
    QTest::mouseClick(activeView(), Qt::RightButton, {}, QPoint(40, 40));
    poll.stop();
    QCOMPARE(activeLayer()->getSelectedPose(), first);
}

void TestKxSwayUi::previewPressWithOneDot()
{
    activeLayer()->addPose(40, 40);
    pane->setMode(KxSwayPane::PreviewMode);
    // The count is taken after the setup, so only steps added by the press and drag would show.
    const int steps = kxUndoStack->count();
    KxSwayLayerView *view = activeView();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(60, 60));
    // A single dot leaves nothing to blend, so the press starts neither the timer nor a drag of
    // the layer, and no undo step is added.
    QVERIFY(!activeLayer()->getPlayTimer()->isActive());
    QVERIFY(!activeLayer()->isDragging());

    // The control point can still be placed.
    move(view, QPoint(70, 80), Qt::LeftButton);
    QVERIFY(view->isControlPointDragged());
    QCOMPARE(activeLayer()->getControlPoint()->x, 70.0f);
    QCOMPARE(activeLayer()->getControlPoint()->y, 80.0f);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(70, 80));
    QVERIFY(!view->isControlPointDragged());
    QCOMPARE(kxUndoStack->count(), steps);
}

// The real drag timer and wall clock, through the event loop.
void TestKxSwayUi::previewDragPosesFigure()
{
    // The dots hold 0 and 1 and lie 100 units apart, so the blink value shows where between them
    // the control point stands.
    dotWithBlink(20, 20, 0.0f);
    dotWithBlink(120, 20, 1.0f);
    // The second dot left the figure at 1. Starting from 0.5 means that the 0 expected after the
    // press can only come from the drag.
    fig.blink->setStaticValue(0.5f);
    kxUndoStack->clear();
    pane->setMode(KxSwayPane::PreviewMode);
    KxSwayLayerView *view = activeView();
    KxViewportMgr *viewports = window->getViewportMgr();

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(activeLayer()->getPlayTimer()->isActive());
    QVERIFY(viewports->isManipulating());
    // The figure is posed by the timer and not by the mouse event, so the check is repeated while
    // events run until it holds or times out.
    QTRY_COMPARE(fig.blink->getValue(0), 0.0f);

    move(view, QPoint(120, 20), Qt::LeftButton);
    QTRY_VERIFY(std::fabs(fig.blink->getValue(0) - 1.0f) < 1e-5f);
    move(view, QPoint(70, 20), Qt::LeftButton);
    // Pixel 70 is 50 units from either dot, so both weigh the same: 0.5 * 0 + 0.5 * 1 = 0.5.
    QTRY_VERIFY(std::fabs(fig.blink->getValue(0) - 0.5f) < 1e-3f);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(70, 20));

    QVERIFY(!activeLayer()->getPlayTimer()->isActive());
    QVERIFY(!viewports->isManipulating());
    // Preview poses the figure without moving the scene time, and the whole drag is a single undo
    // step.
    QCOMPARE(kxScene->getTime(), KxTime(0));
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
}

void TestKxSwayUi::wheelDuringDrag()
{
    activeLayer()->addPose(20, 20);
    activeLayer()->addPose(120, 20);
    pane->setMode(KxSwayPane::PreviewMode);
    KxSwayLayerView *view = activeView();
    // With two dots a press anywhere on the canvas starts the drag; it need not hit one of them.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 20));
    QVERIFY(activeLayer()->isDragging());

    const QPoint at(50, 20);
    // The left button is reported as held, as it is in a real drag. The zoom must change without
    // ending the drag, which only the release does.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::LeftButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    QVERIFY(std::fabs(view->getZoom() - 0.8827f) < 1e-4f);
    QVERIFY(activeLayer()->isDragging());
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 20));
    QVERIFY(!activeLayer()->isDragging());
}

void TestKxSwayUi::wheelTakesTheLargerDelta_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<float>("zoom");
    // The two factors undo each other: 0.8827 * 1.1329 is 1.0000 when rounded.
    QTest::newRow("one notch away") << QPoint(0, 120) << 0.8827f;
    QTest::newRow("one notch toward") << QPoint(0, -120) << 1.1329f;
    QTest::newRow("sideways notch") << QPoint(120, 0) << 0.8827f;
    // The sideways part, -120, is larger in size than 30, so its sign decides and the zoom goes
    // up. In the next row 120 outweighs -30 and the zoom goes down.
    QTest::newRow("mostly sideways") << QPoint(-120, 30) << 1.1329f;
    QTest::newRow("mostly vertical") << QPoint(-30, 120) << 0.8827f;
}

void TestKxSwayUi::wheelTakesTheLargerDelta()
{
    QFETCH(QPoint, angle);
    QFETCH(float, zoom);
    KxSwayLayerView *view = activeView();
    const QPoint at(50, 20);
    // The pixel delta is left empty, so the zoom can follow only the angle.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(view, &wheel);
    QVERIFY2(std::fabs(view->getZoom() - zoom) < 1e-4f, qPrintable(QString::number(view->getZoom())));
}

// Undoing a Record drag brings the earlier track back; the control point
// stands on it at the scene time at once, and on the redone one after redo.
void TestKxSwayUi::undoMovesControlPointToTrack()
{
    dotWithBlink(20, 20, 0.0f);
    dotWithBlink(120, 20, 1.0f);
    kxUndoStack->clear();
    kxScene->setTime(0);
    pane->setMode(KxSwayPane::RecordMode);
    KxSwayLayer *layer = activeLayer();
    // Time moves only when the test advances this clock, so the number of recorded frames does not
    // depend on the speed of the machine.
    auto *clock = new KxSwayManualClock;
    layer->setClock(clock);
    KxSwayLayerView *view = activeView();
    KxControlPoint *control = layer->getControlPoint();
    // 34 ms a tick: one frame a tick at 30 frames a second.
    auto record = [&](const QVector<int> &xs, int y) {
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(xs.first(), y));
        for (int x : xs) {
            move(view, QPoint(x, y), Qt::LeftButton);
            clock->advance(34);
            layer->timerUpdate();
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(xs.last(), y));
    };
    record({20, 40, 60, 80}, 20);
    const KxTime end = kxScene->getTime();
    QVERIFY(end > 0);
    const QPointF first(control->keyAt(end)->x, control->keyAt(end)->y);
    // Both drags start at time 0 and last four ticks, so the second records over the first and
    // ends at the same time.
    kxScene->setTime(0);
    record({120, 110, 100, 90}, 30);
    QCOMPARE(kxScene->getTime(), end);
    QCOMPARE(kxUndoStack->count(), 2);
    const QPointF second(control->keyAt(end)->x, control->keyAt(end)->y);
    // The drags end at (80, 20) and (90, 30), about 14 units apart, so the two tracks can be told
    // apart clearly at the end time.
    QVERIFY(QLineF(first, second).length() > 5.0);
    QCOMPARE(QPointF(control->x, control->y), second);

    kxUndoStack->undo();
    // Each drag is one step, so a single undo takes back the whole second recording.
    QCOMPARE(kxUndoStack->index(), 1);
    QCOMPARE(QPointF(control->x, control->y), first);
    kxUndoStack->redo();
    QCOMPARE(QPointF(control->x, control->y), second);
    // Following the track added no step: the redo history stayed.
    QCOMPARE(kxUndoStack->count(), 2);
    kxUndoStack->undo();
    QVERIFY(kxUndoStack->canRedo());
}

// --- layer tabs and the pane --------------------------------------------------

void TestKxSwayUi::uniqueLayerNames()
{
    KxSwayLayerGroup *group = figureGroup();
    QCOMPARE(group->layerAt(0)->getTitle(), QStringLiteral("Layer 1"));
    group->addLayer(QStringLiteral("Layer 3"));
    // The lowest free number is used, not the one after the highest: with 1 and 3 taken the answer
    // is 2, and with 1, 2 and 3 taken it is 4.
    QCOMPARE(group->uniqueLayerName(), QStringLiteral("Layer 2"));
    // The group gives a layer without a title the next free name, while the pane's own addLayer()
    // below refuses an empty title.
    group->addLayer(QString());
    QCOMPARE(group->layerAt(2)->getTitle(), QStringLiteral("Layer 2"));
    QCOMPARE(group->uniqueLayerName(), QStringLiteral("Layer 4"));

    // A hidden layer still holds its title.
    group->hideLayer(QStringLiteral("Layer 2"));
    QCOMPARE(group->uniqueLayerName(), QStringLiteral("Layer 4"));
    QVERIFY(!pane->addLayer(fig.figure, QString()));
    // Layers belong to figures, so a bone is turned down even with a good title.
    QVERIFY(!pane->addLayer(fig.hip, QStringLiteral("Bone layer")));
    QCOMPARE(group->layerCount(), 3);
}

void TestKxSwayUi::deleteEmptyDefaultLayer_data()
{
    // Picks the step that alters the group before the call: 0 none, 1 adds a dot, 2 adds a second
    // layer, 3 renames the layer.
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("layersAfter");
    QTest::newRow("only an empty Layer 1") << 0 << 0;
    QTest::newRow("Layer 1 with a dot") << 1 << 1;
    QTest::newRow("a second tab") << 2 << 2;
    QTest::newRow("another title") << 3 << 1;
}

// The layer goes only if it is the group's single layer, has no dots and is still titled exactly
// "Layer 1". The trailing space in the rename is enough to keep it.
void TestKxSwayUi::deleteEmptyDefaultLayer()
{
    QFETCH(int, change);
    QFETCH(int, layersAfter);
    KxSwayLayerGroup *group = figureGroup();
    if (change == 1)
        group->layerAt(0)->addPose(10, 10);
    else if (change == 2)
        group->addLayer(QStringLiteral("Arms"));
    else if (change == 3)
        group->renameActiveLayer(QStringLiteral("Layer 1 "));
    pane->deleteEmptyDefaultLayer(fig.figure);
    QCOMPARE(group->layerCount(), layersAfter);
    // No layer is hidden in these cases, so tabs and layers must agree; a difference would mean
    // that one was removed without the other.
    QCOMPARE(group->count(), layersAfter);
}

void TestKxSwayUi::hideAndShowOrder()
{
    KxSwayLayerGroup *group = figureGroup();
    group->addLayer(QStringLiteral("Layer 2"));
    group->addLayer(QStringLiteral("Layer 2"));
    group->addLayer(QStringLiteral("Layer 3"));
    // The first of two layers with the same title; the pointer tells them apart where the tab text
    // cannot.
    KxSwayLayer *firstTwo = group->layerAt(1);
    const QStringList all = {"Layer 1", "Layer 2", "Layer 2", "Layer 3"};

    pane->showLayer(QStringLiteral("Layer 1"));
    // Showing a layer that already has a tab moves that tab to the end.
    QCOMPARE(tabTexts(group), QStringList({"Layer 2", "Layer 2", "Layer 3", "Layer 1"}));
    // Only the first layer of a title is hidden.
    pane->hideLayer(QStringLiteral("Layer 2"));
    QCOMPARE(group->indexOf(firstTwo->getView()), -1);
    QCOMPARE(tabTexts(group), QStringList({"Layer 2", "Layer 3", "Layer 1"}));
    // Hiding takes away the tab and keeps the layer.
    QCOMPARE(group->layerCount(), 4);
    pane->hideAllLayers(false);
    // Showing all puts the tabs back in the order the layers were added, which also undoes the
    // move of Layer 1 to the end.
    QCOMPARE(tabTexts(group), all);
    pane->hideAllLayers(true);
    QCOMPARE(group->count(), 0);
    pane->hideAllLayers(false, fig.figure);
    QCOMPARE(tabTexts(group), all);

    // Hidden layers survive deleting all.
    pane->hideLayer(QStringLiteral("Layer 1"));
    pane->deleteAllLayers(fig.figure);
    // Three shown layers are deleted and the hidden one is kept, so there is a layer but no tab
    // until it is shown again.
    QCOMPARE(group->count(), 0);
    QCOMPARE(group->layerCount(), 1);
    QCOMPARE(group->layerAt(0)->getTitle(), QStringLiteral("Layer 1"));
    pane->showLayer(QStringLiteral("Layer 1"));
    QCOMPARE(tabTexts(group), QStringList({"Layer 1"}));
}

// The pane follows the primary selection. A bone leads to the group of its figure, and an empty
// selection leaves the last group in place.
void TestKxSwayUi::boneSelectionShowsFigureGroup()
{
    KxTestFigure other = KxTestSupport::makeTestFigure(QStringLiteral("Other"));
    kxScene->addNode(other.figure);
    // A second node does not change the current one.
    QCOMPARE(pane->getCurrentNode(), static_cast<KxNode *>(fig.figure));
    kxScene->setPrimarySelection(other.figure);
    QCOMPARE(pane->getActiveLayerGroup(), pane->getLayerGroupByNode(other.figure));

    kxScene->setPrimarySelection(fig.chest);
    QCOMPARE(pane->getActiveLayerGroup(), figureGroup());
    // The bone has no group of its own; only the pane's following of the selection goes from bone
    // to figure.
    QVERIFY(!pane->getLayerGroupByNode(fig.chest));
    kxScene->setPrimarySelection(nullptr);
    QCOMPARE(pane->getActiveLayerGroup(), figureGroup());

    // Slots that take the primary selection as it is find no group for a bone.
    kxScene->setPrimarySelection(fig.chest);
    pane->hideLayer(QStringLiteral("Layer 1"));
    QCOMPARE(figureGroup()->count(), 1);
}

void TestKxSwayUi::removingCurrentNode()
{
    // These pointers turn null when their object is deleted. No events run between the removal and
    // the checks, so the deletion has to happen at once.
    QPointer<KxSwayLayer> layer = activeLayer();
    QPointer<KxSwayLayerView> view = activeView();
    QPointer<KxSwayLayerGroup> group = figureGroup();
    layer->addPose(10, 10);
    kxScene->removeNode(fig.figure);
    QVERIFY(!pane->getCurrentNode());
    // With no current node the pane falls back to the group kept under the null node.
    QCOMPARE(pane->getActiveLayerGroup(), pane->getLayerGroupByNode(nullptr));
    QVERIFY(group.isNull());
    QVERIFY(layer.isNull());
    QVERIFY(view.isNull());
    // The default group's layer has no node: its canvas ignores the mouse.
    QVERIFY(pane->getActiveLayer());
    QTest::mouseClick(pane->getActiveLayerView(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(pane->getActiveLayer()->getNumPoses(), 0);
}

void TestKxSwayUi::unadoptedViewGoesWithLayer()
{
    // As a scene load makes it: through the factory, finding the pane.
    auto *layer = new KxSwayLayer;
    QCOMPARE(layer->getPane(), pane);
    QPointer<KxSwayLayerView> view = layer->getView();
    QVERIFY(view);
    // A view without a parent has no other owner, so the layer must delete it. Once a tab widget
    // takes the view in, that changes, as the second half shows.
    QVERIFY(!view->parent());
    delete layer;
    QVERIFY(view.isNull());

    // An adopted view belongs to the group.
    layer = new KxSwayLayer;
    view = layer->getView();
    figureGroup()->addLayerTab(layer);
    QCOMPARE(figureGroup()->currentWidget(), view.data());
    // The layer pointer is not used after this call.
    figureGroup()->removeLayer(layer);
    QVERIFY(view && !view->isVisible());  // its handler may be running
    // The view is deleted later, by a posted event. The test does not return to an event loop
    // here, so the event is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(view.isNull());
    QCOMPARE(figureGroup()->layerCount(), 1);
}

void TestKxSwayUi::scriptsReachLayersAndViews()
{
    QScriptEngine *engine = window->scriptEngine();
    // The value of the last expression, the array, is what evaluate() returns. With the only tab
    // hidden the pane has no active view, which the script must see as null; after showing it, the
    // view's slot and the properties have to be reachable.
    QScriptValue result = engine->evaluate(QStringLiteral(
        "var pane = MainWindow.getPaneMgr().findPane(\"KxSwayPane\");"
        "pane.hideLayer(\"Layer 1\");"
        "var hidden = pane.getActiveLayerView() == null;"
        "pane.showLayer(\"Layer 1\");"
        "var view = pane.getActiveLayerView();"
        "view.refreshImage();"
        "[hidden, view.objectName, pane.getActiveLayerGroup().count]"));
    // After an exception the result holds the error, so its text becomes the failure message.
    QVERIFY2(!engine->hasUncaughtException(), qPrintable(result.toString()));
    QCOMPARE(result.property(0).toBool(), true);
    QCOMPARE(result.property(1).toString(), QStringLiteral("SwayLayerView"));
    QCOMPARE(result.property(2).toInt32(), 1);
    QCOMPARE(figureGroup()->count(), 1);
}

// The pane keeps its small minimum width, but a dock that shows it first
// opens wide enough for the mode buttons' labels, also with a larger font.
void TestKxSwayUi::dockOpensWideEnoughForModeButtons()
{
    QMainWindow host;
    host.resize(1200, 800);
    host.setCentralWidget(new QWidget);
    auto *dock = new QDockWidget(QStringLiteral("Sway"), &host);
    // The larger font is set on the dock before the pane is put in, and the pane inherits it as a
    // child. The labels then need more room than with the default font.
    QFont font = dock->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    dock->setFont(font);
    // A second pane beside the one in the window. The dock owns it and the host owns the dock, so
    // both go when host leaves scope.
    auto *swayPane = new KxSwayPane;
    dock->setWidget(swayPane);
    host.addDockWidget(Qt::RightDockWidgetArea, dock);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // The small minimum has to stay, so the extra width must come from the size the pane asks for
    // when the dock opens.
    QCOMPARE(swayPane->minimumWidth(), 235);
    const char *const buttons[] = {"SwayEditModeButton", "SwayPreviewModeButton", "SwayRecordModeButton"};
    for (const char *name : buttons) {
        auto *button = swayPane->findChild<QRadioButton *>(QLatin1String(name));
        QVERIFY2(button, name);
        // A button narrower than its size hint would cut off its label.
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 of %3 pixels").arg(QLatin1String(name)).arg(button->width())
                                .arg(button->sizeHint().width())));
    }
}

QTEST_MAIN(TestKxSwayUi)
#include "tst_kxswayui.moc"
