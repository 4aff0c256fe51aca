// Whole blend ticks on a large figure: the fast route (one factorisation per
// drag) against the plain algorithm (a fresh unguarded elimination per
// channel on copies of the system, then the sum), both appending a frame per
// tick as recording does and re-keying one frame; a tight loop doing the
// same arithmetic and key appends on plain vectors as the floor; Record
// drags on the real event loop and wall clock with the timeline, its key
// marks and the viewport on screen; and the memory a long Record drag takes
// with its undo history.

#include "kxcontrolpoint.h"
#include "kxpointkeylist.h"
#include "kxswayblendchannels.h"
#include "kxswayblendweights.h"
#include "kxswayelapsedclock.h"
#include "kxswaylayer.h"
#include "kxswaymanualclock.h"
#include "kxswaypane.h"
#include "kxswaypose.h"

#include "kxmedianreporter.h"

#include "kxkeymarks.h"
#include "kxtimeline.h"
#include "kxviewport.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"
#include "kxundostackhold.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>

namespace {

const int BoneCount = 100;
const int DotCount = 16;
const int BigBoneCount = 1000;
const int BigDotCount = 64;

struct Rig
{
    KxSkeleton *figure = nullptr;
    KxSwayPane *pane = nullptr;
    KxSwayLayer *layer = nullptr;
    KxSwayManualClock *clock = nullptr;
};

Rig g_rig;

void resetRecording();
int framesKeyed();

// Chains of ten bones; every bone gets different values in every dot.
void buildRig(int boneCount = BoneCount, int dotCount = DotCount)
{
    kxScene->clear();
    kxUndoStack->setEnabled(false);
    auto *figure = new KxSkeleton(QStringLiteral("BenchFigure"));
    const KxRotationOrder::Order orders[] = {KxRotationOrder::XYZ, KxRotationOrder::ZXY, KxRotationOrder::YZX};
    for (int chain = 0; chain < boneCount / 10; ++chain) {
        KxBone *parent = nullptr;
        for (int link = 0; link < 10; ++link) {
            auto *bone = new KxBone(QStringLiteral("bone%1_%2").arg(chain).arg(link));
            bone->setParentBone(parent);
            bone->setRotationOrder(orders[(chain + link) % 3]);
            figure->addBone(bone);
            parent = bone;
        }
    }
    kxScene->addNode(figure);

    auto *pane = new KxSwayPane;
    auto *layer = new KxSwayLayer(pane, nullptr, QStringLiteral("Layer 1"), QStringLiteral("Layer"));
    layer->setNode(figure);
    auto *clock = new KxSwayManualClock;
    layer->setClock(clock);

    std::mt19937 random(20261218u);
    std::uniform_real_distribution<float> angle(-45.0f, 45.0f);
    std::uniform_real_distribution<float> offset(-2.0f, 2.0f);
    std::uniform_real_distribution<float> scale(0.8f, 1.2f);
    std::uniform_real_distribution<float> place(-200.0f, 200.0f);
    const QList<KxNode *> nodes = KxSwayPose::nodeListOf(figure);
    for (int d = 0; d < dotCount; ++d) {
        for (KxNode *nd : nodes) {
            nd->getXPosControl()->setStaticValue(offset(random));
            nd->getYPosControl()->setStaticValue(offset(random));
            nd->getZPosControl()->setStaticValue(offset(random));
            nd->getXRotControl()->setStaticValue(angle(random));
            nd->getYRotControl()->setStaticValue(angle(random));
            nd->getZRotControl()->setStaticValue(angle(random));
            nd->getXScaleControl()->setStaticValue(scale(random));
            nd->getYScaleControl()->setStaticValue(scale(random));
            nd->getZScaleControl()->setStaticValue(scale(random));
            nd->getScaleControl()->setStaticValue(scale(random));
        }
        layer->addPose(int(place(random)), int(place(random)));
    }
    kxUndoStack->setEnabled(true);
    kxUndoStack->clear();
    pane->setMode(KxSwayPane::RecordMode);

    g_rig = Rig{figure, pane, layer, clock};
}

void tearDownRig()
{
    delete g_rig.layer;
    delete g_rig.pane;
    kxScene->clear();
    g_rig = Rig();
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One Record-mode blend per iteration inside an open animation edit, as in a
// drag, the control point moving a little each time so that every channel
// really changes; the undo history is dropped now and then outside the timing
// so that it does not swamp memory.
void runTicks(benchmark::State &state, bool reference)
{
    KxSwayLayer *layer = g_rig.layer;
    layer->setReferenceBlend(reference);
    KxControlPoint *control = layer->getControlPoint();
    layer->beginAnimationEdit();
    int i = 0;
    for (auto _ : state) {
        control->x = float(120.0 * std::sin(0.01 * i));
        control->y = float(120.0 * std::cos(0.013 * i));
        layer->applyBlend();
        if (++i % 128 == 0) {
            state.PauseTiming();
            kxUndoStack->clear();
            state.ResumeTiming();
        }
    }
    layer->finishAnimationEdit(QStringLiteral("Swaying"));
    kxUndoStack->clear();
    layer->setReferenceBlend(false);
}

void BM_TickFast(benchmark::State &state)
{
    runTicks(state, false);
}

void BM_TickReference(benchmark::State &state)
{
    runTicks(state, true);
}

// The two sides of a fast tick apart, on the values a drag gathers once:
// the blend (weights, one pass over the channels, rotations back to Euler
// angles) and the key writes it feeds (figure and control point).
struct TickParts
{
    KxSwayBlendChannels channels;
    KxSwayBlendWeights weights;
    QVector<double> blended;
    QVector<float> targets;

    TickParts()
    {
        KxSwayLayer *layer = g_rig.layer;
        channels.gather(KxSwayPose::nodeListOf(g_rig.figure), layer->getPoses(), layer->getTransformMask(),
                        layer->getPropertyMask());
    }
    void blendAt(int i)
    {
        weights.compute(channels.positions(), float(120.0 * std::sin(0.01 * i)), float(120.0 * std::cos(0.013 * i)));
        channels.blend(weights, blended);
        channels.pose(blended, targets);
    }
};

void BM_TickBlendSide(benchmark::State &state)
{
    TickParts parts;
    int i = 0;
    for (auto _ : state) {
        parts.blendAt(i++);
        benchmark::DoNotOptimize(parts.targets.constData());
    }
}

void BM_TickKeyWrites(benchmark::State &state)
{
    TickParts parts;
    QVector<QVector<float>> poses;
    for (int i = 0; i < 64; ++i) {
        parts.blendAt(i);
        poses.append(parts.targets);
    }
    KxControlPoint *control = g_rig.layer->getControlPoint();
    const KxTime time = 0;
    int i = 0;
    {
        KxUndoStackHold hold;
        for (auto _ : state) {
            parts.channels.write(poses[i % 64], time, nullptr);
            control->x = float(i % 97);
            control->removeKeys(KxTimeRange(time, time));
            control->insertKeyAt(time);
            ++i;
        }
        hold.accept(QStringLiteral("Swaying"));
    }
    kxUndoStack->clear();
}

// The manual clock's reading at the middle of frame `frame` of a drag: a
// step of whole nanoseconds per frame would fall short of the frame now and
// then, re-key it, and skip the next.
qint64 frameMiddleNs(qint64 frame)
{
    const qint64 step = kxScene->getTimeStep();
    return (2 * frame * step + step) * 1000000000LL / (2 * KxTicksPerSecond);
}

// Record-mode timer ticks, each on the frame after the previous one, so
// every tick appends a key to every channel, the control point's track and
// the undo run, as recording does.
void runAppendingTicks(benchmark::State &state, bool reference)
{
    KxSwayLayer *layer = g_rig.layer;
    resetRecording();
    kxScene->setPlayRange(KxTimeRange(0, std::numeric_limits<KxTime>::max() / 2));
    kxScene->setAnimRange(KxTimeRange(0, std::numeric_limits<KxTime>::max() / 2));
    layer->setReferenceBlend(reference);
    KxControlPoint *control = layer->getControlPoint();
    layer->startDrag(0.0f, 0.0f);
    qint64 frame = 0;
    int i = 0;
    for (auto _ : state) {
        ++frame;
        g_rig.clock->advanceNsecs(frameMiddleNs(frame) - g_rig.clock->nsecsElapsed());
        control->x = float(120.0 * std::sin(0.01 * i));
        control->y = float(120.0 * std::cos(0.013 * i));
        layer->timerUpdate();
        if (++i % 4096 == 0) {
            // The history and the tracks stay about as long as a minute of
            // recording.
            state.PauseTiming();
            layer->endDrag();
            resetRecording();
            kxScene->setPlayRange(KxTimeRange(0, std::numeric_limits<KxTime>::max() / 2));
            layer->startDrag(0.0f, 0.0f);
            frame = 0;
            state.ResumeTiming();
        }
    }
    layer->endDrag();
    layer->setReferenceBlend(false);
    // Every tick keyed a frame of its own.
    if (framesKeyed() != i % 4096) {
        std::fprintf(stderr, "%d frames keyed by %d ticks\n", framesKeyed(), i % 4096);
        state.SkipWithError("a tick did not append a frame");
    }
    resetRecording();
}

void BM_TickAppend(benchmark::State &state)
{
    runAppendingTicks(state, false);
}

void BM_TickAppendReference(benchmark::State &state)
{
    runAppendingTicks(state, true);
}

// The floor: the same blend arithmetic (weights through the kept
// elimination, one pass over the channels, rotations to Euler angles) and
// one key appended per target and for the control point, on plain vectors.
void BM_TickFloor(benchmark::State &state)
{
    struct Key
    {
        KxTime time;
        float value;
    };
    TickParts parts;
    parts.blendAt(0);
    std::vector<std::vector<Key>> tracks(size_t(parts.targets.size()));
    std::vector<Key> controlTrack;
    for (auto &track : tracks)
        track.reserve(4096);
    controlTrack.reserve(4096);
    const KxTime step = kxScene->getTimeStep();
    int i = 0;
    for (auto _ : state) {
        parts.blendAt(i);
        const KxTime t = KxTime(i % 4096) * step;
        const float *targets = parts.targets.constData();
        for (size_t c = 0; c < tracks.size(); ++c) {
            std::vector<Key> &track = tracks[c];
            if (!track.empty() && track.back().time == t)
                track.back().value = targets[c];
            else
                track.push_back(Key{t, targets[c]});
        }
        controlTrack.push_back(Key{t, float(i)});
        if (++i % 4096 == 0) {
            for (auto &track : tracks)
                track.clear();
            controlTrack.clear();
        }
        benchmark::DoNotOptimize(controlTrack.data());
    }
}

BENCHMARK(BM_TickFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TickAppend)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TickAppendReference)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TickBlendSide)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TickKeyWrites)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TickFast)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TickReference)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void resetRecording()
{
    kxScene->setTime(0);
    kxScene->setPlayRange(KxTimeRange(0, 4800));
    kxScene->setAnimRange(KxTimeRange(0, 4800));
    kxUndoStack->clear();
    kxUndoStack->setEnabled(false);
    g_rig.layer->clearAnimation(KxTimeRange(-1, std::numeric_limits<KxTime>::max()));
    kxUndoStack->setEnabled(true);
}

