// The plain per-channel elimination against the factored weights, for one
// blend of 2300 channels (100 nodes whose transform varies, 23 channels
// each): weights factored afresh, and weights through the elimination kept
// while the dots stand still (a drag), the control point moving each time.
#include "kxswayblend.h"

#include "kxmedianreporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace KxSwayBlend;

namespace {

const int kChannels = 2300;
// Each count needs a matching Arg in the registrations below, because main builds the benchmark
// name from it ("/16" for 16) and skips a count whose medians it can't find.
const int kDotCounts[] = {4, 16, 64};

struct Blend
{
    QVector<KxSwayBlendDot> dots;
    std::vector<double> values;   // channel c, dot k at c * N + k
    float cx = 0.0f;
    float cy = 0.0f;
};

// Seeding from n makes each call with the same n return the same blend, so the three benchmarks
// and the comparison in main work on identical data. The dots, the values and the control point
// draw from one generator, so changing the order of the draws changes them all.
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

// The control point of iteration i: a small circle around the blend's own.
float pointX(const Blend &blend, int i)
{
    // x repeats after about 628 iterations and y after about 483, so the point stays within 20
    // units on each axis while the pair rarely comes round together. At i = 0 x is unmoved and y
    // is 20 higher.
    return blend.cx + float(20.0 * std::sin(0.01 * i));
}

float pointY(const Blend &blend, int i)
{
    return blend.cy + float(20.0 * std::cos(0.013 * i));
}

// Every channel's value as the described plain elimination gives it.
double plainBlend(const Blend &blend, int n, float cx, float cy, std::vector<double> *out = nullptr)
{
    // The system depends on the dots and the control point but not on the channel, so it is built
    // once here and only the elimination is repeated per channel. b and w are allocated once and
    // reused as well.
    const KxSwayBlendSystem sys = buildBlendSystem(blend.dots, cx, cy);
    KxSwayMatrix b(sys.A.rows, 1);
    KxSwayMatrix w(sys.A.rows, 1);
    double sum = 0.0;
    for (int c = 0; c < kChannels; ++c) {
        // A channel's values lie side by side: with n = 16, channel 2 starts at index 32. The
        // matrices count from 1, so dot k goes to row k + 1.
        const double *v = blend.values.data() + size_t(c) * n;
        for (int k = 0; k < n; ++k)
            b(k + 1, 1) = v[k];
        const double value = evaluatePlainBlend(sys.A, b, w, blend.dots, sys.collinear, sys.tau, cx, cy);
        if (out)
            out->push_back(value);
        sum += value;
    }
    return sum;
}

// The weights must already be computed for this blend's dots and the wanted control point.
// evaluate gets no length, so n here has to match the dot count the weights were computed for.
double weightedBlend(const KxSwayBlendWeights &weights, const Blend &blend, int n, std::vector<double> *out = nullptr)
{
    double sum = 0.0;
    for (int c = 0; c < kChannels; ++c) {
        const double value = weights.evaluate(blend.values.data() + size_t(c) * n);
        if (out)
            out->push_back(value);
        sum += value;
    }
    return sum;
}

void BM_BlendElimination(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Blend blend = makeBlend(n);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainBlend(blend, n, pointX(blend, i), pointY(blend, i)));
        ++i;
    }
}

void BM_BlendWeightsFresh(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Blend blend = makeBlend(n);
    int i = 0;
    for (auto _ : state) {
        // A new object per iteration has no earlier elimination to reuse, so each pass pays for
        // the factorisation too.
        KxSwayBlendWeights weights;
        weights.compute(blend.dots, pointX(blend, i), pointY(blend, i));
        benchmark::DoNotOptimize(weightedBlend(weights, blend, n));
        ++i;
    }
}

void BM_BlendWeights(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Blend blend = makeBlend(n);
    // Declared outside the loop so that the elimination survives from one iteration to the next;
    // inside it, this would measure the same as BM_BlendWeightsFresh.
    KxSwayBlendWeights weights;
    int i = 0;
    for (auto _ : state) {
        weights.compute(blend.dots, pointX(blend, i), pointY(blend, i));
        benchmark::DoNotOptimize(weightedBlend(weights, blend, n));
        ++i;
    }
}

BENCHMARK(BM_BlendElimination)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BlendWeightsFresh)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BlendWeights)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);


}

int main(int argc, char **argv)
{
    // Initialize takes its own flags out of argv, so whatever is left over is unknown and ends the
    // run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("reference: the plain elimination per channel (evaluatePlainBlend); factored: weights "
                "eliminated afresh per blend; kept: the elimination kept while the dots stand still\n");
    for (int n : kDotCounts) {
        const std::string arg = "/" + std::to_string(n);
        const auto slow = reporter.medians.find("BM_BlendElimination" + arg);
        const auto fresh = reporter.medians.find("BM_BlendWeightsFresh" + arg);
        const auto quick = reporter.medians.find("BM_BlendWeights" + arg);
        // A benchmark filter can leave medians out. Without the plain or the kept one there is no
        // ratio to print, while a missing fresh one only shows as 0.0.
        if (slow == reporter.medians.end() || quick == reporter.medians.end() || !(quick->second > 0.0))
            continue;
        // The same output: the largest difference over a few control points.
        const Blend blend = makeBlend(n);
        // Kept across the eight control points, so the steps after the first check the reused
        // elimination as well. Steps of 97 reach iteration 679, just over one full swing of x.
        KxSwayBlendWeights weights;
        double largest = 0.0;
        for (int i = 0; i < 8; ++i) {
            std::vector<double> plain, weighted;
            plainBlend(blend, n, pointX(blend, i * 97), pointY(blend, i * 97), &plain);
            weights.compute(blend.dots, pointX(blend, i * 97), pointY(blend, i * 97));
            weightedBlend(weights, blend, n, &weighted);
            for (size_t c = 0; c < plain.size(); ++c)
                largest = std::max(largest, std::fabs(plain[c] - weighted[c]));
        }
        std::printf("median blend N=%d: plain %.1f us, factored %.1f us, kept %.1f us; largest difference %.3g\n",
                    n, slow->second, fresh != reporter.medians.end() ? fresh->second : 0.0, quick->second,
                    largest);
        std::printf("blend speedup N=%d channels=%d: %.1fx\n", n, kChannels, slow->second / quick->second);
    }
    return 0;
}
