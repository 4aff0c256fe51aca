/*
 * Plays a piece of audio through the shared output and tracks its position in ticks. play(),
 * playSnippet() and changes of position or factor all go through startOutput(), which restarts the
 * output at a source frame. While playing, m_position is where the output was last started and
 * livePosition() adds the frames played since; otherwise it is the position itself. A clip without
 * samples keeps only its state, and its position does not advance.
 */
#include "kxaudioclip.h"

#include "kxaudiodata.h"
#include "kxaudiooutput.h"

#include <QtDebug>
#include <QtGlobal>

#include <cmath>
#include <limits>

KxAudioClip::KxAudioClip(KxTime length, QObject *parent)
    : QObject(parent), m_length(qMax<KxTime>(0, length))
{
}

KxAudioClip::KxAudioClip(std::shared_ptr<const KxAudioData> data, QObject *parent)
    : QObject(parent), m_data(std::move(data)), m_length(m_data ? m_data->lengthTicks() : 0)
{
    // The output is shared by all clips, so signals about other owners are filtered out.
    connect(KxAudioOutput::instance(), &KxAudioOutput::finished, this, [this](const QObject *owner) {
        if (owner != this || !m_playing)
            return;
        // Replaced by another source, or the end of a snippet.
        m_playing = false;
        m_snippet = false;
        emit stopped();
    });
}

KxAudioClip::~KxAudioClip()
{
    if (m_data)
        KxAudioOutput::instance()->stop(this);
}

KxAudioClip *KxAudioClip::fromFile(const QString &fileName, QString *error)
{
    std::shared_ptr<const KxAudioData> data = KxAudioData::decode(fileName, error);
    if (!data)
        return nullptr;
    auto *clip = new KxAudioClip(std::move(data));
    clip->setFileName(fileName);
    return clip;
}

KxTime KxAudioClip::getLength() const
{
    return m_length;
}

KxTime KxAudioClip::livePosition() const
{
    if (!m_playing || !m_data)
        return m_position;
    const double frames = KxAudioOutput::instance()->playedSourceFrames(this);
    // At a sample rate of 44100, 22050 played frames add half a second of ticks.
    const double ticks = double(m_position) + frames * double(KxTicksPerSecond) / double(m_data->sampleRate());
    // Limited before the cast, because converting a double that is out of range to an integer is
    // undefined.
    return KxTime(qBound<double>(std::numeric_limits<KxTime>::min(), std::floor(ticks),
                                 std::numeric_limits<KxTime>::max()));
}

KxTime KxAudioClip::getPosition() const
{
    return livePosition();
}

void KxAudioClip::setPosition(KxTime position)
{
    // Only the end is limited; a negative position is kept.
    m_position = qMin<KxTime>(position, m_length);
    if (m_playing)
        startOutput(m_position, 0);
}

double KxAudioClip::getFactor() const
{
    return m_factor;
}

void KxAudioClip::setFactor(double factor)
{
    // Written as a negation so that NaN is refused too.
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        qWarning("KxAudioClip::setFactor(): the factor must be a positive number, not %g", factor);
        return;
    }
    if (factor == m_factor)
        return;
    // Read before the restart, which begins a new count of played frames; without it playback
    // would jump back to the last start.
    const KxTime now = livePosition();
    m_factor = factor;
    if (m_playing) {
        m_position = now;
        startOutput(now, 0);
    }
}

void KxAudioClip::startOutput(KxTime position, qint64 limitFrames)
{
    if (!m_data)
        return;
    // Half a second at a sample rate of 48000 gives frame 24000.
    const qint64 frame = qint64(std::llround(double(position) * m_data->sampleRate() / double(KxTicksPerSecond)));
    m_position = position;
    KxAudioOutput::instance()->start(this, m_data, frame, m_factor, limitFrames);
}

void KxAudioClip::play()
{
    // A running snippet does not end here: it turns into normal playback from the snippet's start,
    // without a second started().
    if (m_playing && !m_snippet)
        return;
    // A clip without samples plays silently, keeping only its state.
    const bool wasPlaying = m_playing;
    m_playing = true;
    m_snippet = false;
    startOutput(m_position, 0);
    if (!wasPlaying)
        emit started();
}

void KxAudioClip::playSnippet(KxTime position, KxTime duration)
{
    // A snippet may replace another snippet but does not interrupt normal playback.
    if (!m_data || duration <= 0 || (m_playing && !m_snippet))
        return;
    const bool wasPlaying = m_playing;
    m_playing = true;
    m_snippet = true;
    // At least one frame, since a limit of 0 is what normal playback passes.
    const qint64 frames = qMax<qint64>(1, qint64(duration) * m_data->sampleRate() / KxTicksPerSecond);
    // The limit grows with the factor: a tenth of a second at 48000 is 4800 frames, and a factor
    // of 1.5 makes it 7200.
    startOutput(qMin(position, m_length), qint64(std::ceil(double(frames) * m_factor)));
    if (!wasPlaying)
        emit started();
}

void KxAudioClip::stop()
{
    if (!m_playing)
        return;
    // Has to come before m_playing is cleared and the output stops, as livePosition() depends on
    // both.
    m_position = qMin(livePosition(), m_length);
    if (m_data)
        KxAudioOutput::instance()->stop(this);
    m_playing = false;
    m_snippet = false;
    emit stopped();
}

bool KxAudioClip::isPlaying() const
{
    return m_playing;
}
