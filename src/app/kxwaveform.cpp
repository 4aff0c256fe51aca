/*
 * Boils a sound track down to one lowest and highest sample per short bucket and draws the result
 * as a strip aligned with a slider's frames. trackChanged() drops the previous run, then starts a
 * worker thread that runs computePeaks(). The finished handler takes the result over on the
 * widget's thread, and paintEvent() asks range() for one span per pixel column. Worker and widget
 * share only reference-counted objects: the samples, a stop flag, a progress counter and the
 * result slot.
 */
#include "kxwaveform.h"

#include "kxaudioclip.h"
#include "kxaudiodata.h"
#include "kxscene.h"
#include "kxscrubberscale.h"

#include <QPainter>
#include <QSlider>
#include <QThread>

#include <algorithm>

namespace {
const int StripHeight = 30;
// A long track says how far it got after this long.
const int ProgressDelayMs = 500;
}

KxWaveform::KxWaveform(QSlider *scrubber, QWidget *parent)
    : QWidget(parent), m_scrubber(scrubber)
{
    setObjectName(QStringLiteral("Waveform"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVisible(false);
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        m_showProgress = true;
        update();
    });
    connect(kxScene, &KxScene::audioChanged, this, &KxWaveform::trackChanged);
    // The strip follows the scrubber's frames.
    connect(kxScene, &KxScene::rangesChanged, this, QOverload<>::of(&QWidget::update));
    connect(kxScene, &KxScene::sceneUpdated, this, QOverload<>::of(&QWidget::update));
    // Picks up a track that was loaded before this widget connected.
    trackChanged();
}

KxWaveform::~KxWaveform()
{
    cancel();
}

QSize KxWaveform::sizeHint() const
{
    return QSize(100, StripHeight);
}

std::shared_ptr<KxWaveform::Peaks> KxWaveform::computePeaks(const KxAudioData &data, const std::atomic<bool> *cancel,
                                                            std::atomic<int> *permille)
{
    auto peaks = std::make_shared<Peaks>();
    peaks->sampleRate = data.sampleRate();
    // At 44100 Hz a bucket holds 44 frames; rates below 1000 would give 0, which the division
    // below cannot take.
    peaks->bucketFrames = qMax(1, data.sampleRate() / 1000);
    const int ch = data.channels();
    const qint64 frames = data.frames();
    // Rounded up so a partial last bucket counts: 100 frames in buckets of 44 make 3, the last
    // holding 12.
    const qint64 buckets = (frames + peaks->bucketFrames - 1) / peaks->bucketFrames;
    if (buckets > std::numeric_limits<int>::max())
        return nullptr;
    peaks->low.resize(int(buckets));
    peaks->high.resize(int(buckets));
    const qint16 *s = data.samples();
    for (qint64 b = 0; b < buckets; ++b) {
        // Polled every 4096 buckets, roughly four seconds of sound, which bounds how long cancel()
        // waits.
        if ((b & 4095) == 0) {
            if (cancel && cancel->load())
                return nullptr;
            if (permille)
                permille->store(int(b * 1000 / qMax<qint64>(1, buckets)));
        }
        // Indices count single samples, so all channels of a bucket fold into one pair.
        const qint64 end = qMin(frames, (b + 1) * peaks->bucketFrames) * ch;
        qint16 lo = std::numeric_limits<qint16>::max();
        qint16 hi = std::numeric_limits<qint16>::min();
        for (qint64 i = b * peaks->bucketFrames * ch; i < end; ++i) {
            lo = qMin(lo, s[i]);
            hi = qMax(hi, s[i]);
        }
        peaks->low[int(b)] = lo;
        peaks->high[int(b)] = hi;
    }
    return peaks;
}

