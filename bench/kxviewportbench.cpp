// One viewport frame of a 50-joint, 100,000-vertex skinned figure posed
// anew every frame: with the OpenGL view (GPU skinning) and, for the same
// figure, the stick drawing alone. Needs an X server with OpenGL, e.g.
//   tests/support/xvfb-run-test.sh build/bin/kxviewportbench

#include "kxmedianreporter.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxglviewport.h"
#include "kxmesh.h"
#include "kxobject.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxviewport.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

const int JointCount = 50;
const int Rings = 500;
const int Around = 200;  // Rings x Around = 100,000 vertices
const float Height = 1.8f;

KxViewport *g_view = nullptr;
QList<KxBone *> g_bones;
int g_frame = 0;

// A tube standing on the floor, skinned to a chain of joints up its middle:
// every ring follows the four joints nearest to it.
void buildFigure()
{
    auto *figure = new KxSkeleton(QStringLiteral("Tube"));
    const float step = Height / float(JointCount);
    KxBone *parent = nullptr;
    auto *mesh = new KxMesh;
    for (int j = 0; j < JointCount; ++j) {
        auto *bone = new KxBone(QStringLiteral("j%1").arg(j));
        bone->setOrigin(KxVec3(0.0f, j == 0 ? 0.0f : step, 0.0f));
        if (parent)
            bone->setParentBone(parent);
        figure->addBone(bone);
        g_bones.append(bone);
        mesh->joints.append(bone);
        KxMatrix4 inverse;
        inverse.setTranslation(KxVec3(0.0f, -step * float(j), 0.0f));
        mesh->inverseBindMatrices.append(inverse);
        parent = bone;
    }
    for (int r = 0; r < Rings; ++r) {
        const float y = Height * float(r) / float(Rings - 1);
        const float at = y / step;
        const int base = qBound(0, int(std::floor(at)) - 1, JointCount - 4);
        std::array<quint16, 4> joints;
        std::array<float, 4> weights;
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
            joints[k] = quint16(base + k);
            weights[k] = 1.0f / (0.1f + std::abs(at - float(base + k) - 0.5f));
            sum += weights[k];
        }
        for (float &w : weights)
            w /= sum;
        for (int a = 0; a < Around; ++a) {
            const float angle = float(a) / float(Around) * 6.2831853f;
            mesh->positions.append(KxVec3(0.15f * std::cos(angle), y, 0.15f * std::sin(angle)));
            mesh->normals.append(KxVec3(std::cos(angle), 0.0f, std::sin(angle)));
            mesh->jointIndices.append(joints);
            mesh->jointWeights.append(weights);
        }
    }
    for (int r = 0; r + 1 < Rings; ++r) {
        for (int a = 0; a < Around; ++a) {
            const quint32 p = quint32(r * Around + a), q = quint32(r * Around + (a + 1) % Around);
            mesh->indices << p << p + Around << q << q << p + Around << q + Around;
        }
    }
    auto *object = new KxObject(QStringLiteral("TubeObject"));
    object->addMesh(mesh);
    figure->setObject(object);
    kxScene->addNode(figure);
}

void pose()
{
    ++g_frame;
    for (int j = 0; j < g_bones.size(); ++j) {
        g_bones[j]->getZRotControl()->setValue(3.0f * std::sin(0.1f * float(g_frame + j)));
        g_bones[j]->getXRotControl()->setValue(2.0f * std::cos(0.07f * float(g_frame + 2 * j)));
    }
}

void BM_GLFrame(benchmark::State &state)
{
    KxGLViewport *gl = g_view->glView();
    if (!gl) {
        state.SkipWithError("no OpenGL");
        return;
    }
    // A frame as the window shows it: a change, the event loop's paint,
    // composition and the swap. The view itself paces its repaints to the
    // screen's rate; asked directly, the frame's own cost shows.
    QEventLoop loop;
    QObject::connect(gl, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        pose();
        gl->update();
        loop.exec();
    }
    gl->makeCurrent();
    QOpenGLContext::currentContext()->functions()->glFinish();
    gl->doneCurrent();
}
BENCHMARK(BM_GLFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);

// The same frame with the figure hidden: what a GL frame costs before any
// mesh is drawn (the widget's framebuffer, composition and the swap).
void BM_GLEmptyFrame(benchmark::State &state)
{
    KxGLViewport *gl = g_view->glView();
    if (!gl) {
        state.SkipWithError("no OpenGL");
        return;
    }
    KxNode *figure = kxScene->getNodes().value(0);
    figure->setHidden(true);
    QEventLoop loop;
    QObject::connect(gl, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        pose();
        gl->update();
        loop.exec();
    }
    figure->setHidden(false);
}
BENCHMARK(BM_GLEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);

void BM_StickFrame(benchmark::State &state)
{
    QImage image(g_view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        pose();
        QPainter painter(&image);
        g_view->paintView(painter);
    }
}
BENCHMARK(BM_StickFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5);

}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    buildFigure();
    auto view = std::make_unique<KxViewport>();
    g_view = view.get();
    view->resize(800, 600);
    view->show();
    view->frameScene();
    QCoreApplication::processEvents();
    QByteArray renderer = "no OpenGL";
    if (KxGLViewport *gl = view->glView()) {
        gl->makeCurrent();
        if (QOpenGLContext::currentContext())
            renderer = reinterpret_cast<const char *>(
                QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER));
        gl->doneCurrent();
    }
    std::printf("renderer: %s\n", renderer.constData());

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double gl = reporter.medians["BM_GLFrame"];
    const double empty = reporter.medians["BM_GLEmptyFrame"];
    const double sticks = reporter.medians["BM_StickFrame"];
    view.reset();
    kxScene->clear();
    if (gl <= 0.0 || sticks <= 0.0) {
        std::printf("viewport benchmarks did not run (an X server with OpenGL is needed)\n");
        return 1;
    }
    std::printf("viewport frame ms verts=%d: %.2f (%s)\n", Rings * Around, gl, renderer.constData());
    std::printf("viewport empty GL frame ms: %.2f\n", empty);
    std::printf("viewport stick frame ms bones=%d: %.2f\n", JointCount, sticks);
    return 0;
}
