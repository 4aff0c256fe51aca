/*
 * Checks drags of the control point from startDrag() to endDrag(). At a timer tick the layer turns
 * the time elapsed on its clock into a recording position at 4800 host ticks a second, rounds that
 * down to a frame of 160 and keys the blend there; in Preview mode it stays on the frame the drag
 * began on. The whole drag is one held undo step, and the scene's clip can play along. Some tests
 * move a clock by hand and then call timerUpdate() themselves, others use the real clock and the
 * event loop.
 */
#include "kxswaylayertestcase.h"

#include "kxcontrolpoint.h"
#include "kxpointkeylist.h"
#include "kxswayelapsedclock.h"

#include "kxaudioclip.h"
#include "kxaudiodata.h"
#include "kxundostack.h"

#include <QElapsedTimer>

// Drags: recording against the clock, preview, undo steps and sound.
class TestKxSwayLayerRecord : public KxSwayLayerTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpSoundSink(); }
    void init() { setUpLayer(); }
    void cleanup() { tearDownLayer(); }

    void recordTickSkipsFrames();
    void recordPositionIsTotalElapsedTime_data();
    void recordPositionIsTotalElapsedTime();
    void recordKeepsRealTime_data();
    void recordKeepsRealTime();
    void recordRanges_data();
    void recordRanges();
    void previewKeysStartFrame();
    void dragIsOneUndoStep();
    void previewHistoryDoesNotGrowWithTicks();
    void interleavedHoldsStaySeparate();
    void layerDeletedDuringEdit_data();
    void layerDeletedDuringEdit();
    void dragNeedsModeAndDots();
    void playAudio_data();
    void playAudio();
    void recordDragSound_data();
    void recordDragSound();
};

// One tick of 100 ms is 480 host ticks, so the position goes from 320 to 800 and passes the frames
// 480 and 640. Old keys there would break up the new motion, so the layer removes them from the
// channels it drives and leaves the chest alone.
void TestKxSwayLayerRecord::recordTickSkipsFrames()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::RecordMode);
    kxScene->setTime(320);
    // Keys on the two frames the tick will jump over, and one on a node the
    // layer does not drive.
    fig.hip->getXRotControl()->setValue(1.0f, 480);
    fig.hip->getXRotControl()->setValue(2.0f, 640);
    fig.blink->setValue(0.5f, 640);
    fig.chest->getXRotControl()->setValue(3.0f, 480);

    QVERIFY(layer->startDrag(50.0f, 0.0f));
    QCOMPARE(layer->getRecordTicks(), 320);
    clock->advance(100);
    layer->timerUpdate();

    QCOMPARE(layer->getRecordTicks(), 800);
    QCOMPARE(layer->getTime(), 800);
    QCOMPARE(kxScene->getTime(), 800);
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 480));
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 640));
    QVERIFY(!hasKey(fig.blink, 640));
    QVERIFY(qAbs(keyValue(fig.hip->getXRotControl(), 800) - 30.0f) < 1e-2f);
    QVERIFY(hasKey(fig.chest->getXRotControl(), 480));
    QVERIFY(layer->getControlPoint()->keyAt(800));

    // A tick inside the same frame keys that frame again.
    clock->advance(20);
    layer->getControlPoint()->x = 100.0f;
    layer->timerUpdate();
    // 20 ms add 96 ticks: the position is 896, but the frame at or before it is still 800.
    QCOMPARE(layer->getRecordTicks(), 896);
    QCOMPARE(layer->getTime(), 800);
    QVERIFY(qAbs(keyValue(fig.hip->getXRotControl(), 800) - 50.0f) < 1e-2f);
    // The single key also shows that starting the drag at 320 wrote none.
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 1);

    // The scene's time change during the drag reaches the layer too; it must
    // not arm the fill timer, which would close the drag's step early.
    layer->sceneTimeChanged(kxScene->getTime());
    QVERIFY(!layer->getUndoTimer()->isActive());
    layer->endDrag();
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
}

