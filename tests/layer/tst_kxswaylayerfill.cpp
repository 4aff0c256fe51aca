/*
 * Checks the frames a layer fills when the scene time moves across its recorded track, and how
 * that work ends up on the undo stack. A recorded drag leaves keys with gaps; sceneTimeChanged()
 * fills a gap and holds one undo step open until the undo timer or the start of a drag closes it.
 * Clearing a time range and undoing after the layer is deleted are covered too.
 */
#include "kxswaylayertestcase.h"

#include "kxcontrolpoint.h"
#include "kxpointkeylist.h"

#include "kxundostack.h"

// Filling skipped frames, clearing a layer's animation and undo after it is gone.
class TestKxSwayLayerFill : public KxSwayLayerTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpLayer(); }
    void cleanup() { tearDownLayer(); }

    void fillSkippedFrames();
    void dragWhileFilling();
    void clearAnimation();
    void undoAfterLayerDeleted();
};

void TestKxSwayLayerFill::fillSkippedFrames()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    recordSpan(0, 2, 100);  // keys at 480 and 960, frames 640 and 800 skipped
    KxControlPoint *control = layer->getControlPoint();
    QCOMPARE(control->keyRange(), KxTimeRange(480, 960));
    QVERIFY(!control->keyAt(640));
    const int steps = kxUndoStack->index();
    const float at480 = keyValue(fig.hip->getXRotControl(), 480);

    // 480 has a key, 640 and 800 are gaps on the 160 tick grid, 700 lies between two frames and
    // 1120 is on the grid but after the span's end at 960.
    for (KxTime t : {480, 640, 700, 800, 1120}) {
        kxScene->setTime(t);
        layer->sceneTimeChanged(t);
    }
    // The recorded frame stays, the skipped ones are filled, the time off the
    // frame grid and the one outside the span fill nothing.
    QCOMPARE(keyValue(fig.hip->getXRotControl(), 480), at480);
    QVERIFY(hasKey(fig.hip->getXRotControl(), 640));
    QVERIFY(hasKey(fig.hip->getXRotControl(), 800));
    QVERIFY(hasKey(fig.blink, 800));
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 700));
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 1120));
    QVERIFY(control->keyAt(640) && control->keyAt(800));
    QVERIFY(!control->keyAt(1120));
    // Filled at the track's position: a third of the way between the keys.
    const float expectedX = (control->keyAt(480)->x * 2.0f + control->keyAt(960)->x) / 3.0f;
    QVERIFY(qAbs(control->keyAt(640)->x - expectedX) < 1e-4f);

    // Both fills go into one held step, so the stack's index does not move until that step is
    // closed.
    QVERIFY(kxUndoStack->isHolding());
    QVERIFY(layer->getUndoTimer()->isActive());
    QVERIFY(layer->getUndoTimer()->isSingleShot());
    QCOMPARE(layer->getUndoTimer()->interval(), 500);
    QCOMPARE(kxUndoStack->index(), steps);

    // Calls the timer's handler directly, so the test need not wait 500 ms.
    layer->undoTimeout();
    QVERIFY(!kxUndoStack->isHolding());
    QCOMPARE(kxUndoStack->index(), steps + 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Sway Fill Frames"));
    kxUndoStack->undo();
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 640));
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 800));
    QVERIFY(!control->keyAt(640) && !control->keyAt(800));
    QVERIFY(hasKey(fig.hip->getXRotControl(), 480) && control->keyAt(960));

    // With the option off, scrubbing only moves the point.
    pane->setFillFrames(false);
    kxScene->setTime(640);
    layer->sceneTimeChanged(640);
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 640));
    QVERIFY(!kxUndoStack->isHolding());
}

void TestKxSwayLayerFill::dragWhileFilling()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    recordSpan(0, 2, 100);
    const int steps = kxUndoStack->index();
    kxScene->setTime(640);
    layer->sceneTimeChanged(640);
    QVERIFY(layer->getUndoTimer()->isActive());

    // The pending fill gets its own step before the drag opens its one.
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    QVERIFY(!layer->getUndoTimer()->isActive());
    QCOMPARE(kxUndoStack->index(), steps + 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Sway Fill Frames"));
    clock->advance(100);
    layer->timerUpdate();
    layer->endDrag();
    QCOMPARE(kxUndoStack->index(), steps + 2);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
    // The edits opened for the fill and for the drag must both be closed again; a node would still
    // report an edit if one were left over.
    QVERIFY(!fig.hip->isEditing());
    QVERIFY(!fig.figure->isEditing());
}

void TestKxSwayLayerFill::clearAnimation()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    // Four ticks of 480 leave keys from 480 to 1920. The key at 4960 is past the cleared range,
    // and chest and brow are equal in both dots, so the layer does not drive them and their keys
    // must stay.
    recordSpan(0, 4, 100);
    fig.hip->getXRotControl()->setValue(7.0f, 4960);
    fig.chest->getXRotControl()->setValue(3.0f, 160);
    fig.brow->setValue(0.5f, 160);
    QVERIFY(fig.blink->hasKeys());
    const int steps = kxUndoStack->count();

    layer->clearAnimation(KxTimeRange(0, 4800));

    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), 1);
    QVERIFY(hasKey(fig.hip->getXRotControl(), 4960));
    QVERIFY(!fig.hip->getYPosControl()->hasKeys());
    QVERIFY(!fig.blink->hasKeys());
    QVERIFY(hasKey(fig.chest->getXRotControl(), 160));
    QVERIFY(hasKey(fig.brow, 160));
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 0);
    QVERIFY(!kxUndoStack->isHolding());
    QVERIFY(kxUndoStack->count() > steps);
}

void TestKxSwayLayerFill::undoAfterLayerDeleted()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    recordSpan(0, 3, 100);
    const int hipKeys = fig.hip->getXRotControl()->getNumKeys();
    delete layer;
    // cleanup() still calls tearDownLayer() after this test, so the pointer must not be left on
    // the deleted layer.
    layer = nullptr;

    // The step still holds control-point items of the deleted layer.
    kxUndoStack->undo();
    // The figure outlives the layer, so its keys must still go and come back although the control
    // point is gone.
    QVERIFY(!fig.hip->getXRotControl()->hasKeys());
    kxUndoStack->redo();
    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), hipKeys);
}

QTEST_MAIN(TestKxSwayLayerFill)
#include "tst_kxswaylayerfill.moc"
