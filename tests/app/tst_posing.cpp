// Posing the figure in posewright's window: the Parameters pane, the Rotate
// tool, Restore Figure and the timeline's key marks.

#include "kxactionmgr.h"
#include "kxappwindow.h"
#include "kxbone.h"
#include "kxfigureloader.h"
#include "kxfloatproperty.h"
#include "kxkeymarks.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxpanemgr.h"
#include "kxparameterspane.h"
#include "kxpropertyslider.h"
#include "kxrestorefigureaction.h"
#include "kxrotatetool.h"
#include "kxscenepanel.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxtestfigure.h"
#include "kxtestsupport.h"
#include "kxtimeline.h"
#include "kxundostack.h"
#include "kxundostackhold.h"
#include "kxviewport.h"

#include <QDockWidget>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <functional>
#include <set>

namespace {
// Frame length in KxTime units, so 5 * Frame is 800. The script text in
// keyMarksAfterScriptedRecording writes the same 160 as a literal, and both must change together.
const KxTime Frame = 160;

// Keeps the order of the sliders, so a comparison against a list of labels checks their order as
// well as which ones are there.
QStringList labelsOf(const QList<KxPropertySlider *> &sliders)
{
    QStringList labels;
    for (KxPropertySlider *slider : sliders)
        labels << slider->getLabel();
    return labels;
}

// Takes the root of the difference's dot product with itself, so (0,0) and (3,4) are 5 pixels
// apart.
double screenDistance(const QPointF &a, const QPointF &b)
{
    const QPointF d = a - b;
    return std::sqrt(QPointF::dotProduct(d, d));
}

// Reads through all three rotate controls without a null check, so the bone must still have them.
// rotateWithDeletedControlDoesNothing reads X and Z one by one for that reason.
QVector<float> rotationOf(const KxNode *node)
{
    return {node->getXRotControl()->getValue(), node->getYRotControl()->getValue(),
            node->getZRotControl()->getValue()};
}

}

// Drives a real application window with mouse and key events and checks the result in the scene,
// the undo stack and the widgets. Each test gets its own window, but kxScene and kxUndoStack are
// shared by all of them, so cleanup() has to put both back. Most tests load the demo figure, set
// up a pose, clear the undo stack and only then act, so that the step counts cover the action
// alone.
class TestPosing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void paneGroupsTheSelectionsControls();
    void sliderDragIsOneStep_data();
    void sliderDragIsOneStep();
    void typedValueIsOneStep();
    void paneFollowsTimeUndoAndOtherChanges();
    void rotateDragTurnsBoneTowardMouse_data();
    void rotateDragTurnsBoneTowardMouse();
    void rotateToolMovesFigure();
    void movedFigureStaysUnderTheMouse_data();
    void movedFigureStaysUnderTheMouse();
    void rotateWithDeletedControlDoesNothing();
    void toolKeys();
    void restoreFigure();
    void keyMarksAfterScriptedRecording();
    void deepChainInSceneTree();
    void keyMarksFollowEveryKeyChange();
    void keyMarksFollowRerecordingWithoutGathering();

private:
    KxSkeleton *loadDemo();
    KxParametersPane *pane() const;
    void showWindow();

    KxAppWindow *m_window = nullptr;
};

// Qt Test runs this before each test function, and again for each row of a test with data, so no
// row sees the window of another.
void TestPosing::init()
{
    m_window = new KxAppWindow;
}

// Also runs when a check has ended a test early, so the resets belong here and not at the end of
// the tests. The scene and undo stack are not owned by the window and would carry over. The time
// matters too: paneFollowsTimeUndoAndOtherChanges expects the value at time 0 right after its
// setup.
void TestPosing::cleanup()
{
    kxUndoStack->setClean();
    kxScene->clear();
    kxScene->setTime(0);
    delete m_window;
    m_window = nullptr;
}

