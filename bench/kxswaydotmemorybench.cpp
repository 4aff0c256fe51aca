// Where a dot's bytes go on a large figure: the heap a dot takes per node
// record (against the 40 bytes of its ten floats) and the scene-file bytes
// per record. Reported as counters; the timing is only the capture.

#include "kxswaynodedata.h"
#include "kxswaypose.h"

#include "kxfigureloader.h"
#include "kxoutfile.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<KxSkeleton> makeFigure(int bones)
{
    QJsonArray list;
    for (int i = 0; i < bones; ++i) {
        QJsonObject bone{{"name", QStringLiteral("b%1").arg(i)}};
        if (i > 0)
            bone.insert("parent", QStringLiteral("b%1").arg((i - 1) / 4));
        list.append(bone);
    }
    const QByteArray json = QJsonDocument(QJsonObject{{"name", "big"}, {"bones", list}}).toJson();
    QString error;
    return std::unique_ptr<KxSkeleton>(KxFigureLoader::fromJson(json, QStringLiteral("big.json"), &error));
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_DotOnLargeFigure(benchmark::State &state)
{
    const int bones = int(state.range(0));
    std::unique_ptr<KxSkeleton> figure = makeFigure(bones);
    const int dots = 8;
    double bytesPerDot = 0.0;
    double records = 0.0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        std::vector<std::unique_ptr<KxSwayPose>> made;
        for (int d = 0; d < dots; ++d)
            made.emplace_back(new KxSwayPose(float(d), 0.0f, figure.get(), true));
        bytesPerDot = double(heapInUse() - before) / dots;
        records = made.front()->getNumNodeData();
    }
    // The file side: one record's sections as the scene file stores them.
    std::unique_ptr<KxSwayPose> dot(new KxSwayPose(0.0f, 0.0f, figure.get(), true));
    KxOutFile out(dot->getNodeData(0), [](const KxBase *) { return qint32(0); });
    dot->getNodeData(0)->save(&out);
    const double fileBytesPerRecord = double(out.takeSections().size()) + 8.0;  // + class and size words
    state.counters["records"] = records;
    state.counters["heap_bytes_per_dot"] = bytesPerDot;
    state.counters["heap_bytes_per_record"] = bytesPerDot / records;
    state.counters["data_bytes_per_record"] = 10 * sizeof(float);
    state.counters["file_bytes_per_record"] = fileBytesPerRecord;
}
BENCHMARK(BM_DotOnLargeFigure)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
