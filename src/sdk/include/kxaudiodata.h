#ifndef KXAUDIODATA_H
#define KXAUDIODATA_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QString>

#include <memory>
#include <vector>

// A decoded sound: 16-bit samples, channels interleaved. Shared read-only
// between the clip, the output and the waveform.
class KXCORE_EXPORT KxAudioData
{
public:
    // Decodes WAV, FLAC, Ogg Vorbis, MP3 and whatever else libsndfile
    // reads. Null with a message naming the file and the reason.
    static std::shared_ptr<const KxAudioData> decode(const QString &fileName, QString *error);
    // Samples made in memory (tests, generated tones).
    static std::shared_ptr<const KxAudioData> fromSamples(std::vector<qint16> samples, int channels, int sampleRate);

    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }
    qint64 frames() const { return m_channels > 0 ? qint64(m_samples.size()) / m_channels : 0; }
    const qint16 *samples() const { return m_samples.data(); }
    const std::vector<qint16> &sampleVector() const { return m_samples; }
    // Length in ticks, rounded down.
    KxTime lengthTicks() const;

private:
    std::vector<qint16> m_samples;
    int m_channels = 0;
    int m_sampleRate = 0;
};

#endif