// Relies on loading to leave the new figure as the primary selection, which is also how later
// checks find it selected. Gives null when loading fails or the selection is no skeleton, so
// callers verify the result before using it.
KxSkeleton *TestPosing::loadDemo()
{
    QString error;
    if (!m_window->loadFigure(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return qobject_cast<KxSkeleton *>(kxScene->getPrimarySelection());
}

// Looks the pane up by its class name in the current window's pane manager, so the pointer is good
// only until cleanup() deletes that window.
KxParametersPane *TestPosing::pane() const
{
    return qobject_cast<KxParametersPane *>(m_window->getPaneMgr()->findPane(QStringLiteral("KxParametersPane")));
}

// Tests that send mouse or key input or compare pixels call this first: keyboard focus needs an
// active window, and joints project to useful pixels only once the viewport has its real size.
void TestPosing::showWindow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Framing follows showing because it depends on the laid-out viewport. Processing events
    // afterwards delivers the paints and updates this has queued.
    m_window->viewport()->frameScene();
    QCoreApplication::processEvents();
}

// Runs without showing the window: the pane rebuilds its sliders as soon as the selection changes,
// so the checks need no event loop.
void TestPosing::paneGroupsTheSelectionsControls()
{
    KxTestFigure f = KxTestSupport::makeTestFigure();
    kxScene->addNode(f.figure);
    KxParametersPane *parameters = pane();
    QVERIFY(parameters);
    QCOMPARE(parameters->getLabel(), QStringLiteral("Parameters"));
    QVERIFY(m_window->getPaneDock(parameters));
    QCOMPARE(m_window->dockWidgetArea(m_window->getPaneDock(parameters)), Qt::LeftDockWidgetArea);
    QVERIFY(m_window->getActionMgr()->findAction(QStringLiteral("KxParametersPaneAction")));
    // Adding the figure to the scene does not select it, so the pane has nothing to list yet.
    QVERIFY(parameters->sliders().isEmpty());

    kxScene->setPrimarySelection(f.figure);
    const QStringList transforms{"X Translate", "Y Translate", "Z Translate", "X Rotate", "Y Rotate",
                                 "Z Rotate",    "X Scale",     "Y Scale",     "Z Scale",  "Scale"};
    // Hidden morphs and properties stay out; a property that cannot be
    // animated is still a property to set.
    const QStringList figureLabels = transforms + QStringList{"Smile", "Blink", "Eye Scale", "Locked", "Brow"};
    QCOMPARE(labelsOf(parameters->sliders()), figureLabels);
    // The slider works on the morph's own value channel, not on a property of the pane, so edits
    // made through it reach the figure directly.
    QCOMPARE(parameters->findSlider(QStringLiteral("Smile"))->property(), f.smile->getValueChannel());
    // Child widgets come back in the order of the parent's child list, so the comparison pins the
    // order of the groups too.
    QStringList groups;
    for (QGroupBox *box : parameters->findChildren<QGroupBox *>())
        groups << box->title();
    QCOMPARE(groups, (QStringList{"Transforms", "Morphs", "Properties"}));

    kxScene->setPrimarySelection(f.chest);
    QCOMPARE(labelsOf(parameters->sliders()), transforms + QStringList{"Curl"});
    QCOMPARE(parameters->getNode(), f.chest);
    // The selected chest leaves the scene along with its figure. The pane must let go of its node
    // and sliders at once, or it would keep pointers to a figure that is no longer there.
    kxScene->removeNode(f.figure);
    QCOMPARE(parameters->getNode(), nullptr);
    QVERIFY(parameters->sliders().isEmpty());
}

// The two rows take different paths: a static property just changes its value and has 0 keys
// throughout, while an animated one gains a key at the scene time and goes from 1 key to 2.
void TestPosing::sliderDragIsOneStep_data()
{
    QTest::addColumn<bool>("animated");
    QTest::newRow("static") << false;
    QTest::newRow("animated") << true;
}

// Drags the slider handle with real mouse events and checks that the whole gesture, press to
// release, becomes one undo step named after the property.
void TestPosing::sliderDragIsOneStep()
{
    QFETCH(bool, animated);
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    KxBone *forearm = figure->findBone(QStringLiteral("lForearm"));
    KxFloatProperty *bend = forearm->getZRotControl();
    // The key lies at time 0 while the drag happens at frame 5, so the drag has to add a second
    // key and cannot simply overwrite this one.
    if (animated)
        bend->setValue(10.0f, 0);
    kxScene->setTime(5 * Frame);
    kxScene->setPrimarySelection(forearm);
    kxUndoStack->clear();
    showWindow();

    KxPropertySlider *slider = pane()->findSlider(QStringLiteral("Z Rotate"));
    QVERIFY(slider);
    QCOMPARE(slider->property(), bend);
    auto *groove = slider->findChild<QSlider *>();
    QVERIFY(groove && groove->isVisible());
    // The style places the handle's left edge within the groove's width less one handle. Adding
    // half a handle in at() gives the handle's middle, so the press takes hold of the handle;
    // beside it, a slider would page or jump instead.
    const int handle = groove->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, groove);
    const int span = groove->width() - handle;
    auto at = [&](int position) {
        return QPoint(handle / 2 + QStyle::sliderPositionFromValue(groove->minimum(), groove->maximum(), position, span),
                      groove->height() / 2);
    };
    const int start = groove->value();
    QTest::mousePress(groove, Qt::LeftButton, Qt::NoModifier, at(start));
    QVERIFY(groove->isSliderDown());
    for (int step = 1; step <= 4; ++step) {
        // A move event names no button as its cause and reports the held one separately, so the
        // left button goes in the second button argument.
        QMouseEvent move(QEvent::MouseMove, at(start + step * 50), groove->mapToGlobal(at(start + step * 50)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(groove, &move);
    }
    QVERIFY(kxUndoStack->isHolding());  // the drag is still one open step
    // Released where the last move ended, at start + 4 * 50, so the release itself adds no further
    // change.
    QTest::mouseRelease(groove, Qt::LeftButton, Qt::NoModifier, at(start + 200));

    const float bent = bend->getValue();
    // 200 of 1000 steps over 360 degrees is 72, so the result should be near 72 from a start of 0,
    // or 82 from 10. The low bound leaves room for the rounding between pixels and slider steps.
    QVERIFY2(bent > 30.0f, qPrintable(QString::number(bent)));  // 200 of 1000 steps over 360 degrees
    QCOMPARE(slider->getValue(), bent);
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Z Rotate"));
    // findKey() gives an index, negative when no key lies at that time, so the comparison holds in
    // both rows: a key for the animated property and none for the static one.
    QCOMPARE(bend->findKey(5 * Frame) >= 0, animated);
    QCOMPARE(bend->getNumKeys(), animated ? 2 : 0);
    if (animated)
        QCOMPARE(bend->getValue(0), 10.0f);  // the other key is untouched

    kxUndoStack->undo();
    // With only the key at time 0 left, the animated property holds that key's 10 at frame 5 as
    // well.
    QCOMPARE(bend->getValue(), animated ? 10.0f : 0.0f);
    QCOMPARE(bend->getNumKeys(), animated ? 1 : 0);
    // The pane reads changes made outside its sliders with a later paint, so this waits, while the
    // check straight after the drag did not have to.
    QTRY_COMPARE(slider->getValue(), bend->getValue());
}

void TestPosing::typedValueIsOneStep()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    KxBone *shin = figure->findBone(QStringLiteral("lShin"));
    kxScene->setPrimarySelection(shin);
    kxUndoStack->clear();
    showWindow();
    KxPropertySlider *slider = pane()->findSlider(QStringLiteral("X Rotate"));
    QVERIFY(slider);
    auto *field = slider->findChild<QLineEdit *>();
    QVERIFY(field && !field->isReadOnly());
    // Selecting the whole text makes the typed characters replace the old value instead of being
    // inserted into it. 72.5 has an exact float form, so the checks can compare it directly.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("72.5"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(shin->getXRotControl()->getValue(), 72.5f);
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("X Rotate"));

    // Something unreadable changes nothing and shows the value again.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("bend"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(shin->getXRotControl()->getValue(), 72.5f);
    // Return on unreadable text puts the property's value back in the field, and the count below
    // shows that it leaves no empty step on the undo stack.
    QCOMPARE(field->text(), QStringLiteral("72.5"));
    QCOMPARE(kxUndoStack->count(), 1);
}

