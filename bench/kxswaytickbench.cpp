// Whole blend ticks on a large figure: the fast route (one factorisation per
// blend) against the per-channel elimination, and the memory a long Record
// drag takes with its undo history.

#include "kxcontrolpoint.h"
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

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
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

BENCHMARK(BM_TickFast)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TickReference)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median real time of every benchmark for the summary lines.
// A 60-second Record drag at 30 frames a second, undo history included. The
// drag timer fires on every pass of the event loop, so ticks come far more
// often than frames: one every 2 ms here, with the pointer moving on each,
// so most ticks re-key the frame the previous tick keyed.
void simulateLongDrag()
{
    KxSwayLayer *layer = g_rig.layer;
    kxScene->setTime(0);
    kxScene->setPlayRange(KxTimeRange(0, 4800));
    kxScene->setAnimRange(KxTimeRange(0, 4800));
    kxUndoStack->clear();
    const int frames = 60 * 30;
    const int tickMs = 2;
    const int ticks = 60 * 1000 / tickMs;
    const int window = 100;  // ticks timed at the start and at the end
    qint64 firstNs = 0;
    qint64 lastNs = 0;
    layer->startDrag(0.0f, 0.0f);
    for (int i = 1; i <= ticks; ++i) {
        g_rig.clock->advance(tickMs);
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
    std::printf("record drag 60 s at 30 fps, a tick every %d ms: %d frames, %ld keys, undo history %.1f MB, "
                "peak RSS %.1f MB\n",
                tickMs, frames, keys, double(kxUndoStack->memoryUsed()) / (1024.0 * 1024.0),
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
    // Memory first, so that the peak is the drag's and not the benchmarks'.
    simulateLongDrag();

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double fast = reporter.medians["BM_TickFast"];
    const double reference = reporter.medians["BM_TickReference"];
    tearDownRig();
    if (fast <= 0.0 || reference <= 0.0) {
        std::printf("tick benchmarks did not run\n");
        return 1;
    }
    std::printf("median tick: fast %.1f us, reference %.1f us\n", fast, reference);
    std::printf("tick speedup bones=%d dots=%d: %.1fx\n", BoneCount, DotCount, reference / fast);
    return 0;
}