void TestKxSwayLayerRecord::recordPositionIsTotalElapsedTime_data()
{
    QTest::addColumn<KxTime>("start");
    QTest::addColumn<qint64>("tickNs");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<KxTime>("recordTicks");
    QTest::addColumn<KxTime>("time");

    // Ticks shorter than a millisecond, or than a host tick, still add up.
    QTest::newRow("ten 0.3 ms ticks") << 0 << qint64(300000) << 10 << 14 << 0;
    // The position is worked out from the total, not tick by tick: 1 ms is 4.8 host ticks, and
    // dropping the fraction each time would end at 4000 instead of 4800. In the next row a tick is
    // 0.72, which would not move at all; the total of 750 ms gives 3600, which lies in the frame
    // at 3520.
    QTest::newRow("1000 ticks of 1 ms") << 0 << qint64(1000000) << 1000 << 4800 << 4800;
    QTest::newRow("5000 ticks of 0.15 ms") << 0 << qint64(150000) << 5000 << 3600 << 3520;
    // Before 0 the frame grid still keys the frame at or before the position.
    QTest::newRow("negative time inside a frame") << -480 << qint64(50000000) << 1 << -240 << -320;
    QTest::newRow("negative time on a frame") << -480 << qint64(100000000) << 1 << 0 << 0;
    // Three ticks of 30 ms add 432 to -4800. Dividing -4368 by 160 gives -27.3, which must go down
    // to -28, so the frame is -4480; plain integer division would give -27 and a frame after the
    // position.
    QTest::newRow("negative time, long tick") << -4800 << qint64(30000000) << 3 << -4368 << -4480;
}

void TestKxSwayLayerRecord::recordPositionIsTotalElapsedTime()
{
    QFETCH(KxTime, start);
    QFETCH(qint64, tickNs);
    QFETCH(int, ticks);
    QFETCH(KxTime, recordTicks);
    QFETCH(KxTime, time);

    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::RecordMode);
    // Both ranges start below 0 so that the negative rows are inside them, and they end at 4800,
    // the highest time a row reaches; clamping and extending thus play no part in the result.
    kxScene->setPlayRange(KxTimeRange(-4800, 4800));
    kxScene->setAnimRange(KxTimeRange(-4800, 4800));
    kxScene->setTime(start);
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    for (int i = 0; i < ticks; ++i) {
        clock->advanceNsecs(tickNs);
        layer->timerUpdate();
    }
    QCOMPARE(layer->getRecordTicks(), recordTicks);
    QCOMPARE(layer->getTime(), time);
    QCOMPARE(kxScene->getTime(), time);
    QVERIFY(hasKey(fig.hip->getXRotControl(), time));
    layer->endDrag();
}

void TestKxSwayLayerRecord::recordKeepsRealTime_data()
{
    QTest::addColumn<int>("busyUs");  // extra work per tick
    QTest::newRow("ticks as fast as the loop runs") << 0;
    QTest::newRow("0.4 ms ticks") << 400;
    QTest::newRow("5 ms ticks") << 5000;
}

// A Record drag on the real event loop and wall clock: the recorded position
// follows the time that really passed, whatever the tick length.
void TestKxSwayLayerRecord::recordKeepsRealTime()
{
    QFETCH(int, busyUs);

    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    layer->setClock(new KxSwayElapsedClock);
    pane->setMode(KxSwayPane::RecordMode);
    // 48000 ticks are 10 s, far more than the 500 ms drag, so the recording does not reach the end
    // of the range.
    kxScene->setPlayRange(KxTimeRange(0, 48000));
    kxScene->setAnimRange(KxTimeRange(0, 48000));
    kxScene->setTime(0);

    // Runs after the layer's own tick: burns time, then notes the wall time
    // at which the tick's position was taken.
    int ticks = 0;
    qint64 lastTickNs = 0;
    QElapsedTimer wall;
    // Slots of one signal run in the order they were connected, which is what places this one
    // after the layer's own.
    connect(layer->getPlayTimer(), &QTimer::timeout, layer, [&]() {
        ++ticks;
        lastTickNs = wall.nsecsElapsed();
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < qint64(busyUs) * 1000) {
        }
    });
    // Started before the drag, so the wall time is not behind the layer's clock and the upper
    // bound below holds without a margin.
    wall.start();
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    QTimer::singleShot(500, layer, [&]() { layer->endDrag(); });
    QTRY_VERIFY_WITH_TIMEOUT(!layer->isDragging(), 5000);

    QVERIFY(ticks > 0);
    const double wallTicks = double(lastTickNs) * KxTicksPerSecond / 1e9;
    const KxTime step = kxScene->getTimeStep();
    qInfo("%d ticks in %.1f ms, recorded %d of %.0f host ticks", ticks, lastTickNs / 1e6,
          layer->getRecordTicks(), wallTicks);
    // The position is read just before the wall time is noted.
    QVERIFY2(layer->getRecordTicks() <= wallTicks && layer->getRecordTicks() >= wallTicks - step,
             qPrintable(QString("recorded %1, wall clock %2").arg(layer->getRecordTicks()).arg(wallTicks)));
    // The position is not negative here, so integer division rounds it down to the frame.
    QCOMPARE(kxScene->getTime(), layer->getRecordTicks() / step * step);
    QVERIFY(hasKey(fig.hip->getXRotControl(), kxScene->getTime()));
}