void TestPosing::paneFollowsTimeUndoAndOtherChanges()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    KxBone *head = figure->findBone(QStringLiteral("head"));
    // Keys of 0 at frame 0 and 40 at frame 10 give 20 halfway at frame 5, a value that no key
    // holds, so the slider can show it only by evaluating the property at the scene time.
    KxFloatProperty *turn = head->getYRotControl();
    turn->setValue(0.0f, 0);
    turn->setValue(40.0f, 10 * Frame);
    kxScene->setPrimarySelection(head);
    showWindow();
    KxPropertySlider *slider = pane()->findSlider(QStringLiteral("Y Rotate"));
    QVERIFY(slider);
    QCOMPARE(slider->getValue(), 0.0f);

    // Through the real event loop: the values are read with the next paint.
    kxScene->setTime(5 * Frame);
    QTRY_COMPARE(slider->getValue(), 20.0f);
    turn->setValue(30.0f);  // a change from elsewhere, as a Sway drag makes
    QTRY_COMPARE(slider->getValue(), 30.0f);
    // Undo takes away the 30 set at frame 5, and the value there is again the 20 that lies between
    // the two keys.
    kxUndoStack->undo();
    QTRY_COMPARE(slider->getValue(), 20.0f);

    // Many changes between two paints are read once, at the last value.
    for (int i = 1; i <= 50; ++i)
        turn->setValue(float(i));
    // No event has been processed since the loop, so the slider must still show the old 20. This
    // fails if the pane starts to read on each change instead of once per paint.
    QCOMPARE(slider->getValue(), 20.0f);
    QTRY_COMPARE(slider->getValue(), 50.0f);

    // refresh() reads at once.
    turn->setValue(12.0f);
    // Nothing runs the event loop between the change and the check, so the 12 can only come from
    // this call.
    pane()->refresh();
    QCOMPARE(slider->getValue(), 12.0f);
}

// Each row has a different rotation order, since the same turn splits into different X, Y and Z
// angles in each. The test first checks that the demo bone really has the order named in the row.
void TestPosing::rotateDragTurnsBoneTowardMouse_data()
{
    QTest::addColumn<QString>("boneName");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("animated");
    QTest::newRow("forearm XZY") << "lForearm" << int(KxRotationOrder::XZY) << false;
    QTest::newRow("thigh ZXY, animated") << "lThigh" << int(KxRotationOrder::ZXY) << true;
    QTest::newRow("chest YZX") << "chest" << int(KxRotationOrder::YZX) << false;
}

