#ifndef KXAUDIOCLIP_H
#define KXAUDIOCLIP_H

#include "kxglobal.h"
#include "kxtime.h"

#include <QObject>

// The scene's sound track. This implementation is silent: it keeps its
// state (position, factor, playing) so that callers and tests can see it.
class KXCORE_EXPORT KxAudioClip : public QObject
{
    Q_OBJECT
public:
    explicit KxAudioClip(KxTime length = 0, QObject *parent = nullptr);
    ~KxAudioClip() override;

    virtual KxTime getLength() const;
    virtual KxTime getPosition() const;
    virtual void setPosition(KxTime position);
    virtual double getFactor() const;
    virtual void setFactor(double factor);
    virtual void play();
    virtual void stop();
    virtual bool isPlaying() const;

    QString getFileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

Q_SIGNALS:
    void started();
    void stopped();

private:
    QString m_fileName;
    KxTime m_length;
    KxTime m_position = 0;
    double m_factor = 1.0;
    bool m_playing = false;
};

#endif