void KxWaveform::cancel()
{
    m_progressTimer.stop();
    m_showProgress = false;
    if (!m_thread)
        return;
    m_cancel->store(true);
    m_thread->disconnect(this);
    // The thread must have ended before it is deleted; destroying a running QThread aborts the
    // program.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void KxWaveform::trackChanged()
{
    KxAudioClip *clip = kxScene->getAudio();
    // A repeated signal for the same clip neither restarts a running read nor discards finished
    // peaks.
    if (clip && clip == m_clip && (m_peaks || m_thread))
        return;
    cancel();
    m_clip = clip;
    m_peaks.reset();
    setVisible(clip && clip->hasSamples());
    update();
    if (!clip || !clip->hasSamples())
        return;
    // Each run needs its own flag, as cancel() leaves the old one set.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_progress = std::make_shared<std::atomic<int>>(0);
    auto result = std::make_shared<std::shared_ptr<Peaks>>();
    // The worker holds its own share of the samples, so they outlive the clip if need be.
    std::shared_ptr<const KxAudioData> samples = clip->data();
    std::shared_ptr<std::atomic<bool>> stop = m_cancel;
    std::shared_ptr<std::atomic<int>> progress = m_progress;
    m_thread = QThread::create([samples, stop, progress, result] { *result = computePeaks(*samples, stop.get(), progress.get()); });
    QThread *thread = m_thread;
    connect(m_thread, &QThread::finished, this, [this, result, thread] {
        // A late call for a track given up meanwhile.
        if (thread != m_thread)
            return;
        m_progressTimer.stop();
        m_showProgress = false;
        // Null when the track has too many buckets to index; peaksReady() is emitted even then.
        m_peaks = *result;
        m_thread->deleteLater();
        m_thread = nullptr;
        update();
        emit peaksReady();
    });
    // A track read within the delay has cleared m_thread by then, so no text flashes up.
    QTimer::singleShot(ProgressDelayMs, &m_progressTimer, [this] {
        if (m_thread)
            m_progressTimer.start();
    });
    m_thread->start(QThread::LowPriority);
}

bool KxWaveform::range(KxTime from, KxTime to, int *low, int *high) const
{
    if (!m_peaks || m_peaks->low.isEmpty() || to < from)
        return false;
    const qint64 perBucket = m_peaks->bucketFrames;
    // One second in at 44100 Hz is frame 44100, hence bucket 1002. Widening first keeps the
    // product from overflowing.
    const qint64 b0 = qint64(from) * m_peaks->sampleRate / KxTicksPerSecond / perBucket;
    const qint64 b1 = qint64(to) * m_peaks->sampleRate / KxTicksPerSecond / perBucket;
    const qint64 last = m_peaks->low.size() - 1;
    if (b1 < 0 || b0 > last)
        return false;
    // The checks above leave at least one bucket to visit, so these start values never reach the
    // caller.
    int lo = std::numeric_limits<int>::max();
    int hi = std::numeric_limits<int>::min();
    for (qint64 b = qMax<qint64>(0, b0); b <= qMin(last, b1); ++b) {
        lo = qMin(lo, int(m_peaks->low[int(b)]));
        hi = qMax(hi, int(m_peaks->high[int(b)]));
    }
    *low = lo;
    *high = hi;
    return true;
}

void KxWaveform::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(40, 44, 52));
    if (m_showProgress && m_progress) {
        p.setPen(QColor(200, 200, 200));
        p.drawText(rect(), Qt::AlignCenter,
                   tr("Reading the waveform... %1%").arg(m_progress->load() / 10));
        return;
    }
    if (!m_peaks || !m_scrubber)
        return;
    const KxScrubberScale scale(m_scrubber, this);
    const double step = double(qMax<KxTime>(1, kxScene->getTimeStep()));
    // At scene time t the clip plays at t + step * start frame.
    const double offset = step * kxScene->getAudioStartFrame();
    const double mid = height() * 0.5;
    // At height 30 the full swing of 32768 spans 14 pixels, leaving one free at each edge.
    const double amplitude = (height() * 0.5 - 1.0) / 32768.0;
    p.setPen(QColor(90, 200, 140));
    for (int x = qMax(0, int(scale.left())); x < qMin(width(), int(scale.right()) + 1); ++x) {
        const double t0 = scale.frameAtX(x) * step + offset;
        const double t1 = scale.frameAtX(x + 1) * step + offset;
        int lo = 0, hi = 0;
        // The bounds keep the conversion within 32 bits, and the minus 1 keeps neighbouring
        // columns from sharing a tick.
        if (!range(KxTime(qBound(-2e9, t0, 2e9)), KxTime(qBound(-2e9, t1, 2e9)) - 1, &lo, &hi))
            continue;
        p.drawLine(QPointF(x + 0.5, mid - hi * amplitude), QPointF(x + 0.5, mid - lo * amplitude));
    }
}