int framesKeyed()
{
    return g_rig.layer->getControlPoint()->getKeys()->count();
}

// A Record drag on the real event loop against the real wall clock, the
// pointer moving on every tick, with the timeline (its key marks showing the
// figure's keys) and the viewport on screen, as in the program. Prints the
// frames keyed over the frames the wall clock passed, and the tick length
// over the first and the last five seconds. Returns the mean tick in ns.
qint64 windowDrag(int boneCount, int dotCount, int seconds)
{
    KxSwayLayer *layer = g_rig.layer;
    resetRecording();
    const KxTime end = KxTime(seconds + 5) * 4800;
    kxScene->setPlayRange(KxTimeRange(0, end));
    kxScene->setAnimRange(KxTimeRange(0, end));
    layer->setClock(new KxSwayElapsedClock);
    g_rig.clock = nullptr;

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *viewport = new KxViewport;
    auto *timeline = new KxTimeline;
    column->addWidget(viewport, 1);
    column->addWidget(timeline);
    window.resize(960, 640);
    window.show();
    kxScene->setPrimarySelection(g_rig.figure);
    viewport->frameScene();
    QCoreApplication::processEvents();

    const qint64 window5s = 5000000000LL;
    int ticks = 0;
    qint64 lastTickNs = 0;
    qint64 firstSpanTicks = 0, lastSpanStart = 0;
    std::vector<qint64> tickEnds;
    tickEnds.reserve(size_t(seconds) * 20000);
    QElapsedTimer wall;
    const QMetaObject::Connection moved = QObject::connect(layer->getPlayTimer(), &QTimer::timeout, layer, [&]() {
        // Runs after the layer's tick: the position it just took is compared
        // with the wall time now.
        ++ticks;
        lastTickNs = wall.nsecsElapsed();
        tickEnds.push_back(lastTickNs);
        layer->getControlPoint()->x = float(150.0 * std::sin(ticks * 0.0012));
        layer->getControlPoint()->y = float(150.0 * std::cos(ticks * 0.001));
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, [&]() {
        layer->endDrag();
        loop.quit();
    });
    wall.start();
    layer->startDrag(0.0f, 0.0f);
    loop.exec();
    QObject::disconnect(moved);

    // Mean tick over the first and the last five seconds of the drag.
    for (qint64 t : tickEnds) {
        if (t <= window5s)
            ++firstSpanTicks;
    }
    lastSpanStart = lastTickNs - window5s;
    qint64 lastSpanTicks = 0;
    for (qint64 t : tickEnds) {
        if (t > lastSpanStart)
            ++lastSpanTicks;
    }
    const double step = double(kxScene->getTimeStep());
    const qint64 wallTicks = qint64(double(lastTickNs) / 1e6 * 4.8);
    const qint64 wallFrames = qint64(double(wallTicks) / step) + 1;  // the start frame too
    const int keyed = framesKeyed();
    const double wallMs = double(lastTickNs) / 1e6;
    std::printf("record window drag %d s bones=%d dots=%d on the event loop, timeline and viewport showing: "
                "%d ticks (%.0f per second, %.1f us each), %d of %lld frames keyed, key marks %d, "
                "undo history %.1f MB, peak RSS %.1f MB\n",
                seconds, boneCount, dotCount, ticks, ticks / (wallMs / 1000.0), wallMs * 1000.0 / std::max(ticks, 1),
                keyed, wallFrames, int(timeline->keyMarks()->keyTimes().size()),
                double(kxUndoStack->memoryUsed()) / (1024.0 * 1024.0), double(peakRssKb()) / 1024.0);
    std::printf("record window tick bones=%d dots=%d: first 5 s %.1f us, last 5 s %.1f us on average\n", boneCount,
                dotCount, firstSpanTicks ? 5e6 / double(firstSpanTicks) : 0.0,
                lastSpanTicks ? 5e6 / double(lastSpanTicks) : 0.0);
    std::printf("record frames ratio bones=%d dots=%d: %.3f\n", boneCount, dotCount,
                wallFrames > 0 ? double(keyed) / double(wallFrames) : 0.0);
    std::fflush(stdout);

    // One paint of the viewport as it stands, the figure selected: the
    // median of a few.
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paints;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer paint;
        paint.start();
        viewport->render(&image);
        paints.push_back(double(paint.nsecsElapsed()) / 1e6);
    }
    std::sort(paints.begin(), paints.end());
    std::printf("viewport paint bones=%d: %.2f ms\n", boneCount, paints[paints.size() / 2]);

    auto *clock = new KxSwayManualClock;
    layer->setClock(clock);
    g_rig.clock = clock;
    kxScene->setPrimarySelection(nullptr);
    kxUndoStack->clear();
    return ticks > 0 ? lastTickNs / ticks : 0;
}