void TestKxSwayLayerRecord::recordRanges_data()
{
    QTest::addColumn<bool>("extend");
    QTest::addColumn<KxTime>("playEnd");
    QTest::addColumn<KxTime>("animEnd");
    QTest::addColumn<KxTime>("start");
    QTest::addColumn<KxTime>("time");
    QTest::addColumn<KxTime>("newPlayEnd");
    QTest::addColumn<KxTime>("newAnimEnd");

    // One tick of 100 ms: 480 ticks, three frames of 160.
    QTest::newRow("extend past the animation range") << true << 4800 << 480 << 480 << 960 << 4800 << 1120;
    // Extending leaves one more frame after the keyed one: 960 + 160 = 1120 for the animation
    // range in the row above, and here 320 + 480 = 800 with 960 as the new play end.
    QTest::newRow("extend past the play range") << true << 480 << 4800 << 320 << 800 << 960 << 4800;
    // Without extending, 800 is cut to the play end at 480, and both ranges stay as they were.
    QTest::newRow("clamp at the play range's end") << false << 480 << 4800 << 320 << 480 << 480 << 4800;
}

void TestKxSwayLayerRecord::recordRanges()
{
    QFETCH(bool, extend);
    QFETCH(KxTime, playEnd);
    QFETCH(KxTime, animEnd);
    QFETCH(KxTime, start);
    QFETCH(KxTime, time);
    QFETCH(KxTime, newPlayEnd);
    QFETCH(KxTime, newAnimEnd);

    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::RecordMode);
    pane->setExtendFrames(extend);
    kxScene->setPlayRange(KxTimeRange(0, playEnd));
    kxScene->setAnimRange(KxTimeRange(0, animEnd));
    kxScene->setTime(start);

    QVERIFY(layer->startDrag(0.0f, 0.0f));
    clock->advance(100);
    layer->timerUpdate();
    QCOMPARE(layer->getTime(), time);
    QCOMPARE(kxScene->getTime(), time);
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, newPlayEnd));
    QCOMPARE(kxScene->getAnimRange(), KxTimeRange(0, newAnimEnd));

    if (!extend) {
        // Recording has ended: further ticks key nothing.
        const int keys = fig.hip->getXRotControl()->getNumKeys();
        clock->advance(100);
        layer->getControlPoint()->x = 70.0f;
        layer->timerUpdate();
        QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), keys);
        QCOMPARE(kxScene->getTime(), playEnd);
        QCOMPARE(layer->getControlPoint()->getKeys()->count(), 1);
    }
    layer->endDrag();
}

// Four ticks move the point from 0 to 100 while the clock runs for 400 ms, yet the scene stays at
// 320. Each tick keys that frame anew, so what remains is the last one: the point on the second
// dot and the hip at 50.
void TestKxSwayLayerRecord::previewKeysStartFrame()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::PreviewMode);
    kxScene->setTime(320);
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    for (int i = 0; i < 4; ++i) {
        clock->advance(100);
        layer->getControlPoint()->x += 25.0f;
        layer->timerUpdate();
    }
    layer->endDrag();

    QCOMPARE(kxScene->getTime(), 320);
    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), 1);
    QVERIFY(hasKey(fig.hip->getXRotControl(), 320));
    QVERIFY(qAbs(keyValue(fig.hip->getXRotControl(), 320) - 50.0f) < 1e-2f);
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 1);
    QVERIFY(layer->getControlPoint()->keyAt(320));
}

