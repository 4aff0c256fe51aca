/*
 * Loads a sound file through libsndfile into one block of interleaved 16-bit samples, or wraps
 * samples that the caller already has. decode() checks the path, then the header, then reads until
 * the stream ends; a failure at any of these steps gives a null pointer and, if asked for, a
 * message that starts with the file name. The result is handed out as a shared pointer to const,
 * so several users can read one copy.
 */
#include "kxaudiodata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <limits>
#include <new>

namespace {
// Beyond this a track is refused rather than tried: about 6 hours of
// 48 kHz stereo, 4 GiB of samples.
const qint64 MaxSamples = qint64(1) << 31;
// Counted in frames, so a stereo chunk holds 131072 samples.
const sf_count_t ChunkFrames = 65536;

// Lets unique_ptr close the file on every way out of decode(), early failures included.
struct SndFileCloser
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};
}

std::shared_ptr<const KxAudioData> KxAudioData::decode(const QString &fileName, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), reason);
        return std::shared_ptr<const KxAudioData>();
    };
    const QFileInfo info(fileName);
    if (!info.exists())
        return fail(QStringLiteral("no such file"));
    if (!info.isFile())
        return fail(QStringLiteral("not a file"));
    // Opened through Qt first only to get the system's own reason, such as a denied permission. It
    // is closed again before libsndfile opens the file by name.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    file.close();

    // Zeroed because libsndfile expects the format field to be 0 when a file is opened for
    // reading.
    SF_INFO sfInfo{};
    std::unique_ptr<SNDFILE, SndFileCloser> sf(sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &sfInfo));
    // With no handle to ask, sf_strerror(nullptr) reports why the last open failed.
    if (!sf)
        return fail(QStringLiteral("not a sound file that can be read (%1)").arg(QString::fromUtf8(sf_strerror(nullptr))));
    // The upper bound also limits the read buffer below: 64 channels make 65536 * 64 samples,
    // which is 8 MiB.
    if (sfInfo.channels <= 0 || sfInfo.channels > 64)
        return fail(QStringLiteral("damaged: %1 channels").arg(sfInfo.channels));
    if (sfInfo.samplerate <= 0 || sfInfo.samplerate > 768000)
        return fail(QStringLiteral("damaged: sample rate %1").arg(sfInfo.samplerate));
    // Float files may hold values beyond +-1; read them scaled, not wrapped.
    const int subtype = sfInfo.format & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE)
        sf_command(sf.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

    auto data = std::make_shared<KxAudioData>();
    data->m_channels = sfInfo.channels;
    data->m_sampleRate = sfInfo.samplerate;
    const int ch = sfInfo.channels;
    try {
        // The frame count is a promise only (MP3 guesses it): read until
        // the stream ends, bounded.
        if (sfInfo.frames > 0 && sfInfo.frames * ch <= MaxSamples)
            data->m_samples.reserve(size_t(sfInfo.frames * ch));
        // Allocated inside the try block, so running out of memory here is reported like a failure
        // while the samples grow.
        std::vector<qint16> chunk(size_t(ChunkFrames * ch));
        for (;;) {
            const sf_count_t got = sf_readf_short(sf.get(), chunk.data(), ChunkFrames);
            if (got <= 0)
                break;
            // Tested before the insert, so the stored samples never exceed the limit even if the
            // header announced fewer.
            if (qint64(data->m_samples.size()) + got * ch > MaxSamples)
                return fail(QStringLiteral("too long to load (more than %1 samples)").arg(MaxSamples));
            data->m_samples.insert(data->m_samples.end(), chunk.begin(), chunk.begin() + got * ch);
        }
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("not enough memory to decode it"));
    }
    // The read loop stops in the same way at the end and at an error. Only this check tells them
    // apart, and it refuses a track that was decoded halfway.
    if (sf_error(sf.get()) != SF_ERR_NO_ERROR)
        return fail(QStringLiteral("damaged (%1)").arg(QString::fromUtf8(sf_strerror(sf.get()))));
    if (data->m_samples.empty())
        return fail(QStringLiteral("holds no sound"));
    // Shrinking copies: only worth it when a guessed length was far off.
    if (data->m_samples.capacity() > data->m_samples.size() + data->m_samples.size() / 8)
        data->m_samples.shrink_to_fit();
    return data;
}

std::shared_ptr<const KxAudioData> KxAudioData::fromSamples(std::vector<qint16> samples, int channels, int sampleRate)
{
    // Also protects the remainder by channels below from a division by zero. An empty vector is
    // accepted, while decode() refuses a file without sound.
    if (channels <= 0 || sampleRate <= 0)
        return nullptr;
    auto data = std::make_shared<KxAudioData>();
    data->m_channels = channels;
    data->m_sampleRate = sampleRate;
    data->m_samples = std::move(samples);
    // Drops an incomplete last frame: 7 samples in 2 channels become 6.
    data->m_samples.resize(data->m_samples.size() - data->m_samples.size() % size_t(channels));
    return data;
}

KxTime KxAudioData::lengthTicks() const
{
    if (m_sampleRate <= 0)
        return 0;
    // Multiplying before dividing keeps the part of a second: 72000 frames at 48000 Hz give one
    // and a half times KxTicksPerSecond. The result is rounded down, then capped to what KxTime
    // can hold.
    const qint64 ticks = frames() * KxTicksPerSecond / m_sampleRate;
    return KxTime(qMin<qint64>(ticks, std::numeric_limits<KxTime>::max()));
}