// A 60-second Record drag at 30 frames a second, undo history included, with
// ticks as long as they are on the real event loop, the pointer moving on
// each, so most ticks re-key the frame the previous tick keyed.
void simulateLongDrag(qint64 tickNs)
{
    KxSwayLayer *layer = g_rig.layer;
    resetRecording();
    tickNs = std::max<qint64>(tickNs, 100000);
    const int ticks = int(60 * qint64(1000000000) / tickNs);
    const int window = 100;  // ticks timed at the start and at the end
    qint64 firstNs = 0;
    qint64 lastNs = 0;
    layer->startDrag(0.0f, 0.0f);
    for (int i = 1; i <= ticks; ++i) {
        g_rig.clock->advanceNsecs(tickNs);
        layer->getControlPoint()->x = float(150.0 * std::sin(i * 0.0012));
        layer->getControlPoint()->y = float(150.0 * std::cos(i * 0.001));
        QElapsedTimer timer;
        timer.start();
        layer->timerUpdate();
        const qint64 ns = timer.nsecsElapsed();
        if (i <= window)
            firstNs += ns;
        else if (i > ticks - window)
            lastNs += ns;
    }
    layer->endDrag();

    long keys = 0;
    for (KxNode *nd : KxSwayPose::nodeListOf(g_rig.figure)) {
        for (KxFloatProperty *p : {nd->getXPosControl(), nd->getYPosControl(), nd->getZPosControl(),
                                   nd->getXRotControl(), nd->getYRotControl(), nd->getZRotControl(),
                                   nd->getXScaleControl(), nd->getYScaleControl(), nd->getZScaleControl(),
                                   nd->getScaleControl()})
            keys += p->getNumKeys();
    }
    std::printf("record drag 60 s at 30 fps, a tick every %.3f ms (%d ticks): %d frames keyed, %ld keys, "
                "undo history %.1f MB, peak RSS %.1f MB\n",
                tickNs / 1e6, ticks, framesKeyed(), keys, double(kxUndoStack->memoryUsed()) / (1024.0 * 1024.0),
                double(peakRssKb()) / 1024.0);
    // Keying cost must not grow with the length of the recording.
    std::printf("record drag ticks: first %d %.1f us, last %d %.1f us on average\n", window,
                double(firstNs) / window / 1000.0, window, double(lastNs) / window / 1000.0);
    std::fflush(stdout);
    kxUndoStack->clear();
}

}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("reference: the plain algorithm, a fresh unguarded elimination per channel on copies of the "
                "system, then the sum\n");
    // Memory first, so that the peak is the drags' and not the benchmarks'.
    const int windowSeconds = qEnvironmentVariableIntValue("SWAY_BENCH_DRAG_SECONDS") > 0
        ? qEnvironmentVariableIntValue("SWAY_BENCH_DRAG_SECONDS")
        : 30;
    // SWAY_BENCH_DRAG_SECONDS=0: the timed ticks alone.
    const bool drags = !qEnvironmentVariableIsSet("SWAY_BENCH_DRAG_SECONDS")
        || qEnvironmentVariableIntValue("SWAY_BENCH_DRAG_SECONDS") > 0;
    if (drags) {
        buildRig(BigBoneCount, BigDotCount);
        windowDrag(BigBoneCount, BigDotCount, windowSeconds);
        tearDownRig();
    }
    buildRig();
    if (drags)
        simulateLongDrag(windowDrag(BoneCount, DotCount, windowSeconds));

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double append = reporter.medians["BM_TickAppend"];
    const double appendReference = reporter.medians["BM_TickAppendReference"];
    const double floor = reporter.medians["BM_TickFloor"];
    const double fast = reporter.medians["BM_TickFast"];
    const double reference = reporter.medians["BM_TickReference"];
    const double blendSide = reporter.medians["BM_TickBlendSide"];
    const double keyWrites = reporter.medians["BM_TickKeyWrites"];
    tearDownRig();
    if (fast <= 0.0 || reference <= 0.0) {
        std::printf("tick benchmarks did not run\n");
        return 1;
    }
    std::printf("median re-keying tick: fast %.1f us, reference %.1f us\n", fast, reference);
    if (append > 0.0 && appendReference > 0.0) {
        std::printf("median appending tick: fast %.1f us, reference %.1f us\n", append, appendReference);
        std::printf("tick speedup bones=%d dots=%d: %.1fx\n", BoneCount, DotCount, appendReference / append);
    }
    if (append > 0.0 && floor > 0.0) {
        std::printf("median floor tick (plain vectors): %.1f us\n", floor);
        std::printf("tick floor ratio bones=%d dots=%d: %.2f\n", BoneCount, DotCount, append / floor);
    }
    if (blendSide > 0.0 && keyWrites > 0.0) {
        std::printf("median tick parts: blend %.1f us, key writes %.1f us\n", blendSide, keyWrites);
        std::printf("tick blend/keys ratio bones=%d dots=%d: %.2f\n", BoneCount, DotCount, blendSide / keyWrites);
    }
    return 0;
}