// Projects the bone's joint and tip to pixels, drags the bone to a point 45 degrees off, then
// projects the tip again and expects it under the mouse.
void TestPosing::rotateDragTurnsBoneTowardMouse()
{
    QFETCH(QString, boneName);
    QFETCH(int, order);
    QFETCH(bool, animated);
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    KxBone *bone = figure->findBone(boneName);
    QVERIFY(bone);
    QCOMPARE(int(bone->getRotationOrder()), order);
    // Start from a pose, the parent's too, so that every angle takes part.
    bone->getParentNode()->getYRotControl()->setValue(25.0f);
    bone->getParentNode()->getZRotControl()->setValue(-15.0f);
    bone->getXRotControl()->setValue(12.0f);
    bone->getYRotControl()->setValue(-20.0f);
    bone->getZRotControl()->setValue(8.0f);
    // Only X is animated here; Y and Z stay static. The drag at frame 3 therefore has to add a key
    // to X, and undo has to leave just this one.
    if (animated)
        bone->getXRotControl()->setValue(12.0f, 0);
    kxScene->setTime(3 * Frame);
    kxScene->setPrimarySelection(bone);
    kxUndoStack->clear();
    showWindow();
    KxViewport *view = m_window->viewport();
    view->setTool(KxViewport::RotateTool);

    const QVector<float> before = rotationOf(bone);
    KxVec3 tip;
    QVERIFY(KxRotateTool::tipPosition(bone, &tip));
    QPointF joint, tipPixel;
    QVERIFY(view->jointPosition(bone, &joint));
    QVERIFY(view->camera().project(tip, view->size(), &tipPixel));
    const QPointF along = tipPixel - joint;
    // Grabs the bone 60% of the way from joint to tip, on its body and away from the joints at its
    // ends.
    const QPoint grab = (joint + along * 0.6).toPoint();
    // Off to one side of the bone, at its length from the joint.
    const QPointF side(-along.y(), along.x());
    // The sum of two perpendicular vectors of equal length is longer by the root of 2, which the
    // factor takes out again. With the tip 100 pixels to the right of the joint, the target lies
    // about 71 right and 71 down, still 100 from the joint.
    const QPoint target = (joint + (along + side) * (1.0 / std::sqrt(2.0))).toPoint();
    const double startDistance = screenDistance(tipPixel, target);
    // One move: the tool aims the tip from where it is, not step by step.
    KxTestSupport::drag(view, {grab, target});

    QVERIFY(rotationOf(bone) != before);
    QVERIFY(KxRotateTool::tipPosition(bone, &tip));
    QVERIFY(view->camera().project(tip, view->size(), &tipPixel));
    const double endDistance = screenDistance(tipPixel, target);
    // The start distance guards against passing without any turn: at 45 degrees it is about 0.77
    // of the bone's length on screen, so the bone must span some 26 pixels. The 2 pixels at the
    // end allow for rounding the target to whole pixels.
    QVERIFY2(startDistance > 20.0 && endDistance < 2.0,
             qPrintable(QStringLiteral("%1 -> %2").arg(startDistance).arg(endDistance)));
    // The joint stays where it was.
    QPointF jointAfter;
    // Turning a bone must not shift it, so its own joint may move by less than half a pixel.
    QVERIFY(view->jointPosition(bone, &jointAfter));
    QVERIFY(screenDistance(joint, jointAfter) < 0.5);
    QCOMPARE(kxScene->getPrimarySelection(), bone);
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Rotate %1").arg(bone->getLabel()));
    if (animated)
        QVERIFY(bone->getXRotControl()->findKey(3 * Frame) >= 0);

    kxUndoStack->undo();
    QCOMPARE(rotationOf(bone), before);
    if (animated)
        QCOMPARE(bone->getXRotControl()->getNumKeys(), 1);
}

// The figure itself is selected after loading, so the Rotate tool moves it instead of turning a
// bone. The grab is at the figure's own joint, its point on the floor.
void TestPosing::rotateToolMovesFigure()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    showWindow();
    KxViewport *view = m_window->viewport();
    view->setTool(KxViewport::RotateTool);
    kxUndoStack->clear();
    QPointF mark;
    QVERIFY(view->jointPosition(figure, &mark));
    const KxVec3 start = figure->getWorldTransform().translation();
    const QPoint from = mark.toPoint();
    // The drag passes through a halfway point, so the final position must depend on where the
    // mouse is and must not add up errors from move to move.
    KxTestSupport::drag(view, {from, from + QPoint(40, 10), from + QPoint(80, 20)});

    const KxVec3 moved = figure->getWorldTransform().translation();
    QVERIFY((moved - start).length() > 0.05f);
    QCOMPARE(moved.y(), start.y());  // over the floor, not off it
    // The floor point that was grabbed is under the mouse again.
    QPointF markAfter;
    QVERIFY(view->jointPosition(figure, &markAfter));
    QVERIFY2(screenDistance(markAfter, QPointF(from + QPoint(80, 20))) < 2.0,
             qPrintable(QStringLiteral("%1,%2").arg(markAfter.x()).arg(markAfter.y())));
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Move %1").arg(figure->getLabel()));
    kxUndoStack->undo();
    QVERIFY(figure->getWorldTransform().translation() == start);

    // A click (no drag) with the Rotate tool still selects.
    KxBone *hand = figure->findBone(QStringLiteral("lHand"));
    QPointF handAt;
    QVERIFY(view->jointPosition(hand, &handAt));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, handAt.toPoint());
    QCOMPARE(kxScene->getPrimarySelection(), hand);
    // The undone move may still be there to redo, so the test looks at the index and not the
    // count. It stays at 0 only if the click pushed no step.
    QCOMPARE(kxUndoStack->index(), 0);
}

// The offsets are in screen pixels and go left, right and down, from parts at different heights
// above the floor.
void TestPosing::movedFigureStaysUnderTheMouse_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QPoint>("by");
    QTest::newRow("head, sideways") << "head" << QPoint(60, 0);
    QTest::newRow("chest, across") << "chest" << QPoint(-50, 10);
    QTest::newRow("hand") << "lHand" << QPoint(50, 20);
    QTest::newRow("shin") << "lShin" << QPoint(-30, 25);
}

