/*
 * Plays one source at a time on behalf of an owner object, to the sound device, to a sink file, or
 * silently. The first start() opens the output and fixes its rate and channel count; later sources
 * are resampled to fit. From then on pump() works out how many frames are due, send() renders and
 * delivers them, and the count of sent frames tells the owner how far playback has come. The
 * device sets the pace when there is one, otherwise the wall clock does.
 */
#include "kxaudiooutput.h"

#include "kxaudiodata.h"
#include "kxaudiosink.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QtDebug>

#include <cmath>
#include <vector>

namespace {
// How often samples are pushed; the device keeps about 100 ms queued.
const int PumpIntervalMs = 4;
const int DeviceBufferMs = 100;
// Used when the output is closed before any sound has set a rate.
const int SinkDefaultRate = 48000;

// The frame size of 2 * channels bytes used in the calculations below relies on these 16-bit
// samples.
QAudioFormat pcm16(int rate, int channels)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setCodec(QStringLiteral("audio/pcm"));
    return f;
}
}

KxAudioOutput *KxAudioOutput::instance()
{
    // Never destroyed, like the scene whose clips use it.
    static KxAudioOutput *output = new KxAudioOutput;
    return output;
}

// The timer is only set up here. start() runs it once a source is set, and endSource() stops it.
KxAudioOutput::KxAudioOutput()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(PumpIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &KxAudioOutput::pump);
}

KxAudioOutput::~KxAudioOutput() = default;

// Has to come before the first sound, because open() chooses between file and device only once.
bool KxAudioOutput::setSinkFile(const QString &fileName, QString *error)
{
    if (m_opened) {
        if (error)
            *error = QStringLiteral("%1: the sound output is already open").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    // Find out now, not at the first sound, whether the file can be written.
    QFile probe(fileName);
    // This creates the file or empties an existing one, so earlier contents are gone even if no
    // sound follows.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), probe.errorString());
        return false;
    }
    probe.close();
    m_sinkName = fileName;
    m_useDevice = false;
    return true;
}

void KxAudioOutput::close()
{
    // Stopping comes before the sink is released, so that the frames due up to now still reach the
    // file.
    if (m_owner)
        stop(m_owner);
    // Nothing was played: the sink is created all the same, at 48000 Hz stereo.
    if (!m_sinkName.isEmpty() && !m_opened)
        open(SinkDefaultRate, 2);
    m_sink.reset();
    if (m_device) {
        m_device->stop();
        m_io = nullptr;
    }
}

void KxAudioOutput::open(int sampleRate, int channels)
{
    // Later calls change nothing, even when the first one found no usable device. The rate and
    // channel count of the first sound therefore stay in force.
    if (m_opened)
        return;
    m_opened = true;
    const int wanted = qBound(1, channels, 2);
    if (!m_useDevice) {
        m_rate = sampleRate;
        m_channels = wanted;
        m_sink.reset(new KxAudioSink(m_sinkName, m_rate, m_channels));
        if (!m_sink->isOpen())
            qWarning().noquote() << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_sinkName),
                                                                 m_sink->errorString());
        return;
    }
    // Set before the device is examined, because silent playback needs a rate for its clock too.
    m_rate = sampleRate;
    m_channels = wanted;
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultOutputDevice();
    QAudioFormat format = pcm16(sampleRate, wanted);
    if (!info.isNull() && !info.isFormatSupported(format)) {
        // Another rate or channel count is fine (samples are resampled and
        // mapped); 16-bit signed samples are what we send.
        const QAudioFormat near = info.nearestFormat(format);
        format = pcm16(near.sampleRate(), qBound(1, near.channelCount(), 2));
    }
    // Asked again because the adjusted format may still be refused. On this path m_device stays
    // null, which makes pump() follow the wall clock.
    if (info.isNull() || !info.isFormatSupported(format)) {
        m_problem = info.isNull() ? tr("No sound device: sound plays silently, the clock runs on.")
                                  : tr("The sound device %1 takes no 16-bit sound: sound plays silently.")
                                        .arg(info.deviceName());
        emit deviceUnavailable(m_problem);
        return;
    }
    // What the device accepted replaces what was wanted; start() derives its step from this rate.
    m_rate = format.sampleRate();
    m_channels = format.channelCount();
    m_device = new QAudioOutput(info, format, this);
    // 48000 Hz stereo gives 48000 * 2 * 2 * 100 / 1000 = 19200 bytes. Qt takes the size into
    // account only if it is set before the device starts.
    m_device->setBufferSize(m_rate * m_channels * 2 * DeviceBufferMs / 1000);
}

