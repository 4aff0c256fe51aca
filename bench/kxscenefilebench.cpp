// Saving and loading a whole scene: figures whose every transform control
// carries a key per frame of a recording.
#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// figures x 22 nodes x 10 controls x frames keys.
void buildScene(int figures, int frames)
{
    // The benchmarks share one global scene, so each build starts by emptying it.
    kxScene->clear();
    // Undo stays off while the keys are set. Nothing returns early before it is switched on again,
    // and a new exit would have to keep the pair.
    kxUndoStack->setEnabled(false);
    for (int f = 0; f < figures; ++f) {
        auto *figure = new KxSkeleton(QStringLiteral("Figure%1").arg(f));
        KxBone *parent = nullptr;
        for (int b = 0; b < 21; ++b) {
            auto *bone = new KxBone(QStringLiteral("bone%1").arg(b));
            bone->setParentBone(parent);
            figure->addBone(bone);
            parent = bone;
        }
        // The figure is a node with keys of its own: 1 + 21 bones = 22 nodes.
        QList<KxNode *> nodes{figure};
        for (KxBone *bone : figure->getAllBones())
            nodes.append(bone);
        for (KxNode *node : nodes) {
            for (int c = 0; c < 10; ++c) {
                // The cast is unchecked, so the first ten properties of every node must be float
                // properties.
                auto *p = static_cast<KxFloatProperty *>(node->getProperty(c));
                // Values run from 0 to 44.5 and repeat every 90 frames, with keys 160 ticks apart.
                for (int t = 0; t < frames; ++t)
                    p->setValue(float(t % 90) * 0.5f, t * 160);
            }
        }
        kxScene->addNode(figure);
    }
    kxUndoStack->setEnabled(true);
}

void BM_SaveScene(benchmark::State &state)
{
    buildScene(int(state.range(0)), int(state.range(1)));
    QByteArray data;
    QString error;
    for (auto _ : state) {
        if (!KxSceneFile::saveToData(&data, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(data.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
    state.counters["file_KiB"] = double(data.size()) / 1024.0;
    kxScene->clear();
}

void BM_LoadScene(benchmark::State &state)
{
    buildScene(int(state.range(0)), int(state.range(1)));
    QByteArray data;
    QString error;
    // Saved once before the loop, so each pass loads the same bytes and no saving is timed.
    if (!KxSceneFile::saveToData(&data, &error))
        state.SkipWithError(qPrintable(error));
    for (auto _ : state) {
        // Checked and built in full, then thrown away: the open scene stays.
        if (!KxSceneFile::loadFromData(data, QStringLiteral("bench"), &error, false))
            state.SkipWithError(qPrintable(error));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
    kxScene->clear();
}

}

// The arguments are figures and frames: 6,600 keys for {1, 30}, 396,000 for {1, 1800} and
// 1,584,000 for {4, 1800}, so the steps show growth with frames and with figures apart.
BENCHMARK(BM_SaveScene)->Args({1, 30})->Args({1, 1800})->Args({4, 1800})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScene)->Args({1, 30})->Args({1, 1800})->Args({4, 1800})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