// Grabbing any part of the selected figure moves the figure so that this
// part stays under the mouse, not the floor behind it.
void TestPosing::movedFigureStaysUnderTheMouse()
{
    QFETCH(QString, part);
    QFETCH(QPoint, by);
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    showWindow();
    KxViewport *view = m_window->viewport();
    view->setTool(KxViewport::RotateTool);
    // What is selected decides what the drag does: with the figure selected, grabbing one of its
    // bones moves the whole figure, while with that bone selected it would turn the bone.
    kxScene->setPrimarySelection(figure);
    KxBone *bone = figure->findBone(part);
    QVERIFY(bone);
    QPointF at;
    QVERIFY(view->jointPosition(bone, &at));
    // Makes sure that the pixel at the joint really picks this figure, since otherwise the drag
    // would start on something else.
    QCOMPARE(view->nodeAt(at.toPoint())->getSkeleton(), figure);
    const QPoint from = at.toPoint();
    const KxVec3 start = figure->getWorldTransform().translation();
    // Goes by way of half the offset, so chest passes (-25, 5) before ending at (-50, 10).
    KxTestSupport::drag(view, {from, from + by / 2, from + by});
    QVERIFY((figure->getWorldTransform().translation() - start).length() > 0.01f);
    QPointF after;
    QVERIFY(view->jointPosition(bone, &after));
    QVERIFY2(screenDistance(after, QPointF(from + by)) < 2.0,
             qPrintable(QStringLiteral("%1,%2 for %3,%4").arg(after.x()).arg(after.y()).arg((from + by).x()).arg((from + by).y())));
}

// A bone whose rotate control someone deleted is left alone, not crashed on.
void TestPosing::rotateWithDeletedControlDoesNothing()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    KxBone *bone = figure->findBone(QStringLiteral("lForearm"));
    QVERIFY(bone);
    kxScene->setPrimarySelection(bone);
    kxUndoStack->clear();
    showWindow();
    KxViewport *view = m_window->viewport();
    view->setTool(KxViewport::RotateTool);
    KxVec3 tip;
    QVERIFY(KxRotateTool::tipPosition(bone, &tip));
    QPointF joint, tipPixel;
    QVERIFY(view->jointPosition(bone, &joint));
    QVERIFY(view->camera().project(tip, view->size(), &tipPixel));
    const QPointF along = tipPixel - joint;
    // Deleted only after the window is shown, the bone selected and the pixels worked out, so the
    // pane and the tool have to cope with a control that disappears while they are in use.
    delete bone->getYRotControl();

    KxTestSupport::drag(view, {(joint + along * 0.6).toPoint(), (joint + QPointF(-along.y(), along.x())).toPoint()});
    // Neither remaining angle may change: a turn solved for three angles but written to two would
    // leave the bone in a wrong pose. The empty undo stack shows that no step was left open or
    // pushed either.
    QCOMPARE(bone->getXRotControl()->getValue(), 0.0f);
    QCOMPARE(bone->getZRotControl()->getValue(), 0.0f);
    QCOMPARE(kxUndoStack->count(), 0);
}

// The keys, the toolbar actions and the viewport's tool have to agree whichever of them makes the
// change, so both the tool and the checked action are looked at.
void TestPosing::toolKeys()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    showWindow();
    KxViewport *view = m_window->viewport();
    view->setFocus();
    QCOMPARE(view->tool(), KxViewport::SelectTool);
    QTest::keyClick(view, Qt::Key_R);
    QCOMPARE(view->tool(), KxViewport::RotateTool);
    QVERIFY(m_window->rotateToolAction()->isChecked());
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(view->tool(), KxViewport::SelectTool);
    QVERIFY(m_window->selectToolAction()->isChecked());
    m_window->rotateToolAction()->trigger();  // the toolbar button
    QCOMPARE(view->tool(), KxViewport::RotateTool);
    QTest::keyClick(view, Qt::Key_Q);
    QCOMPARE(view->tool(), KxViewport::SelectTool);

    // With the Select tool a drag on a bone turns the camera, not the bone.
    KxBone *forearm = figure->findBone(QStringLiteral("lForearm"));
    kxScene->setPrimarySelection(forearm);
    QPointF joint;
    QVERIFY(view->jointPosition(forearm, &joint));
    // Dragged 80 pixels down from the selected bone's joint, which with the Rotate tool would be a
    // grab of that bone.
    KxTestSupport::drag(view, {joint.toPoint(), joint.toPoint() + QPoint(0, 40), joint.toPoint() + QPoint(0, 80)});
    QCOMPARE(rotationOf(forearm), (QVector<float>{0.0f, 0.0f, 0.0f}));
}

