/*
 * Builds and takes down what a layer test works on: a test figure in the shared scene, a pane, a
 * layer on the figure and a manual clock. setUpLayer() has to run before addDot() and
 * recordSpan(), which use the layer. In a recorded span time passes only as recordSpan() advances
 * the clock.
 */
#include "kxswaylayertestcase.h"

#include "kxcontrolpoint.h"

#include "kxaudiooutput.h"
#include "kxundostack.h"

void KxSwayLayerTestCase::setUpSoundSink()
{
    QVERIFY(soundDir.isValid());
    QString error;
    QVERIFY2(KxAudioOutput::instance()->setSinkFile(soundDir.filePath(QStringLiteral("sink.wav")), &error),
             qPrintable(error));
}

void KxSwayLayerTestCase::setUpLayer()
{
    kxScene->clear();
    fig = KxTestSupport::makeTestFigure();
    kxScene->addNode(fig.figure);
    pane = new KxSwayPane;
    layer = new KxSwayLayer(pane, nullptr, QStringLiteral("Layer 1"), QStringLiteral("Layer"));
    layer->setNode(fig.figure);
    clock = new KxSwayManualClock;
    layer->setClock(clock);
    kxUndoStack->clear();
}

void KxSwayLayerTestCase::tearDownLayer()
{
    // A test may have deleted the layer itself; with the pointer set to null this does nothing.
    delete layer;
    layer = nullptr;
    delete pane;
    pane = nullptr;
    kxScene->clear();
    kxScene->setAudio(nullptr);
}

KxSwayPose *KxSwayLayerTestCase::addDot(int x, int y, const DotValues &v)
{
    setStatic(fig.hip->getXRotControl(), v.hipRotX);
    setStatic(fig.hip->getYPosControl(), v.hipPosY);
    setStatic(fig.blink, v.blink);
    setStatic(fig.chest->getXRotControl(), v.chestRotX);
    setStatic(fig.figure->getScaleControl(), v.figureScale);
    return layer->addPose(x, y);
}

void KxSwayLayerTestCase::recordSpan(KxTime start, int ticks, qint64 ms)
{
    pane->setMode(KxSwayPane::RecordMode);
    kxScene->setTime(start);
    QVERIFY(layer->startDrag(10.0f, 10.0f));
    for (int i = 0; i < ticks; ++i) {
        clock->advance(ms);
        layer->getControlPoint()->x += 10.0f;
        layer->timerUpdate();
    }
    layer->endDrag();
}