void TestKxSwayLayerRecord::dragIsOneUndoStep()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    const int steps = kxUndoStack->index();
    // Five ticks of 40 ms are 192 host ticks each: 192, 384, 576, 768 and 960 fall on the frames
    // 160, 320, 480, 640 and 960.
    recordSpan(0, 5, 40);

    QVERIFY(!layer->isDragging());
    QVERIFY(!layer->getPlayTimer()->isActive());
    QCOMPARE(kxUndoStack->index(), steps + 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
    const int hipKeys = fig.hip->getXRotControl()->getNumKeys();
    const int blinkKeys = fig.blink->getNumKeys();
    const int controlKeys = layer->getControlPoint()->getKeys()->count();
    QVERIFY(hipKeys >= 4);
    QCOMPARE(blinkKeys, hipKeys);
    QCOMPARE(controlKeys, hipKeys);

    kxUndoStack->undo();
    QVERIFY(!fig.hip->getXRotControl()->hasKeys());
    QVERIFY(!fig.blink->hasKeys());
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 0);

    kxUndoStack->redo();
    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), hipKeys);
    QCOMPARE(fig.blink->getNumKeys(), blinkKeys);
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), controlKeys);
}

void TestKxSwayLayerRecord::previewHistoryDoesNotGrowWithTicks()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    addDot(0, 100, DotC);
    pane->setMode(KxSwayPane::PreviewMode);
    kxScene->setTime(320);
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    auto tick = [&](int i) {
        clock->advance(1);
        // 97 and 89 share no factor, so the pair does not repeat within 2000 ticks and each tick
        // has a new place to key.
        layer->getControlPoint()->x = float(i % 97);
        layer->getControlPoint()->y = float(i % 89);
        layer->timerUpdate();
    };
    for (int i = 0; i < 10; ++i)
        tick(i);
    // Ten ticks let the step reach its lasting size. After that a tick must replace the value held
    // for the same frame; if each one added an item, a long drag would use more and more memory.
    const qint64 early = kxUndoStack->memoryUsed();
    for (int i = 10; i < 2000; ++i)
        tick(i);
    QCOMPARE(kxUndoStack->memoryUsed(), early);
    layer->endDrag();
    QCOMPARE(kxUndoStack->memoryUsed(), early);

    // The folded step still undoes to the state before the drag.
    kxUndoStack->undo();
    QVERIFY(!fig.hip->getXRotControl()->hasKeys());
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 0);
    kxUndoStack->redo();
    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), 1);
    // The last tick has i = 1999, and 1999 % 97 is 59, so redo must bring back the last place and
    // not the first.
    QCOMPARE(layer->getControlPoint()->keyAt(320)->x, float(1999 % 97));
}

// A layer's fill step closing while another layer's drag is open: two steps
// that undo one at a time.
void TestKxSwayLayerRecord::interleavedHoldsStaySeparate()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    KxSwayLayer filler(pane, nullptr, QStringLiteral("Layer 2"), QStringLiteral("Layer"));
    filler.setNode(fig.figure);
    // Between the filler's two captures only the hip's Y rotation changes, so it drives the same
    // node as the drag; the frames 640 and 320 keep their keys apart.
    setStatic(fig.hip->getYRotControl(), 0.0f);
    filler.addPose(0, 0);
    setStatic(fig.hip->getYRotControl(), 40.0f);
    filler.addPose(100, 0);
    {
        // A recorded track for the filler, without an undo step.
        kxUndoStack->setEnabled(false);
        // With the stack off, these keys belong to no step and cannot be undone, which is why the
        // one at 960 must still be there at the end.
        filler.getControlPoint()->x = 50.0f;
        filler.getControlPoint()->insertKeyAt(0);
        filler.getControlPoint()->insertKeyAt(960);
        kxUndoStack->setEnabled(true);
    }
    const int steps = kxUndoStack->count();

    kxScene->setTime(640);
    filler.sceneTimeChanged(640);  // opens the fill step
    QVERIFY(hasKey(fig.hip->getYRotControl(), 640));
    QVERIFY(filler.getUndoTimer()->isActive());

    pane->setMode(KxSwayPane::PreviewMode);
    kxScene->setTime(320);
    QVERIFY(layer->startDrag(20.0f, 0.0f));
    clock->advance(10);
    layer->timerUpdate();
    // The fill timer fires on the event loop while the drag goes on.
    QTRY_VERIFY_WITH_TIMEOUT(!filler.getUndoTimer()->isActive(), 3000);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Sway Fill Frames"));
    // The fill's step is closed, but the drag's is still open: closing one hold must not close or
    // absorb the other.
    QVERIFY(kxUndoStack->isHolding());
    clock->advance(10);
    layer->getControlPoint()->x = 80.0f;
    layer->timerUpdate();
    layer->endDrag();

    // The fill was closed first and lies below the drag, so the first undo takes back the drag and
    // leaves the filled frame.
    QCOMPARE(kxUndoStack->count(), steps + 2);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
    QVERIFY(hasKey(fig.hip->getXRotControl(), 320));
    kxUndoStack->undo();
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 320));
    QVERIFY(!layer->getControlPoint()->keyAt(320));
    QVERIFY(hasKey(fig.hip->getYRotControl(), 640));
    QVERIFY(filler.getControlPoint()->keyAt(640));
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Sway Fill Frames"));
    kxUndoStack->undo();
    QVERIFY(!hasKey(fig.hip->getYRotControl(), 640));
    QVERIFY(!filler.getControlPoint()->keyAt(640));
    QVERIFY(filler.getControlPoint()->keyAt(960));
}

