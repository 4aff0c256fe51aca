/*
 * Streams 16-bit samples into a WAV file through libsndfile: the constructor opens it, write()
 * appends and the destructor closes it. A failed open leaves a null handle, which write() and the
 * destructor check.
 */
#include "kxaudiosink.h"

#include <QFile>

#include <sndfile.h>

KxAudioSink::KxAudioSink(const QString &fileName, int sampleRate, int channels)
    : m_channels(channels)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    m_file = sf_open(QFile::encodeName(fileName).constData(), SFM_WRITE, &info);
    if (!m_file) {
        // No handle exists here, so null asks libsndfile for its last open error.
        m_error = QString::fromUtf8(sf_strerror(nullptr));
        return;
    }
    sf_command(m_file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
}

KxAudioSink::~KxAudioSink()
{
    if (m_file)
        sf_close(m_file);
}

bool KxAudioSink::write(const qint16 *samples, qint64 frames)
{
    if (!m_file)
        return false;
    if (sf_writef_short(m_file, samples, frames) != frames) {
        m_error = QString::fromUtf8(sf_strerror(m_file));
        return false;
    }
    return true;
}