void TestPosing::restoreFigure()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    KxBone *forearm = figure->findBone(QStringLiteral("lForearm"));
    KxBone *thigh = figure->findBone(QStringLiteral("lThigh"));
    // The setup mixes static controls, an animated one and a morph, because restoring treats each
    // of them differently.
    figure->getXPosControl()->setValue(0.5f);
    figure->getScaleControl()->setValue(1.2f);
    forearm->getZRotControl()->setValue(45.0f);
    thigh->getXRotControl()->setValue(-30.0f, 0);
    thigh->getXRotControl()->setValue(-60.0f, 10 * Frame);
    KxMorph *smile = qobject_cast<KxMorph *>(figure->getObject()->findModifier(QStringLiteral("Smile")));
    smile->getValueChannel()->setValue(0.7f);
    // This is the time of the thigh's second key, so restoring overwrites that key with 0 and
    // leaves the one at time 0 alone.
    kxScene->setTime(10 * Frame);
    kxScene->setPrimarySelection(forearm);  // a bone: its whole figure goes back
    kxUndoStack->clear();

    KxAction *action = m_window->getActionMgr()->findAction(QStringLiteral("KxRestoreFigureAction"));
    QVERIFY(qobject_cast<KxRestoreFigureAction *>(action));
    QCOMPARE(action->text(), QStringLiteral("Restore Figure"));
    QVERIFY(m_window->findChild<QMenu *>(QStringLiteral("EditMenu"))->actions().contains(action));
    QVERIFY(action->isEnabled());
    action->trigger();

    QCOMPARE(figure->getXPosControl()->getValue(), 0.0f);
    // Rest is not zero for every control: a scale goes back to 1, while positions and rotations go
    // back to 0.
    QCOMPARE(figure->getScaleControl()->getValue(), 1.0f);
    QCOMPARE(forearm->getZRotControl()->getValue(), 0.0f);
    // An animated control gets a rest key at the scene time; others keep theirs.
    QCOMPARE(thigh->getXRotControl()->getValue(10 * Frame), 0.0f);
    QCOMPARE(thigh->getXRotControl()->getValue(0), -30.0f);
    QCOMPARE(smile->getValueChannel()->getValue(), 0.7f);  // a shape, not a pose
    // Restoring touches many controls on several nodes, yet all of it must come back with the
    // single undo below.
    QCOMPARE(kxUndoStack->count(), 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Restore Figure"));

    kxUndoStack->undo();
    QCOMPARE(figure->getXPosControl()->getValue(), 0.5f);
    QCOMPARE(figure->getScaleControl()->getValue(), 1.2f);
    QCOMPARE(forearm->getZRotControl()->getValue(), 45.0f);
    QCOMPARE(thigh->getXRotControl()->getValue(10 * Frame), -60.0f);

    // Nothing selected: nothing to restore.
    kxScene->setPrimarySelection(nullptr);
    // Clearing the selection disables the action, and Qt ignores trigger() on a disabled action,
    // so the 45 that undo brought back stays.
    QVERIFY(!action->isEnabled());
    action->trigger();
    QCOMPARE(forearm->getZRotControl()->getValue(), 45.0f);
}

void TestPosing::keyMarksAfterScriptedRecording()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    showWindow();
    KxTimeline *timeline = m_window->timeline();
    KxKeyMarks *marks = timeline->keyMarks();
    QVERIFY(marks->keyTimes().isEmpty());

    // A recording as a script makes one: keys on a bone frame by frame.
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("record.js"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes 8, 16 and 24 degrees at frames 4, 8 and 12. The last two lines check that a script
    // can reach the action and pane managers; the thrown error would make runScript() fail.
    file.write("var arm = Scene.getPrimarySelection().findBone(\"lShoulder\");\n"
               "for (var f = 4; f <= 12; f += 4)\n"
               "    arm.getZRotControl().setValue(f * 2, f * 160);\n"
               "MainWindow.getActionMgr().findAction(\"KxRestoreFigureAction\");\n"
               "if (!MainWindow.getPaneMgr().findPane(\"KxParametersPane\")) throw new Error(\"no pane\");\n");
    // Closing writes out the buffered text, which must be in the file before runScript() opens it.
    file.close();
    QString error;
    QVERIFY2(m_window->runScript(script, &error), qPrintable(error));
    // The figure is selected: its bones' keys count.
    QCOMPARE(marks->keyTimes(), (QVector<KxTime>{4 * Frame, 8 * Frame, 12 * Frame}));

    auto *next = timeline->findChild<QToolButton *>(QStringLiteral("NextKeyButton"));
    auto *previous = timeline->findChild<QToolButton *>(QStringLiteral("PreviousKeyButton"));
    QVERIFY(next && previous);
    // Frame 5 lies between the keys at 4 and 8, so the next key must be found from a time that has
    // none itself.
    kxScene->setTime(5 * Frame);
    next->click();
    QCOMPARE(kxScene->getTime(), 8 * Frame);
    next->click();
    next->click();  // past the last key it stays
    QCOMPARE(kxScene->getTime(), 12 * Frame);
    previous->click();
    QCOMPARE(kxScene->getTime(), 8 * Frame);
    // Comma and period on the window do the same as the Previous and Next buttons.
    QTest::keyClick(m_window, Qt::Key_Comma);
    QCOMPARE(kxScene->getTime(), 4 * Frame);
    QTest::keyClick(m_window, Qt::Key_Period);
    QCOMPARE(kxScene->getTime(), 8 * Frame);

    // Undo takes the last key off the marks; another bone shows none.
    kxUndoStack->undo();
    // Each setValue() of the script was a step of its own, so one undo removes only the key at
    // frame 12.
    QCOMPARE(marks->keyTimes(), (QVector<KxTime>{4 * Frame, 8 * Frame}));
    kxUndoStack->redo();
    QCOMPARE(marks->keyTimes().size(), 3);
    // With a bone selected only that bone's keys count, while a selected figure also shows those
    // of its bones.
    kxScene->setPrimarySelection(figure->findBone(QStringLiteral("rShoulder")));
    QVERIFY(marks->keyTimes().isEmpty());
    kxScene->setPrimarySelection(figure->findBone(QStringLiteral("lShoulder")));
    QCOMPARE(marks->keyTimes().size(), 3);
    QVERIFY(!marks->grab().isNull());
}

