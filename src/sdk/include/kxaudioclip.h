#ifndef KXAUDIOCLIP_H
#define KXAUDIOCLIP_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QObject>

#include <memory>

class KxAudioData;

// The scene's sound track. A clip made from a file plays through the
// program's sound output; one made with a length only (a scene whose sound
// file is missing) keeps its state silently, so the reference survives.
class KXCORE_EXPORT KxAudioClip : public QObject
{
    Q_OBJECT
public:
    explicit KxAudioClip(KxTime length = 0, QObject *parent = nullptr);
    KxAudioClip(std::shared_ptr<const KxAudioData> data, QObject *parent = nullptr);
    ~KxAudioClip() override;
    // Decodes the file; null with a message naming the file and the reason.
    static KxAudioClip *fromFile(const QString &fileName, QString *error);

    virtual KxTime getLength() const;
    // Ticks into the clip; while playing, where the output is now.
    virtual KxTime getPosition() const;
    // Negative positions are silence before the clip begins.
    virtual void setPosition(KxTime position);
    // Playback speed: 1.0 is the clip's own rate. Others than positive
    // finite values are refused.
    virtual double getFactor() const;
    virtual void setFactor(double factor);
    virtual void play();
    virtual void stop();
    virtual bool isPlaying() const;
    // About a frame's sound from that position, for scrubbing; the clip
    // stops by itself afterwards.
    void playSnippet(KxTime position, KxTime duration);

    bool hasSamples() const { return m_data != nullptr; }
    std::shared_ptr<const KxAudioData> data() const { return m_data; }
    QString getFileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

Q_SIGNALS:
    void started();
    void stopped();

private:
    void startOutput(KxTime position, qint64 limitFrames);
    KxTime livePosition() const;

    std::shared_ptr<const KxAudioData> m_data;
    QString m_fileName;
    KxTime m_length;
    KxTime m_position = 0;
    double m_factor = 1.0;
    bool m_playing = false;
    bool m_snippet = false;  // playing only a scrub snippet
};

#endif
