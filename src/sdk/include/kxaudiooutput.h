#ifndef KXAUDIOOUTPUT_H
#define KXAUDIOOUTPUT_H

#include "kxglobal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class KxAudioData;
class KxAudioSink;
class QAudioOutput;
class QIODevice;

// The program's one sound output. It plays one source at a time, pushing
// 16-bit samples to the sound device (Qt Multimedia, push mode) or, with a
// sink file, into a WAV file at the pace of the wall clock instead. Without
// a device it still keeps time by the wall clock, so playback goes on
// silently.
class KXCORE_EXPORT KxAudioOutput : public QObject
{
    Q_OBJECT
public:
    static KxAudioOutput *instance();

    // Everything sent from now on goes into this WAV file instead of the
    // device. Set before the first sound plays; false with a message when
    // the file cannot be written.
    bool setSinkFile(const QString &fileName, QString *error);
    QString sinkFile() const { return m_sinkName; }
    // Finishes the sink file (an empty one when nothing played).
    void close();

    // Starts the source at a frame of its own (negative: silence first),
    // read at factor times its rate; a limit > 0 stops after that many of
    // its frames. Replaces what played before. The owner identifies the
    // caller for stop() and finished().
    void start(const QObject *owner, std::shared_ptr<const KxAudioData> data, qint64 startFrame, double factor,
               qint64 limitFrames = 0);
    // Stops when the owner's source plays; sends what is due until now.
    void stop(const QObject *owner);
    bool isPlaying(const QObject *owner) const;
    // Frames of the owner's source played since its start (by the device's
    // clock, else the wall clock), fractional when resampled.
    double playedSourceFrames(const QObject *owner);

    // Output format, known once the output opened (0 before).
    int outputRate() const { return m_rate; }
    int outputChannels() const { return m_channels; }
    qint64 framesSent() const { return m_sent; }
    bool hasDevice() const { return m_device != nullptr; }
    QString deviceProblem() const { return m_problem; }
    // Opens the output for a source of that format if it is not open yet.
    void open(int sampleRate, int channels);

    // Writes frames of the source into out (outFrames * outChannels samples)
    // resampled linearly and mapped onto the output's channels; pos and
    // its fraction advance. Exact copies when rates and factor match.
    static void render(const KxAudioData &data, qint64 *pos, double *fraction, double step, qint16 *out,
                       int outFrames, int outChannels);

Q_SIGNALS:
    // Once, the first time the output finds no sound device.
    void deviceUnavailable(const QString &message);
    // The first samples of a start went out.
    void firstSamplesSent();
    // A limited source reached its limit and stopped by itself.
    void finished(const QObject *owner);

private:
    KxAudioOutput();
    ~KxAudioOutput() override;
    void pump();
    void send(qint64 frames);
    void endSource();

    QTimer m_timer;
    QElapsedTimer m_clock;
    QAudioOutput *m_device = nullptr;
    QIODevice *m_io = nullptr;
    std::unique_ptr<KxAudioSink> m_sink;
    QString m_sinkName;
    QString m_problem;
    bool m_opened = false;
    bool m_useDevice = true;
    int m_rate = 0;
    int m_channels = 0;
    qint64 m_sent = 0;

    // The source playing, if any.
    const QObject *m_owner = nullptr;
    std::shared_ptr<const KxAudioData> m_data;
    qint64 m_pos = 0;
    double m_fraction = 0.0;
    double m_step = 1.0;
    qint64 m_startFrame = 0;
    qint64 m_limit = 0;
    qint64 m_sourceSent = 0;  // output frames of this source
    qint64 m_deviceBase = 0;  // device microseconds when the source began
    bool m_announced = false;
};

#endif
