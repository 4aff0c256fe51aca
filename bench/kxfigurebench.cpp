// Large figures: loading one from its JSON description, saving and loading
// it as a scene, and drawing it in the viewport, for a chain of bones (each
// the child of the one before) and for flat bones (all roots). Ends with the
// growth exponent of load time from 10,000 to 100,000 bones, which stays
// near 1 when loading is linear.
#include "kxbone.h"
#include "kxfigureloader.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxskeleton.h"
#include "kxviewport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

enum Shape { Chain = 0, Flat = 1 };

const char *shapeName(int shape)
{
    return shape == Chain ? "chain" : "flat";
}

QByteArray figureJson(int shape, int bones)
{
    QJsonArray list;
    for (int i = 0; i < bones; ++i) {
        QJsonObject bone{{"name", QStringLiteral("b%1").arg(i)}};
        if (shape == Chain) {
            bone.insert("origin", QJsonArray{0.0, 1.0 - 0.0001 * i, 0.0});
            if (i > 0)
                bone.insert("parent", QStringLiteral("b%1").arg(i - 1));
        } else {
            bone.insert("origin", QJsonArray{0.001 * (i % 1000), 0.001 * (i / 1000), 0.0});
        }
        list.append(bone);
    }
    return QJsonDocument(QJsonObject{{"name", "Big"}, {"bones", list}}).toJson(QJsonDocument::Compact);
}

KxSkeleton *loadFigure(const QByteArray &json, benchmark::State *state)
{
    QString error;
    KxSkeleton *figure = KxFigureLoader::fromJson(json, QStringLiteral("bench.json"), &error);
    if (!figure && state)
        state->SkipWithError(qPrintable(error));
    return figure;
}

void setLabel(benchmark::State &state)
{
    state.SetLabel(shapeName(int(state.range(0))));
    state.counters["bones"] = double(state.range(1));
}

void BM_LoadFigure(benchmark::State &state)
{
    const QByteArray json = figureJson(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        std::unique_ptr<KxSkeleton> figure(loadFigure(json, &state));
        state.PauseTiming();
        figure.reset();
        state.ResumeTiming();
    }
    setLabel(state);
}

void BM_SaveScene(benchmark::State &state)
{
    kxScene->clear();
    kxScene->addNode(loadFigure(figureJson(int(state.range(0)), int(state.range(1))), &state));
    QByteArray data;
    QString error;
    for (auto _ : state) {
        if (!KxSceneFile::saveToData(&data, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["file_KiB"] = double(data.size()) / 1024.0;
    setLabel(state);
    kxScene->clear();
}

void BM_LoadScene(benchmark::State &state)
{
    kxScene->clear();
    kxScene->addNode(loadFigure(figureJson(int(state.range(0)), int(state.range(1))), &state));
    QByteArray data;
    QString error;
    if (!KxSceneFile::saveToData(&data, &error))
        state.SkipWithError(qPrintable(error));
    for (auto _ : state) {
        // In full, replacing the open scene (the figure goes, its copy comes).
        if (!KxSceneFile::loadFromData(data, QStringLiteral("bench"), &error))
            state.SkipWithError(qPrintable(error));
    }
    setLabel(state);
    kxScene->clear();
}

void BM_DrawFigure(benchmark::State &state)
{
    kxScene->clear();
    kxScene->addNode(loadFigure(figureJson(int(state.range(0)), int(state.range(1))), &state));
    KxViewport view;
    view.resize(640, 480);
    view.frameScene();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    setLabel(state);
    kxScene->clear();
}

// The flat figure at 10,000 bones too, so each step compares with itself.
void shapes(benchmark::internal::Benchmark *b)
{
    b->Args({Chain, 10000})->Args({Flat, 10000})->Args({Flat, 100000})->Unit(benchmark::kMillisecond);
}

// Best of a few runs: the least disturbed by the rest of the machine.
double loadSeconds(const QByteArray &json)
{
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<KxSkeleton> figure(loadFigure(json, nullptr));
        best = std::min(best, double(clock.nsecsElapsed()) * 1e-9);
    }
    return best;
}

void printGrowth()
{
    const int small = 10000, large = 100000;
    for (int shape : {Chain, Flat}) {
        const double a = loadSeconds(figureJson(shape, small));
        const double b = loadSeconds(figureJson(shape, large));
        const double exponent = std::log(b / a) / std::log(double(large) / small);
        std::printf("load growth %s bones=%d..%d: %.3f s .. %.3f s, exponent %.2f (goal <= 1.2)\n", shapeName(shape),
                    small, large, a, b, exponent);
    }
}

}

BENCHMARK(BM_LoadFigure)->Apply(shapes);
BENCHMARK(BM_SaveScene)->Apply(shapes);
BENCHMARK(BM_LoadScene)->Apply(shapes);
BENCHMARK(BM_DrawFigure)->Apply(shapes);

int main(int argc, char **argv)
{
    // The viewport draws into an image; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    printGrowth();
    return 0;
}
