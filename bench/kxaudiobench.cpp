// Sound output: how long play() takes to hand the first samples to the
// output, and how far playback's scene time drifts from the samples sent
// over a minute. Without a sound device (as on CI) the output runs on the
// wall clock into a WAV sink in a temporary folder.

#include "kxaudioclip.h"
#include "kxaudiodata.h"
#include "kxaudiooutput.h"
#include "kxscene.h"
#include "kxtimeline.h"

#include "kxmedianreporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
const int Rate = 44100;

KxAudioClip *makeClip(int seconds)
{
    std::vector<qint16> s(size_t(Rate) * 2 * seconds);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qint16((i * 31) % 20000 - 10000);
    return new KxAudioClip(KxAudioData::fromSamples(std::move(s), 2, Rate));
}

std::vector<double> g_latencies;

void BM_AudioStartLatency(benchmark::State &state)
{
    KxAudioClip *clip = kxScene->getAudio();
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer timer;
        bool sent = false;
        const auto c = QObject::connect(KxAudioOutput::instance(), &KxAudioOutput::firstSamplesSent, &loop,
                                        [&] {
                                            sent = true;
                                            g_latencies.push_back(timer.nsecsElapsed() / 1e6);
                                            loop.quit();
                                        });
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        clip->setPosition(4800);
        timer.start();
        clip->play();
        // A device may take the first samples inside play() already.
        if (!sent)
            loop.exec();
        QObject::disconnect(c);
        clip->stop();
    }
}
BENCHMARK(BM_AudioStartLatency)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Plays the timeline for that long and returns |scene time - sound sent|
// in frames at the last frame shown.
double driftOver(int seconds)
{
    KxTimeline timeline;
    timeline.setLooping(false);
    kxScene->setPlayRange(KxTimeRange(0, 160 * 30 * (seconds + 10)));
    timeline.setFrame(0);
    KxAudioOutput *out = KxAudioOutput::instance();
    const qint64 sentBefore = out->framesSent();
    KxTime lastTime = 0;
    qint64 lastSent = 0;
    const auto c = QObject::connect(kxScene, &KxScene::timeChanged, [&](KxTime t) {
        lastTime = t;
        lastSent = out->framesSent() - sentBefore;
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    timeline.play();
    loop.exec();
    timeline.stop();
    QObject::disconnect(c);
    const double sentTicks = double(lastSent) * KxTicksPerSecond / Rate;
    return std::abs(double(lastTime) - sentTicks) / double(kxScene->getTimeStep());
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QString error;
    if (!dir.isValid() || !KxAudioOutput::instance()->setSinkFile(dir.filePath("sink.wav"), &error)) {
        std::fprintf(stderr, "cannot make the sink: %s\n", qPrintable(error));
        return 1;
    }
    kxScene->setAudio(makeClip(90));

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!g_latencies.empty()) {
        std::sort(g_latencies.begin(), g_latencies.end());
        std::printf("audio start latency ms: %.2f\n", g_latencies[g_latencies.size() / 2]);
    }
    std::printf("audio drift frames over 60s: %.3f\n", driftOver(60));
    KxAudioOutput::instance()->close();
    kxScene->clear();
    return 0;
}
