// Whole blend ticks on a large figure: the fast route (one factorisation per
// blend) against the plain algorithm (a fresh unguarded elimination per
// channel on copies of the system, then the sum), a Record drag on the real
// event loop and wall clock, and the memory a long Record drag takes with
// its undo history.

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

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"
#include "kxundostackhold.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>

namespace {

const int BoneCount = 100;
const int DotCount = 16;

struct Rig
{
    KxSkeleton *figure = nullptr;
    KxSwayPane *pane = nullptr;
    KxSwayLayer *layer = nullptr;
    KxSwayManualClock *clock = nullptr;
};

Rig g_rig;

// Ten chains of ten bones; every bone gets different values in every dot.
void buildRig()
{
    kxScene->clear();
    kxUndoStack->setEnabled(false);
    auto *figure = new KxSkeleton(QStringLiteral("BenchFigure"));
    const KxRotationOrder::Order orders[] = {KxRotationOrder::XYZ, KxRotationOrder::ZXY, KxRotationOrder::YZX};
    for (int chain = 0; chain < 10; ++chain) {
        KxBone *parent = nullptr;
        for (int link = 0; link < BoneCount / 10; ++link) {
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
    for (int d = 0; d < DotCount; ++d) {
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
// pointer moving on every tick. Returns the mean tick length in ns.
qint64 realTimeDrag(int seconds)
{
    KxSwayLayer *layer = g_rig.layer;
    resetRecording();
    layer->setClock(new KxSwayElapsedClock);
    g_rig.clock = nullptr;

    int ticks = 0;
    qint64 lastTickNs = 0;
    QElapsedTimer wall;
    const QMetaObject::Connection moved = QObject::connect(layer->getPlayTimer(), &QTimer::timeout, layer, [&]() {
        // Runs after the layer's tick: the position it just took is compared
        // with the wall time now.
        ++ticks;
        lastTickNs = wall.nsecsElapsed();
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

    const double wallMs = double(lastTickNs) / 1e6;
    const double ratio = wallMs > 0.0 ? double(layer->getRecordTicks()) / (4.8 * wallMs) : 0.0;
    std::printf("record realtime drag %d s on the event loop: %d ticks (%.0f per second, %.1f us each), "
                "%d frames keyed, undo history %.1f MB, peak RSS %.1f MB\n",
                seconds, ticks, ticks / (wallMs / 1000.0), wallMs * 1000.0 / std::max(ticks, 1), framesKeyed(),
                double(kxUndoStack->memoryUsed()) / (1024.0 * 1024.0), double(peakRssKb()) / 1024.0);
    std::printf("record realtime ratio bones=%d dots=%d: %.3f\n", BoneCount, DotCount, ratio);
    std::fflush(stdout);

    auto *clock = new KxSwayManualClock;
    layer->setClock(clock);
    g_rig.clock = clock;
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

    buildRig();
    std::printf("reference: the plain algorithm, a fresh unguarded elimination per channel on copies of the "
                "system, then the sum\n");
    // Memory first, so that the peak is the drags' and not the benchmarks'.
    const qint64 tickNs = realTimeDrag(10);
    simulateLongDrag(tickNs);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double fast = reporter.medians["BM_TickFast"];
    const double reference = reporter.medians["BM_TickReference"];
    const double blendSide = reporter.medians["BM_TickBlendSide"];
    const double keyWrites = reporter.medians["BM_TickKeyWrites"];
    tearDownRig();
    if (fast <= 0.0 || reference <= 0.0) {
        std::printf("tick benchmarks did not run\n");
        return 1;
    }
    std::printf("median tick: fast %.1f us, reference %.1f us\n", fast, reference);
    std::printf("tick speedup bones=%d dots=%d: %.1fx\n", BoneCount, DotCount, reference / fast);
    if (blendSide > 0.0 && keyWrites > 0.0) {
        std::printf("median tick parts: blend %.1f us, key writes %.1f us\n", blendSide, keyWrites);
        std::printf("tick blend/keys ratio bones=%d dots=%d: %.2f\n", BoneCount, DotCount, blendSide / keyWrites);
    }
    return 0;
}