void TestKxSwayLayerRecord::layerDeletedDuringEdit_data()
{
    QTest::addColumn<bool>("drag");
    QTest::addColumn<QString>("caption");
    QTest::newRow("during a drag") << true << QStringLiteral("Swaying");
    QTest::newRow("while filling") << false << QStringLiteral("Sway Fill Frames");
}

// Deleting a layer in the middle of an edit must finish that edit: close the held step under its
// caption, stop the clip and end the edit on the nodes. Otherwise the stack would stay held with
// no layer left to release it.
void TestKxSwayLayerRecord::layerDeletedDuringEdit()
{
    QFETCH(bool, drag);
    QFETCH(QString, caption);

    auto *clip = new KxAudioClip(48000);
    kxScene->setAudio(clip);
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    if (drag) {
        pane->setMode(KxSwayPane::RecordMode);
        QVERIFY(layer->startDrag(30.0f, 0.0f));
        QVERIFY(clip->isPlaying());
        clock->advance(100);
        layer->timerUpdate();
    } else {
        recordSpan(0, 2, 100);
        kxScene->setTime(640);
        layer->sceneTimeChanged(640);
        QVERIFY(kxUndoStack->isHolding());
    }
    const int steps = kxUndoStack->count();
    delete layer;
    layer = nullptr;

    QVERIFY(!kxUndoStack->isHolding());
    QCOMPARE(kxUndoStack->count(), steps + 1);
    QCOMPARE(kxUndoStack->undoCaption(), caption);
    QVERIFY(!clip->isPlaying());
    QVERIFY(!fig.hip->isEditing());
    QVERIFY(!fig.figure->isEditing());
    kxUndoStack->undo();
    QVERIFY(!hasKey(fig.hip->getXRotControl(), drag ? 480 : 640));
}

void TestKxSwayLayerRecord::dragNeedsModeAndDots()
{
    auto *clip = new KxAudioClip(48000);
    kxScene->setAudio(clip);
    clip->play();
    addDot(0, 0, DotA);

    pane->setMode(KxSwayPane::RecordMode);
    QVERIFY(!layer->startDrag(0.0f, 0.0f));  // one dot only
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::EditMode);
    QVERIFY(!layer->startDrag(0.0f, 0.0f));
    QVERIFY(!layer->getPlayTimer()->isActive());
    QVERIFY(!kxUndoStack->isHolding());

    // A release without a started drag ends nothing.
    const int steps = kxUndoStack->count();
    layer->endDrag();
    QCOMPARE(kxUndoStack->count(), steps);
    QVERIFY(clip->isPlaying());
}

void TestKxSwayLayerRecord::playAudio_data()
{
    QTest::addColumn<bool>("playAudio");
    QTest::addColumn<KxTime>("length");
    QTest::addColumn<bool>("playing");

    // Start frame 2 at step 160 and scene time 320: position 640.
    QTest::newRow("inside the clip") << true << 48000 << true;
    // A position equal to the clip's length already counts as past its end, so no sound starts.
    QTest::newRow("past the clip's end") << true << 640 << false;
    QTest::newRow("play audio off") << false << 48000 << false;
}

