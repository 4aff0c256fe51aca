// Reading and writing BVH motion: a generated figure of 30 joints (a root
// with six channels, 29 joints with three) and a frame count, read from
// memory and written back. After the runs, the growth exponent between 2,000
// and 20,000 frames: log(t(20000) / t(2000)) / log(10), 1 for linear.
#include "kxbvhexporter.h"
#include "kxbvhimporter.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Makes BVH text in memory and times the importer and the exporter on it, first under the
// benchmark library and then with a stopwatch at two sizes. generate() builds the text, import()
// turns it into a figure its caller owns, and exportFigure() writes such a figure back, so the
// export timings rest on a figure the importer made. Importer and exporter get the same kStep,
// which ties the generated frames to the exported range. A last pass hands the importer two
// oversized hierarchies and prints whether it refused them.
const int kJoints = 30;
const KxTime kStep = 160;

// Five limbs hanging off the root.
QByteArray generate(int frames)
{
    QByteArray text = "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 90 0\n"
                      "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
    int index = 1;
    // 4 * 6 + 5 = 29, which with the root makes kJoints. The channel count further down is worked
    // out from kJoints, so the limb lengths and the constant have to change together.
    for (int limb = 0; limb < 5; ++limb) {
        const int length = limb < 4 ? 6 : 5;  // 29 joints below the root
        for (int j = 0; j < length; ++j, ++index) {
            const QByteArray indent(j + 1, '\t');
            text += indent + "JOINT Joint" + QByteArray::number(index) + "\n" + indent + "{\n" + indent
                    + "\tOFFSET " + QByteArray::number(limb - 2) + " 10 0\n" + indent
                    + "\tCHANNELS 3 Zrotation Xrotation Yrotation\n";
        }
        // The joints of a limb are nested, each opened inside the one before, so the braces close
        // from the deepest joint outwards. Only that deepest joint gets an End Site.
        for (int j = length - 1; j >= 0; --j) {
            const QByteArray indent(j + 1, '\t');
            if (j == length - 1)
                text += indent + "\tEnd Site\n" + indent + "\t{\n" + indent + "\t\tOFFSET 0 5 0\n" + indent + "\t}\n";
            text += indent + "}\n";
        }
    }
    text += "}\nMOTION\nFrames: " + QByteArray::number(frames) + "\nFrame Time: 0.0333333\n";
    // 6 + 3 * 29 = 93 numbers on every motion line; this must match the CHANNELS lines above.
    const int channels = 6 + 3 * (kJoints - 1);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // The channel number shifts the phase, so the columns differ; values stay within -45
            // to 45.
            text += QByteArray::number(std::sin(0.01 * f + c) * 45.0, 'f', 4);
            text += c + 1 < channels ? ' ' : '\n';
        }
    }
    return text;
}

std::unique_ptr<KxSkeleton> import(const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    KxBvhImporter importer;
    importer.setTimeStep(kStep);
    if (!importer.read(&buffer, QStringLiteral("bench.bvh")))
        std::fprintf(stderr, "%s\n", qPrintable(importer.errorString()));
    // The figure outlives the importer, which goes when this function returns.
    return std::unique_ptr<KxSkeleton>(importer.takeFigure());
}

// Written to /dev/null as to a file, so that growing an in-memory copy of
// the output is not what gets measured.
bool exportFigure(const KxSkeleton *figure, int frames)
{
    QFile sink(QStringLiteral("/dev/null"));
    sink.open(QIODevice::WriteOnly);
    KxBvhExporter exporter(figure);
    // Frame 0 is at time 0, so the last of 2,000 frames is at 1,999 * 160 = 319,840.
    exporter.setRange(KxTimeRange(0, KxTime((frames - 1) * kStep)));
    exporter.setTimeStep(kStep);
    if (exporter.write(&sink))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(exporter.errorString()));
    return false;
}

void BM_ImportBvh(benchmark::State &state)
{
    const QByteArray text = generate(int(state.range(0)));
    for (auto _ : state) {
        // The figure is freed at the end of each pass, inside the timed loop, so the time covers
        // building and freeing it.
        auto figure = import(text);
        benchmark::DoNotOptimize(figure.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["file_MiB"] = double(text.size()) / (1024.0 * 1024.0);
}

void BM_ExportBvh(benchmark::State &state)
{
    const int frames = int(state.range(0));
    // Generated and imported once before the loop, so only the export is timed.
    const auto figure = import(generate(frames));
    for (auto _ : state) {
        if (!exportFigure(figure.get(), frames))
            state.SkipWithError("export failed");
    }
}

// Best of a few runs, in seconds.
template<typename F>
double best(F run)
{
    // Far above any real run, so the first run replaces it.
    double fastest = 1e30;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        fastest = std::min(fastest, double(timer.nsecsElapsed()) * 1e-9);
    }
    return fastest;
}

void reportGrowth()
{
    double importTime[2], exportTime[2];
    const int frames[2] = {2000, 20000};
    for (int i = 0; i < 2; ++i) {
        const QByteArray text = generate(frames[i]);
        importTime[i] = best([&] { import(text); });
        // The timed runs threw their figures away, so one more import supplies the figure to
        // export.
        const auto figure = import(text);
        exportTime[i] = best([&] { exportFigure(figure.get(), frames[i]); });
        std::printf("%d joints x %d frames: import %.1f ms, export %.1f ms\n", kJoints, frames[i],
                    importTime[i] * 1e3, exportTime[i] * 1e3);
    }
    // The sizes differ by a factor of ten and log10(10) is 1, so the logarithm of the time ratio
    // is already the exponent: 10 ms to 100 ms gives 1.00, 10 ms to 200 ms gives 1.30.
    std::printf("growth exponent 2,000 -> 20,000 frames: import %.2f, export %.2f (goal <= 1.1)\n",
                std::log10(importTime[1] / importTime[0]), std::log10(exportTime[1] / exportTime[0]));
}

// Files that were slow to refuse: 16 MB of joints whose braces never close,
// and a million joints. Each is refused at the joint limit.
void reportRefusals()
{
    QByteArray open = "HIERARCHY\nROOT a\n{\n";
    for (int i = 0; open.size() < 16 * 1024 * 1024; ++i)
        open += "JOINT j" + QByteArray::number(i) + " {\n";
    // Here every joint closes before the next opens, so they are siblings under the root. With no
    // channels and no frames, no motion values have to follow.
    QByteArray million = "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 0\n";
    for (int i = 0; i < 1000000; ++i)
        million += "JOINT j" + QByteArray::number(i) + "\n{\nOFFSET 0 1 0\nCHANNELS 0\n}\n";
    million += "}\nMOTION\nFrames: 0\nFrame Time: 0.03\n";
    for (const auto &[name, text] : {std::make_pair("16 MB of unclosed joints", &open),
                                     std::make_pair("1,000,000 joints", &million)}) {
        bool refused = false;
        // The init capture copies the pointer, as a C++17 lambda cannot capture a structured
        // binding by reference; the texts themselves are not copied.
        const double seconds = best([&, t = text] {
            QBuffer buffer;
            buffer.setData(*t);
            buffer.open(QIODevice::ReadOnly);
            KxBvhImporter importer;
            refused = !importer.read(&buffer, QStringLiteral("bench.bvh"));
        });
        std::printf("%s: %s in %.1f ms\n", name, refused ? "refused" : "READ", seconds * 1e3);
    }
}

}

BENCHMARK(BM_ImportBvh)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBvh)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Both reports run after the benchmarks, whatever filter was given on the command line.
    reportGrowth();
    reportRefusals();
    return 0;
}