void KxAudioOutput::start(const QObject *owner, std::shared_ptr<const KxAudioData> data, qint64 startFrame,
                          double factor, qint64 limitFrames)
{
    // Written as !(factor > 0.0) so that NaN is refused along with zero and negative values.
    if (!owner || !data || data->frames() <= 0 || !(factor > 0.0) || !std::isfinite(factor))
        return;
    // The running source first gets the frames it is due, then makes way. Its owner is remembered
    // because endSource() clears m_owner; an owner that merely restarts is not told here that it
    // finished.
    if (m_owner) {
        const QObject *previous = m_owner;
        pump();
        endSource();
        if (previous != owner)
            emit finished(previous);
    }
    // Must precede the step calculation, which divides by the output rate.
    open(data->sampleRate(), data->channels());
    if (m_device) {
        // A new start drops what the device still holds of the last one.
        m_device->stop();
        m_io = m_device->start();
        if (!m_io || m_device->error() != QAudio::NoError) {
            m_problem = tr("The sound device cannot be opened: sound plays silently, the clock runs on.");
            // Without the device this and all later sounds play silently, since open() does not
            // create another.
            delete m_device;
            m_device = nullptr;
            m_io = nullptr;
            emit deviceUnavailable(m_problem);
        }
    }
    m_owner = owner;
    m_data = std::move(data);
    m_pos = startFrame;
    m_fraction = 0.0;
    // Source frames per output frame: a 44100 Hz source on a 48000 Hz output at factor 1 gives
    // 0.91875.
    m_step = factor * double(m_data->sampleRate()) / double(m_rate);
    m_startFrame = startFrame;
    // The limit arrives in source frames and is kept in output frames, rounded up: 44100 / 0.91875
    // = 48000. Zero means no limit, and the source then runs until it is stopped or replaced, with
    // silence after its last frame.
    m_limit = limitFrames > 0 ? qMax<qint64>(1, qint64(std::ceil(double(limitFrames) / m_step))) : 0;
    m_sourceSent = 0;
    m_announced = false;
    m_clock.start();
    pump();
    // The pump() above may already have sent a short limited source completely and ended it, in
    // which case the timer must stay off.
    if (m_owner)
        m_timer.start();
}

void KxAudioOutput::stop(const QObject *owner)
{
    if (!owner || owner != m_owner)
        return;
    // Brings the sink file up to the present moment before the source goes.
    pump();
    endSource();
    // Silence at once; what the device still holds is dropped.
    if (m_device) {
        m_device->stop();
        m_io = nullptr;
    }
}

bool KxAudioOutput::isPlaying(const QObject *owner) const
{
    return owner && owner == m_owner;
}

double KxAudioOutput::playedSourceFrames(const QObject *owner)
{
    if (!owner || owner != m_owner)
        return 0.0;
    // Brings the count up to date. This can reach the limit and end the source, so the owner is
    // checked again.
    pump();
    if (!m_owner)
        return 0.0;
    qint64 played = m_sourceSent;
    if (m_device) {
        // What the device still holds has not been heard.
        const qint64 queued = qint64(m_device->bufferSize() - m_device->bytesFree()) / (2 * m_channels);
        played = qMax<qint64>(0, played - queued);
    }
    // Converts output frames back to source frames, counted from the start position. With 9600
    // frames sent, 4800 still queued and a step of 0.91875, the answer is 4410.
    return double(played) * m_step;
}

// Emits nothing and leaves the device running; telling the owner and silencing the device are up
// to the caller.
void KxAudioOutput::endSource()
{
    m_owner = nullptr;
    m_data.reset();
    m_timer.stop();
}

