#include "kxaudioclip.h"

#include <QtGlobal>

KxAudioClip::KxAudioClip(KxTime length, QObject *parent)
    : QObject(parent), m_length(qMax<KxTime>(0, length))
{
}

KxAudioClip::~KxAudioClip() = default;

KxTime KxAudioClip::getLength() const
{
    return m_length;
}

KxTime KxAudioClip::getPosition() const
{
    return m_position;
}

void KxAudioClip::setPosition(KxTime position)
{
    m_position = qBound<KxTime>(0, position, m_length);
}

double KxAudioClip::getFactor() const
{
    return m_factor;
}

void KxAudioClip::setFactor(double factor)
{
    m_factor = factor;
}

void KxAudioClip::play()
{
    if (m_playing)
        return;
    m_playing = true;
    emit started();
}

void KxAudioClip::stop()
{
    if (!m_playing)
        return;
    m_playing = false;
    emit stopped();
}

bool KxAudioClip::isPlaying() const
{
    return m_playing;
}
