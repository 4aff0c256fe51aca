// Where a dot's bytes go on a large figure: the heap a dot takes per node
// record (against the 40 bytes of its ten floats) and the scene-file bytes
// per record. Reported as counters; the timing is only the capture. Also
// prints the scene-file bytes per record of dots saved in a whole scene.

#include "kxswayelementdata.h"
#include "kxswaynodedata.h"
#include "kxswayplugin.h"
#include "kxswaypose.h"

#include "kxbone.h"
#include "kxfigureloader.h"
#include "kxfloatproperty.h"
#include "kxoutfile.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxskeleton.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <malloc.h>

#include <cstdio>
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
// Saves the dots as the figure's data item, so that only they reach the
// file beside the figure.
class DotsItem : public KxSwayElementData
{
public:
    std::vector<KxSwayPose *> dots;
    void save(KxOutFile *file) const override
    {
        file->startSection(0x201);
        for (size_t i = 0; i < dots.size(); ++i)
            file->writePointer(dots[i], short(i));
        file->endSection();
    }
};

// Every bone's values set to numbers that do not repeat, so that packing
// gains nothing from the values themselves (a real pose packs better).
void scramble(KxSkeleton *figure, quint32 seed)
{
    for (KxBone *bone : figure->getAllBones()) {
        for (int i = 0; i < bone->getNumProperties(); ++i) {
            if (auto *p = qobject_cast<KxFloatProperty *>(bone->getProperty(i))) {
                seed = seed * 1664525u + 1013904223u;
                p->setValue(float(seed >> 8) / float(1 << 24) * 90.0f - 45.0f);
            }
        }
    }
}

// The scene file's bytes per record: the file with dots less the file
// without, over the records the dots hold.
void printSceneFileBytesPerRecord(int bones)
{
    kxScene->clear();
    KxSkeleton *figure = makeFigure(bones).release();
    kxScene->addNode(figure);
    auto *item = new DotsItem;
    item->setNode(figure);
    figure->addDataItem(item);
    QByteArray without, with;
    QString error;
    if (!KxSceneFile::saveToData(&without, &error)) {
        std::printf("scene file bytes per record bones=%d: not saved: %s\n", bones, qPrintable(error));
        return;
    }
    const int dots = 8;
    std::vector<std::unique_ptr<KxSwayPose>> made;
    for (int d = 0; d < dots; ++d) {
        scramble(figure, quint32(d + 1));
        made.emplace_back(new KxSwayPose(float(d), 0.0f, figure, true));
        item->dots.push_back(made.back().get());
    }
    const bool saved = KxSceneFile::saveToData(&with, &error);
    item->dots.clear();
    kxScene->clear();
    if (!saved) {
        std::printf("scene file bytes per record bones=%d: not saved: %s\n", bones, qPrintable(error));
        return;
    }
    const double records = double(dots) * made.front()->getNumNodeData();
    const double perRecord = double(with.size() - without.size()) / records;
    std::printf("scene file bytes per record bones=%d: %.1f (scrambled values; 20 layers x 64 dots: %.0f MiB)\n", bones, perRecord,
                perRecord * records / dots * 20 * 64 / (1024 * 1024));
}

BENCHMARK(BM_DotOnLargeFigure)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}

int main(int argc, char **argv)
{
    // Dots hold an image, which needs a GUI application (without a screen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    QString error;
    if (!kxPluginMgr->addPlugin(kxSwayPluginDefinition(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    printSceneFileBytesPerRecord(10000);
    return 0;
}
