// Viewport repaints during a 5 s Preview drag in a real posewright window
// on its own Xvfb display, mouse moves through the X server; the drag's
// tick rate (the layer timer) beside it. The paints should keep up with the
// display (at least 50 a second) without following every tick.
#include "kxe2esession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtMath>

#include <cstdio>

namespace {
// Starts the application on a display of its own, fills a pane with poses by script, then circles
// the mouse over it while probes count viewport paints and timer ticks. previewDrag() leaves the
// two rates and any failure text in globals, and main() prints them once the benchmark library is
// done. The order inside the drag matters: press, start the counters, move, read the counters, and
// only then release.
const int BoneCount = 100;
const int DotCount = 16;
const int DragMs = 5000;

// A root and three chains of 33 bones.
bool writeFigure(const QString &fileName)
{
    QJsonArray bones;
    bones.append(QJsonObject{{"name", "root"}, {"origin", QJsonArray{0, 1, 0}}});
    for (int c = 0; c < 3; ++c) {
        // The chains leave the root at 90, 210 and 330 degrees, so the first points straight up;
        // its bone 33 lies 0.99 above the root.
        const double a = c * 2.0 * M_PI / 3.0 + M_PI / 2.0;
        // 1 + 3 * 33 = 100. BoneCount - 1 has to divide by 3, or the figure has fewer bones than
        // the result line says: 101 would still build 100.
        for (int j = 1; j <= (BoneCount - 1) / 3; ++j) {
            QJsonObject bone{{"name", QStringLiteral("c%1b%2").arg(c).arg(j)},
                             {"parent", j == 1 ? QStringLiteral("root") : QStringLiteral("c%1b%2").arg(c).arg(j - 1)},
                             {"origin", QJsonArray{0.03 * j * qCos(a), 1 + 0.03 * j * qSin(a), 0}}};
            bones.append(bone);
        }
    }
    const QJsonObject figure{{"version", 1}, {"name", "Bench"}, {"label", "Bench Figure"},
                             {"origin", QJsonArray{0, 0, 0}}, {"rotationOrder", "XYZ"}, {"bones", bones}};
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(figure).toJson()) > 0;
}

double paintsPerSecond = 0;
double ticksPerSecond = 0;
QString failure;

void previewDrag(benchmark::State &state)
{
    for (auto _ : state) {
        KxE2eSession s;
        const QString figure = s.path(QStringLiteral("bench-figure.json"));
        QString error;
        // The conditions run from left to right and stop at the first failure, so the application
        // starts only after its figure file is written and its display is up.
        if (!writeFigure(figure) || !s.startDisplay(&error)
            || !s.startApp({QStringLiteral("--no-state"), QStringLiteral("--figure"), figure}, &error)) {
            failure = error;
            state.SkipWithError("posewright did not start");
            return;
        }
        // Sixteen dots on a 4 x 4 grid, each bending every bone its own way.
        bool ok = false;
        // The angle for dot k and bone i is one of eleven steps from -20 to 20: k = 1, i = 2 gives
        // (13 % 11 - 5) * 4 = -12. Dot 6 lands at (120, 60). The closing 1 is the script's result.
        s.script(QStringLiteral(
                     "var f = Scene.getPrimarySelection(); var pane = MainWindow.getPaneMgr().findPane('KxSwayPane');"
                     "pane.setMode(0); var layer = pane.getActiveLayer(); var names = [];"
                     "for (var i = 0; i < f.getNumBones(); ++i) names.push(f.getBone(i).objectName);"
                     "for (var k = 0; k < %1; ++k) {"
                     "  for (var i = 0; i < names.length; ++i)"
                     "    f.findBone(names[i]).getZRotControl().setStaticValue(((k * 7 + i * 3) % 11 - 5) * 4);"
                     "  layer.addPose(60 * (k % 4), 60 * Math.floor(k / 4));"
                     "}"
                     "layer.zoomToFit(); pane.setMode(1); layer.zoomToFit(); 1")
                     .arg(DotCount),
                 &ok);
        const QRect canvas = s.rect(QStringLiteral("Probe.widgetRect('KxSwayLayerView')"));
        if (!ok || !canvas.isValid()) {
            failure = s.script(QStringLiteral("1"));
            state.SkipWithError("the scene could not be set up");
            return;
        }
        const QPoint c = canvas.center();
        // A quarter of the shorter side keeps the whole circle inside the canvas.
        const int r = qMin(canvas.width(), canvas.height()) / 4;
        // Pressed at angle 0, where the first move of the loop also is, so the drag begins without
        // a jump.
        s.press(c + QPoint(r, 0));
        // Counting starts after the setup and the press, so that their repaints are not asked for
        // in the rate.
        s.script(QStringLiteral("Probe.countTimers(MainWindow.getPaneMgr().findPane('KxSwayPane').getActiveLayer()); "
                                "Probe.countPaints('KxViewport')"));
        QElapsedTimer wall;
        wall.start();
        // Time ends the loop, not a number of steps. At 0.15 radians a step, one turn takes about
        // 42 moves.
        for (int step = 0; wall.elapsed() < DragMs; ++step) {
            const double a = step * 0.15;
            s.move(c + QPoint(int(r * qCos(a)), int(r * qSin(a))));
        }
        const int paints = s.script(QStringLiteral("Probe.paints()")).toInt();
        const int ticks = s.script(QStringLiteral("Probe.timerTicks()")).toInt();
        // The last move and the two probe calls run past DragMs, so the rates divide by the time
        // measured: 300 paints in 5.1 s are 58.8 a second, not 60.
        const double seconds = wall.nsecsElapsed() / 1e9;
        s.release();
        paintsPerSecond = paints / seconds;
        ticksPerSecond = ticks / seconds;
        state.counters["paints_per_s"] = paintsPerSecond;
        state.counters["ticks_per_s"] = ticksPerSecond;
    }
}
// One iteration is a whole five-second drag with its own session, so the library must not pick the
// count.
BENCHMARK(previewDrag)->Iterations(1)->Unit(benchmark::kSecond);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without the needed tools the program reports a skip and ends with 0, so a script running it
    // sees no failure.
    const QString missing = KxE2eSession::missingTools();
    if (!missing.isEmpty()) {
        std::printf("preview paint benchmark skipped: needs %s\n", qPrintable(missing));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!failure.isEmpty())
        std::printf("preview paint benchmark failed: %s\n", qPrintable(failure));
    // Printed after a failure too; the rates are then still the 0 they started with.
    std::printf("preview paints per second bones=%d dots=%d: %.0f (drag ticks per second: %.0f)\n", BoneCount, DotCount,
                paintsPerSecond, ticksPerSecond);
    return 0;
}
