// Painting a layer's canvas through its paint event: with the background
// (grid and dot images) rebuilt on every paint, and with the cached
// background, which leaves one pixmap copy and the style's dot,
// control-point and frame calls.

#include "kxswaylayer.h"
#include "kxswaylayerview.h"
#include "kxswaypane.h"
#include "kxswaypose.h"

#include "kxmedianreporter.h"

#include "kxstyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

const int DotCount = 64;
const int ImageCount = 16;

// Members are destroyed in reverse order, so the view goes before the layer it was given and the
// layer before its pane.
struct Canvas
{
    std::unique_ptr<KxSwayPane> pane;
    std::unique_ptr<KxSwayLayer> layer;
    std::unique_ptr<KxSwayLayerView> view;
    std::unique_ptr<QPixmap> target;
};

Canvas g_canvas;

void buildCanvas(const QString &imageFile)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without the fill the corners around the ellipse would be
    // noise.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(200, 120, 60));
    painter.drawEllipse(8, 8, 80, 80);
    painter.end();
    image.save(imageFile);

    g_canvas.pane.reset(new KxSwayPane);
    g_canvas.pane->setMode(KxSwayPane::PreviewMode);
    g_canvas.layer.reset(new KxSwayLayer(g_canvas.pane.get(), nullptr, QStringLiteral("Layer 1"),
                                         QStringLiteral("Layer")));
    for (int i = 0; i < DotCount; ++i) {
        // Eight columns by eight rows: the last dot, i = 63, lands at (361, 272), still inside the
        // 400 x 300 view.
        KxSwayPose *dot = g_canvas.layer->newPose(25 + (i % 8) * 48, 20 + (i / 8) * 36);
        // 64 / 16 = 4, so dots 0, 4, 8 up to 60 carry the image. Every fifth dot is disabled, so
        // 0, 20, 40 and 60 are both.
        if (i % (DotCount / ImageCount) == 0) {
            dot->setImagePath(imageFile);
            dot->setImageScale(0.5);
        }
        dot->setDisabled(i % 5 == 0);
        g_canvas.layer->addPose(dot, false);
    }
    g_canvas.view.reset(new KxSwayLayerView(g_canvas.layer.get(), nullptr, QStringLiteral("SwayLayerView")));
    g_canvas.view->resize(400, 300);
    g_canvas.target.reset(new QPixmap(400, 300));
    // Loads the images once, as the first paint on screen would.
    g_canvas.view->render(g_canvas.target.get());
}

// refreshImage is the one difference from BM_PaintClean, so the gap between the two medians is the
// cost of rebuilding the background.
void BM_PaintDirty(benchmark::State &state)
{
    for (auto _ : state) {
        g_canvas.view->refreshImage();
        g_canvas.view->render(g_canvas.target.get());
    }
}

void BM_PaintClean(benchmark::State &state)
{
    for (auto _ : state)
        g_canvas.view->render(g_canvas.target.get());
}

BENCHMARK(BM_PaintDirty)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PaintClean)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}

int main(int argc, char **argv)
{
    // Runs before QApplication so that the benchmark flags are gone from argv when Qt parses it.
    benchmark::Initialize(&argc, argv);
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new KxStyle);

    // Lives until main returns, since the directory and the image in it are deleted with this
    // object.
    QTemporaryDir dir;
    buildCanvas(dir.filePath(QStringLiteral("dot.png")));

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double dirty = reporter.medians["BM_PaintDirty"];
    const double clean = reporter.medians["BM_PaintClean"];
    // g_canvas is global and would otherwise be destroyed after app, but widgets and pixmaps must
    // go while the application exists. This also covers the early return below.
    g_canvas.target.reset();
    g_canvas.view.reset();
    g_canvas.layer.reset();
    g_canvas.pane.reset();
    if (dirty <= 0.0 || clean <= 0.0) {
        std::printf("canvas benchmarks did not run\n");
        return 1;
    }
    std::printf("median paint: dirty background %.1f us, clean %.1f us\n", dirty, clean);
    std::printf("canvas paint speedup dots=%d: %.1fx\n", DotCount, dirty / clean);
    return 0;
}
