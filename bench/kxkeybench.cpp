// Cost of keying float properties inside one undo hold, as a recorded drag
// does: time per key change, and undo memory per change.
#include "kxfloatproperty.h"
#include "kxnode.h"
#include "kxundostack.h"
#include "kxundostackhold.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// A 60 s recording of a 21-bone figure: each frame keys ten controls of
// every node; a preview drag re-keys one frame over and over.
void BM_RecordDrag(benchmark::State &state)
{
    const int changes = int(state.range(0));
    const bool sameFrame = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        kxUndoStack->clear();
        std::vector<std::unique_ptr<KxNode>> nodes;
        for (int i = 0; i < 22; ++i)
            nodes.push_back(std::make_unique<KxNode>(QStringLiteral("n%1").arg(i)));
        const long before = residentKiB();
        state.ResumeTiming();
        {
            KxUndoStackHold hold;
            int done = 0;
            for (int frame = 0; done < changes; ++frame) {
                const KxTime t = sameFrame ? 0 : frame * 160;
                for (auto &node : nodes) {
                    for (int c = 0; c < 10 && done < changes; ++c, ++done) {
                        auto *p = static_cast<KxFloatProperty *>(node->getProperty(c));
                        p->setValue(float(frame + c), t);
                    }
                }
            }
            hold.accept(QStringLiteral("Swaying"));
        }
        state.PauseTiming();
        state.counters["undo_bytes_per_change"] = double(kxUndoStack->memoryUsed()) / changes;
        state.counters["rss_MiB_growth"] = double(residentKiB() - before) / 1024.0;
        kxUndoStack->clear();
        nodes.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * changes);
}

}

BENCHMARK(BM_RecordDrag)->Args({1800000, 0})->Args({1800000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
