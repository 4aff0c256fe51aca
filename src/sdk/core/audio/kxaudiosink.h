#ifndef KXAUDIOSINK_H
#define KXAUDIOSINK_H

#include <QString>

struct sf_private_tag;

// A 16-bit PCM WAV file written as samples arrive; its header is kept
// current, so the file is whole at every moment.
class KxAudioSink
{
public:
    KxAudioSink(const QString &fileName, int sampleRate, int channels);
    ~KxAudioSink();
    KxAudioSink(const KxAudioSink &) = delete;
    KxAudioSink &operator=(const KxAudioSink &) = delete;

    bool isOpen() const { return m_file != nullptr; }
    QString errorString() const { return m_error; }
    bool write(const qint16 *samples, qint64 frames);

private:
    sf_private_tag *m_file = nullptr;
    QString m_error;
    int m_channels;
};

#endif