void KxAudioOutput::pump()
{
    if (!m_owner)
        return;
    qint64 frames = 0;
    if (m_device && m_io) {
        // Only as much as fits the device's free space is sent, so the write does not overrun the
        // buffer.
        frames = qint64(m_device->bytesFree()) / (2 * m_channels);
    } else {
        // No device: the wall clock says what is due, sent in real time.
        const qint64 due = m_clock.nsecsElapsed() * m_rate / 1000000000;
        // After 250 ms at 48000 Hz 12000 frames are due; if 11000 have been sent, 1000 follow now.
        // A late timer tick is made up for in this way.
        frames = due - m_sourceSent;
    }
    const bool limited = m_limit > 0;
    if (limited)
        frames = qMin(frames, m_limit - m_sourceSent);
    if (frames > 0)
        send(frames);
    if (limited && m_sourceSent >= m_limit) {
        // The source is cleared before the signal goes out, so a slot that calls start() finds the
        // output free. The device may still hold the last frames at this point.
        const QObject *owner = m_owner;
        endSource();
        emit finished(owner);
    }
}

void KxAudioOutput::send(qint64 frames)
{
    std::vector<qint16> buffer;
    while (frames > 0) {
        // Long stretches go out in pieces to keep the buffer small: 20000 frames become 16384 and
        // 3616. render() carries position and fraction over, so the pieces join without a gap.
        const int n = int(qMin<qint64>(frames, 16384));
        buffer.resize(size_t(n) * size_t(m_channels));
        render(*m_data, &m_pos, &m_fraction, m_step, buffer.data(), n, m_channels);
        if (m_io)
            m_io->write(reinterpret_cast<const char *>(buffer.data()), qint64(buffer.size() * sizeof(qint16)));
        // A failed write is reported once and the sink dropped; playback itself continues.
        if (m_sink && m_sink->isOpen() && !m_sink->write(buffer.data(), n)) {
            qWarning().noquote() << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_sinkName),
                                                                 m_sink->errorString());
            m_sink.reset();
        }
        m_sent += n;
        m_sourceSent += n;
        frames -= n;
    }
    // Once per start(), which resets the flag.
    if (!m_announced) {
        m_announced = true;
        emit firstSamplesSent();
    }
}

// Resamples by linear interpolation and moves the caller's position on, so that the next call
// continues where this one ended.
void KxAudioOutput::render(const KxAudioData &data, qint64 *pos, double *fraction, double step, qint16 *out,
                           int outFrames, int outChannels)
{
    const int ch = data.channels();
    const qint64 frames = data.frames();
    const qint16 *src = data.samples();
    // One output channel from a source frame: copied, duplicated from mono,
    // or the first two mixed for mono output.
    auto sample = [&](qint64 frame, int c) -> int {
        // Frames outside the source are silent, so a negative start position gives a pause before
        // the sound.
        if (frame < 0 || frame >= frames)
            return 0;
        const qint16 *f = src + frame * ch;
        if (outChannels == 1 && ch > 1)
            return (int(f[0]) + int(f[1])) / 2;
        return c < ch ? f[c] : (ch == 1 ? f[0] : 0);
    };
    qint64 p = *pos;
    double frac = *fraction;
    // At equal rates the samples are copied unchanged. The fraction stays 0 on that path, so the
    // choice holds for the whole call.
    const bool exact = step == 1.0 && frac == 0.0;
    for (int i = 0; i < outFrames; ++i) {
        for (int c = 0; c < outChannels; ++c) {
            if (exact) {
                out[i * outChannels + c] = qint16(sample(p, c));
            } else {
                const double a = sample(p, c);
                const double b = sample(p + 1, c);
                // The value lies between two neighbouring frames: 100 and 200 at a fraction of
                // 0.25 give 125.
                out[i * outChannels + c] = qint16(std::lround(a + (b - a) * frac));
            }
        }
        if (exact) {
            ++p;
        } else {
            frac += step;
            // Whole frames move into the integer position and the fraction stays below 1: 0.9 +
            // 0.91875 = 1.81875 advances by one frame and leaves 0.81875. Precision therefore does
            // not fade on long tracks.
            const double whole = std::floor(frac);
            p += qint64(whole);
            frac -= whole;
        }
    }
    *pos = p;
    *fraction = frac;
}
