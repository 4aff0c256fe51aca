// Reading and writing a glTF character: a generated figure of 50 joints (five
// chains of ten), a skinned mesh of 100,000 vertices (two joints each) with
// one morph target, and a 1,000-frame clip on every joint's rotation and the
// morph. The file is made by the exporter and read back from memory; the
// run ends with the median times of both.
#include "kxmedianreporter.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxgltfexporter.h"
#include "kxgltfimporter.h"
#include "kxmesh.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Builds one keyed, skinned and morphed figure in code and times its export to glTF and the import
// of the result. figure() and file() each make their data on first use and keep it until the
// program ends, and file() is itself the export of figure(), so the importer reads what this
// exporter wrote. Both benchmarks report through a MedianReporter, from which main() takes the
// closing lines.
const int kJoints = 50;
const int kVertices = 100000;
const int kFrames = 1000;
const KxTime kStep = 160;

std::unique_ptr<KxSkeleton> makeFigure()
{
    auto figure = std::make_unique<KxSkeleton>(QStringLiteral("bench"));
    QVector<KxBone *> bones;
    for (int j = 0; j < kJoints; ++j) {
        auto *bone = new KxBone(QStringLiteral("joint%1").arg(j));
        // Joints 0, 10, 20, 30 and 40 start a chain, with x from 0 to 4 and no parent. The nine
        // after each hang off the joint appended just before; bones.last() is not evaluated for
        // joint 0, when the list is still empty.
        bone->setOrigin(j % 10 == 0 ? KxVec3(float(j / 10), 1.0f, 0.0f) : KxVec3(0.0f, 0.1f, 0.0f));
        bone->setParentBone(j % 10 == 0 ? nullptr : bones.last());
        figure->addBone(bone);
        bones.append(bone);
        // Two keyed controls give 2 * 1,000 * 50 = 100,000 rotation keys. Adding j shifts the
        // curves, so the joints do not move alike.
        for (int f = 0; f < kFrames; ++f) {
            bone->getXRotControl()->setValue(float(std::sin(0.01 * f + j) * 30.0), KxTime(f) * kStep);
            bone->getZRotControl()->setValue(float(std::cos(0.013 * f + j) * 20.0), KxTime(f) * kStep);
        }
    }
    auto *object = new KxObject(QStringLiteral("bench"));
    figure->setObject(object);
    auto *morph = new KxMorph(QStringLiteral("bulge"));
    object->addModifier(morph);
    for (int f = 0; f < kFrames; ++f)
        morph->getValueChannel()->setValue(float(0.5 + 0.5 * std::sin(0.02 * f)), KxTime(f) * kStep);

    auto *mesh = new KxMesh;
    mesh->name = QStringLiteral("body");
    // All per-vertex arrays, the morph offsets included, get the same length here, because the
    // loop below fills them by index.
    mesh->positions.resize(kVertices);
    mesh->normals.resize(kVertices);
    mesh->texCoords.resize(kVertices);
    mesh->jointIndices.resize(kVertices);
    mesh->jointWeights.resize(kVertices);
    KxMeshMorphTarget target;
    target.name = QStringLiteral("bulge");
    // Ties the mesh offsets to the morph whose value channel was keyed above.
    target.morph = morph;
    target.positionOffsets.resize(kVertices);
    for (int v = 0; v < kVertices; ++v) {
        // The vertices wind up a cylinder of radius 1 and height 2: the last one is at about 100
        // radians, some 16 turns. The normals point straight out and have length 1.
        const float a = float(v) * 0.001f;
        mesh->positions[v] = KxVec3(std::cos(a), float(v) / kVertices * 2.0f, std::sin(a));
        mesh->normals[v] = KxVec3(std::cos(a), 0.0f, std::sin(a));
        mesh->texCoords[v] = QVector2D(float(v % 317) / 317.0f, float(v) / kVertices);
        // Each vertex leans on a joint and its successor, wrapping at the end: vertex 49 uses
        // joints 49 and 0. The weights 0.75 and 0.25 add up to 1, and the two spare slots weigh
        // nothing.
        const quint16 j = quint16(v % kJoints);
        mesh->jointIndices[v] = {j, quint16((j + 1) % kJoints), 0, 0};
        mesh->jointWeights[v] = {0.75f, 0.25f, 0.0f, 0.0f};
        target.positionOffsets[v] = mesh->normals[v] * 0.01f;
    }
    mesh->morphTargets.append(target);
    // Each vertex starts a triangle with the next two, so the last start is kVertices - 3: 99,998
    // triangles.
    for (int v = 0; v + 2 < kVertices; ++v)
        mesh->indices << quint32(v) << quint32(v + 1) << quint32(v + 2);
    // jointIndices count into mesh->joints, so the bones must go in by creation order, each with
    // its matrix at the same index.
    for (KxBone *bone : bones) {
        mesh->joints.append(bone);
        KxMatrix4 inverse;
        inverse.setTranslation(-bone->getWorldTransform(0).translation());
        mesh->inverseBindMatrices.append(inverse);
    }
    object->addMesh(mesh);
    return figure;
}

QByteArray exportFigure(const KxSkeleton *figure)
{
    KxGltfExporter exporter(figure);
    exporter.setRange(KxTimeRange(0, KxTime(kFrames - 1) * kStep));
    exporter.setTimeStep(kStep);
    QByteArray data;
    if (!exporter.write(&data, true))
        std::fprintf(stderr, "%s\n", qPrintable(exporter.errorString()));
    return data;
}

// The benchmark functions are entered several times, for repetitions and to settle the iteration
// count; the static keeps them all on one figure.
const KxSkeleton *figure()
{
    static const std::unique_ptr<KxSkeleton> made = makeFigure();
    return made.get();
}

const QByteArray &file()
{
    static const QByteArray data = exportFigure(figure());
    return data;
}

void BM_ImportGltf(benchmark::State &state)
{
    // Fetched before the loop, so that building the figure and exporting it stay out of the import
    // time.
    const QByteArray &data = file();
    for (auto _ : state) {
        KxGltfImporter importer;
        importer.setTimeStep(kStep);
        if (!importer.read(data, QStringLiteral("bench.glb"))) {
            state.SkipWithError(qPrintable(importer.errorString()));
            // SkipWithError() marks the run as failed but does not leave the loop.
            break;
        }
        std::unique_ptr<KxSkeleton> back(importer.takeFigure());
        benchmark::DoNotOptimize(back.get());
    }
    state.counters["file_MiB"] = double(data.size()) / (1024.0 * 1024.0);
}

void BM_ExportGltf(benchmark::State &state)
{
    for (auto _ : state) {
        const QByteArray data = exportFigure(figure());
        if (data.isEmpty()) {
            state.SkipWithError("export failed");
            break;
        }
        benchmark::DoNotOptimize(data.constData());
    }
}

}

// The median is an aggregate that exists only with repetitions; without them the reporter would
// store nothing for main() to print.
BENCHMARK(BM_ImportGltf)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ExportGltf)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The keys must equal the benchmark function names. A benchmark that was filtered out has no
    // entry, and operator[] then gives 0.0.
    std::printf("gltf import ms verts=%d frames=%d: %.1f\n", kVertices, kFrames, reporter.medians["BM_ImportGltf"]);
    std::printf("gltf export ms verts=%d frames=%d: %.1f\n", kVertices, kFrames, reporter.medians["BM_ExportGltf"]);
    return 0;
}