void TestKxSwayLayerRecord::playAudio()
{
    QFETCH(bool, playAudio);
    QFETCH(KxTime, length);
    QFETCH(bool, playing);

    auto *clip = new KxAudioClip(length);
    kxScene->setAudio(clip);
    kxScene->setAudioStartFrame(2);
    // Set to another value beforehand, so the later check shows that the drag puts the factor back
    // to 1.
    clip->setFactor(0.25);
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setPlayAudio(playAudio);
    pane->setMode(KxSwayPane::PreviewMode);
    kxScene->setTime(320);

    QVERIFY(layer->startDrag(0.0f, 0.0f));
    QCOMPARE(clip->isPlaying(), playing);
    if (playing) {
        QCOMPARE(clip->getPosition(), 640);
        QCOMPARE(clip->getFactor(), 1.0);
    }
    layer->endDrag();
    QVERIFY(!clip->isPlaying());
}

void TestKxSwayLayerRecord::recordDragSound_data()
{
    QTest::addColumn<bool>("playAudio");
    QTest::addColumn<int>("dragMs");

    QTest::newRow("play audio on") << true << 2000;
    QTest::newRow("play audio off") << false << 300;
}

// A Record drag with the real clock, event loop, clip and output: the sink
// holds the clip's samples from the drag's start position for as long as
// the drag lasted.
void TestKxSwayLayerRecord::recordDragSound()
{
    QFETCH(bool, playAudio);
    QFETCH(int, dragMs);

    const int rate = 44100;
    // Six seconds are enough for a start at 0.6 s and a drag of 2 s. In the formula below 7919 and
    // 60000 share no factor, so no value comes back within 60000 samples and a shift by a single
    // sample is noticed. The results run from -30000 to 29999, which fits qint16.
    std::vector<qint16> samples(size_t(rate) * 6);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(int((i * 7919) % 60000) - 30000);
    kxScene->setAudio(new KxAudioClip(KxAudioData::fromSamples(samples, 1, rate)));
    kxScene->setAudioStartFrame(15);
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    layer->setClock(new KxSwayElapsedClock);
    pane->setPlayAudio(playAudio);
    pane->setMode(KxSwayPane::RecordMode);
    kxScene->setPlayRange(KxTimeRange(0, 48000));
    kxScene->setTime(480);
    const QString sink = soundDir.filePath(QStringLiteral("sink.wav"));
    auto sinkData = [&sink] { return KxAudioData::decode(sink, nullptr); };
    // The sink may already hold sound from earlier drags, or give no data yet, which counts as 0
    // frames; what this drag sent is the growth from here on.
    const auto before = sinkData();
    const qint64 framesBefore = before ? before->frames() : 0;

    QElapsedTimer wall;
    qint64 dragNs = 0;
    wall.start();
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    QTimer::singleShot(dragMs, layer, [&]() {
        layer->endDrag();
        // Taken after endDrag() so that the measured time covers the whole playback and can serve
        // as the upper bound for the samples sent.
        dragNs = wall.nsecsElapsed();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!layer->isDragging(), dragMs + 10000);
    QVERIFY(!kxScene->getAudio()->isPlaying());

    const auto after = sinkData();
    const qint64 sent = (after ? after->frames() : 0) - framesBefore;
    if (!playAudio) {
        QCOMPARE(sent, qint64(0));
        return;
    }
    QVERIFY(after);
    const double seconds = double(dragNs) / 1e9;
    // The sound may fall short of the drag by less than 1/30 s, or 1470 samples: a drag of exactly
    // 2 s must send more than about 86730 and at most 88201.
    QVERIFY2(sent <= qint64(seconds * rate) + 1 && sent > qint64((seconds - 1.0 / 30.0) * rate),
             qPrintable(QStringLiteral("%1 frames for a drag of %2 s").arg(sent).arg(seconds)));
    // time + step * start frame = 480 + 160 * 15 ticks = 0.6 s into the clip
    const qint64 first = qint64(480 + 160 * 15) * rate / KxTicksPerSecond;
    // The clip starts at sample 2880 * 44100 / 4800 = 26460, and sink frame i must be clip sample
    // 26460 + i: nothing may be lost, repeated or shifted.
    for (qint64 i = 0; i < sent; ++i) {
        if (after->samples()[framesBefore + i] != samples[size_t(first + i)])
            QFAIL(qPrintable(QStringLiteral("sink frame %1 is not clip frame %2").arg(i).arg(first + i)));
    }
}

QTEST_MAIN(TestKxSwayLayerRecord)
#include "tst_kxswaylayerrecord.moc"
