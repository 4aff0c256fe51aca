// Per-channel elimination against the factored weights, for one blend of
// 2300 channels (100 nodes whose transform varies, 23 channels each).
#include "kxswayblend.h"

#include "kxmedianreporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace KxSwayBlend;

namespace {

const int kChannels = 2300;
const int kDotCounts[] = {4, 16, 64};

struct Blend
{
    QVector<KxSwayBlendDot> dots;
    std::vector<double> values;   // channel c, dot k at c * N + k
    float cx = 0.0f;
    float cy = 0.0f;
};

Blend makeBlend(int n)
{
    std::mt19937 rng(1234 + n);
    std::uniform_real_distribution<float> pos(-300.0f, 300.0f);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    Blend blend;
    for (int k = 0; k < n; ++k)
        blend.dots.append({pos(rng), pos(rng)});
    blend.values.resize(size_t(n) * kChannels);
    for (double &v : blend.values)
        v = value(rng);
    blend.cx = pos(rng);
    blend.cy = pos(rng);
    return blend;
}

void BM_BlendElimination(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Blend blend = makeBlend(n);
    for (auto _ : state) {
        const KxSwayBlendSystem sys = buildBlendSystem(blend.dots, blend.cx, blend.cy);
        KxSwayMatrix b(sys.A.rows, 1);
        KxSwayMatrix w(sys.A.rows, 1);
        double sum = 0.0;
        for (int c = 0; c < kChannels; ++c) {
            const double *v = blend.values.data() + size_t(c) * n;
            for (int k = 0; k < n; ++k)
                b(k + 1, 1) = v[k];
            sum += evaluateBlend(sys.A, b, w, blend.dots, sys.collinear, sys.tau, blend.cx, blend.cy);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_BlendWeights(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Blend blend = makeBlend(n);
    for (auto _ : state) {
        KxSwayBlendWeights weights;
        weights.compute(blend.dots, blend.cx, blend.cy);
        double sum = 0.0;
        for (int c = 0; c < kChannels; ++c)
            sum += weights.evaluate(blend.values.data() + size_t(c) * n);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_BlendElimination)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BlendWeights)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);


}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (int n : kDotCounts) {
        const std::string arg = "/" + std::to_string(n);
        const auto slow = reporter.medians.find("BM_BlendElimination" + arg);
        const auto quick = reporter.medians.find("BM_BlendWeights" + arg);
        if (slow == reporter.medians.end() || quick == reporter.medians.end() || !(quick->second > 0.0))
            continue;
        std::printf("blend speedup N=%d channels=%d: %.1fx\n", n, kChannels, slow->second / quick->second);
    }
    return 0;
}