// A chain far deeper than the tree view can recurse into is imported into
// an open, shown window: every bone gets an item, nesting stops at the
// panel's depth and the deepest bone can still be chosen.
void TestPosing::deepChainInSceneTree()
{
    // Shown before the import, so the items are made under a live view that has to lay them out.
    showWindow();
    const int count = 40000;
    // Builds a single line of bones, b0 to b39999, each naming the one before it as its parent.
    QByteArray json = "{\"name\": \"chain\", \"bones\": [{\"name\": \"b0\"}";
    for (int i = 1; i < count; ++i)
        json += QStringLiteral(", {\"name\": \"b%1\", \"parent\": \"b%2\"}").arg(i).arg(i - 1).toLatin1();
    json += "]}";
    QString error;
    KxSkeleton *figure = KxFigureLoader::fromJson(json, QStringLiteral("chain.json"), &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    KxScenePanel *panel = m_window->scenePanel();
    // The panel fills its tree later from the event loop, so the item is waited for. The repaint
    // that follows makes the view lay out and draw the tree now, while the test can still notice a
    // failure.
    QTRY_VERIFY(panel->itemFor(figure));
    m_window->repaint();
    QCoreApplication::processEvents();

    KxBone *last = figure->findBone(QStringLiteral("b%1").arg(count - 1));
    QTreeWidgetItem *item = panel->itemFor(last);
    QVERIFY(item);
    int depth = 0;
    // Counts the items above the last bone. Nested one for one this would be 40000; the panel
    // stops at its MaxDepth and keeps deeper bones at that level.
    for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        ++depth;
    QCOMPARE(depth, int(KxScenePanel::MaxDepth));
    // Below the limit the tree still follows the skeleton, with b5 directly under b4.
    QCOMPARE(panel->itemFor(figure->findBone(QStringLiteral("b5")))->parent(),
             panel->itemFor(figure->findBone(QStringLiteral("b4"))));
    // Making the item current must select its bone in the scene, so bones past the nesting limit
    // can be chosen like the others.
    panel->tree()->setCurrentItem(item);
    QCOMPARE(kxScene->getPrimarySelection(), last);
    kxScene->removeNode(figure);
    QTRY_COMPARE(panel->tree()->topLevelItemCount(), 0);
}

// The marks take appended keys in place and gather again for anything
// else: after every kind of change they are the union of all keys.
void TestPosing::keyMarksFollowEveryKeyChange()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    showWindow();
    KxKeyMarks *marks = m_window->timeline()->keyMarks();
    kxScene->setPrimarySelection(figure);
    // Works out the expected marks from scratch, from each float property of the figure and its
    // bones, so it shares nothing with the marks' own updating. Sorting comes first because
    // std::unique drops only neighbouring duplicates.
    auto allKeys = [figure]() {
        QList<KxNode *> nodes{figure};
        for (KxBone *bone : figure->getAllBones())
            nodes << bone;
        QVector<KxTime> times;
        for (KxNode *node : nodes) {
            for (int i = 0; i < node->getNumProperties(); ++i) {
                if (auto *p = qobject_cast<KxFloatProperty *>(node->getProperty(i))) {
                    for (const KxFloatProperty::Key &key : p->keys())
                        times << key.time;
                }
            }
        }
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        return times;
    };
    // Two properties on different bones and one on the figure itself, so that marks are shared
    // between tracks and must stay until the last key at that time is gone.
    KxFloatProperty *a = figure->findBone(QStringLiteral("lShoulder"))->getZRotControl();
    KxFloatProperty *b = figure->findBone(QStringLiteral("rShoulder"))->getXRotControl();
    KxFloatProperty *c = figure->getXPosControl();
    // The order matters, as each step works on the keys left by those before it. For example, the
    // two undos bring back both deleted ranges, and the redo deletes only the one from a again.
    const std::function<void()> steps[] = {
        [&] {  // a recording: frames appended, the newest re-keyed, in a hold
            // The second setValue() on a keys the same frame again and must not add a second mark.
            // The hold makes the whole recording one undo step.
            KxUndoStackHold hold;
            for (int f = 0; f < 30; ++f) {
                a->setValue(float(f), f * Frame);
                a->setValue(float(f) + 0.5f, f * Frame);
                b->setValue(float(-f), f * Frame);
            }
            hold.accept(QStringLiteral("Swaying"));
        },
        [&] { c->setValue(1.0f, 45 * Frame); },       // a later frame on a third property
        [&] { c->setValue(2.0f, 7 * Frame + 3); },    // before its last key, between frames
        [&] { a->removeKey(29 * Frame); },            // b still keys that frame
        [&] { b->removeKey(29 * Frame); },
        [&] { a->deleteKeys(KxTimeRange(0, 10 * Frame)); },
        [&] { b->deleteKeys(KxTimeRange(0, 10 * Frame)); },
        [&] { kxUndoStack->undo(); },
        [&] { kxUndoStack->undo(); },
        [&] { kxUndoStack->redo(); },
        [&] { a->setStaticValue(3.0f); },
        [&] { c->setValue(5.0f, 100 * Frame); },
        [&] { kxUndoStack->undo(); },
    };
    int index = 0;
    for (const auto &step : steps) {
        step();
        // Delivers any update the marks have queued before they are compared; the index in the
        // message counts the steps from 0.
        QCoreApplication::processEvents();
        QVERIFY2(marks->keyTimes() == allKeys(), qPrintable(QStringLiteral("after step %1").arg(index)));
        ++index;
    }
    // Guards against both sides being empty. The steps end with 31 marks: b's frames 0 to 28 and
    // c's two keys, one at frame 45 and one between frames 7 and 8.
    QVERIFY(marks->keyTimes().size() > 20);
}

// Recording over existing animation clears the frames a tick skipped and keys
// frames inside the track; the marks follow each key without gathering every
// key of the figure again.
void TestPosing::keyMarksFollowRerecordingWithoutGathering()
{
    KxSkeleton *figure = loadDemo();
    QVERIFY(figure);
    showWindow();
    KxKeyMarks *marks = m_window->timeline()->keyMarks();
    kxScene->setPrimarySelection(figure);
    KxFloatProperty *a = figure->findBone(QStringLiteral("lShoulder"))->getZRotControl();
    KxFloatProperty *b = figure->findBone(QStringLiteral("rShoulder"))->getXRotControl();
    KxFloatProperty *c = figure->getXPosControl();
    // A set keeps the times sorted and unique. Looking at these three tracks is enough because
    // nothing else in the demo figure has keys.
    auto allKeys = [&]() {
        std::set<KxTime> times;
        for (KxFloatProperty *p : {a, b, c}) {
            for (const KxFloatProperty::Key &key : p->keys())
                times.insert(key.time);
        }
        return QVector<KxTime>(times.begin(), times.end());
    };
    {
        // The first pass is a step of its own, so that undoing the second pass later brings back
        // exactly these 40 frames.
        KxUndoStackHold hold;
        for (int f = 0; f < 40; ++f) {
            a->setValue(float(f), f * Frame);
            b->setValue(float(-f), f * Frame);
        }
        c->setValue(1.0f, 20 * Frame);
        hold.accept(QStringLiteral("Swaying"));
    }
    QCoreApplication::processEvents();
    QCOMPARE(marks->keyTimes(), allKeys());
    // Taken after the events are processed, so the gathers for the selection and the first pass
    // are already counted and any increase must come from the second pass.
    const int gathers = marks->gatherCount();
    {
        // Ticks a frame or three apart from frame 5 to 35, as a busy tick
        // skips frames; c only keys some, and some ticks land between frames.
        KxUndoStackHold hold;
        KxTime previous = 5 * Frame;
        for (int tick = 0; previous < 35 * Frame; ++tick) {
            // Tick 0 goes from 800 to 960, which is frame 6. Tick 1 adds two frames and 7 units
            // and lands at 1287, between frames 8 and 9. The shift stays in previous, so later
            // ticks miss the whole frames as well.
            const KxTime t = previous + (1 + tick % 3) * Frame + (tick % 4 == 1 ? 7 : 0);
            // Starts just after the last tick's key and ends just before the new one, so the key
            // written a moment ago survives. At tick 1 it runs from 961 to 1286 and takes out
            // frames 7 and 8.
            const KxTimeRange skipped(previous + 1, t - 1);
            for (KxFloatProperty *p : {a, b})
                p->deleteKeys(skipped);
            a->setValue(float(tick), t);
            b->setValue(float(tick) + 0.5f, t);
            // On even ticks c keeps its old keys, so a time cleared from a and b can still need
            // its mark. The key of c at frame 20, time 3200, goes at tick 7, whose range is 2895
            // to 3213.
            if (tick % 2) {
                c->deleteKeys(skipped);
                c->setValue(float(tick), t);
            }
            previous = t;
            QCoreApplication::processEvents();
            // Compared after each tick while the hold is still open, as the marks must follow the
            // recording live and not only once it is accepted.
            QVERIFY2(marks->keyTimes() == allKeys(), qPrintable(QStringLiteral("after tick %1").arg(tick)));
        }
        hold.accept(QStringLiteral("Swaying"));
    }
    // Neither the ticks nor accepting the hold may have caused a full gather; each added and
    // removed key was worked into the marks in place.
    QCOMPARE(marks->gatherCount(), gathers);
    // The frames between ticks are gone, the ones between frames are new.
    QVERIFY(marks->keyTimes().size() < 40);
    QVERIFY(std::any_of(marks->keyTimes().cbegin(), marks->keyTimes().cend(),
                        [](KxTime t) { return t % Frame != 0; }));
    // Undo replaces the tracks whole: one gather puts the recording back.
    kxUndoStack->undo();
    QCoreApplication::processEvents();
    QCOMPARE(marks->keyTimes(), allKeys());
    // One undo takes back the whole second pass because all its ticks ran in one hold. Frames 0 to
    // 39 give 40 marks, with c's key at frame 20 sharing one of them.
    QCOMPARE(marks->keyTimes().size(), 40);
}

// Provides main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestPosing)
#include "tst_posing.moc"
