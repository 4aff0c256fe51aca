/*
 * Measures real time with a QElapsedTimer, reporting 0 until start() has been called.
 */
#include "kxswayelapsedclock.h"

void KxSwayElapsedClock::start()
{
    m_timer.start();
}

qint64 KxSwayElapsedClock::nsecsElapsed() const
{
    return m_timer.isValid() ? m_timer.nsecsElapsed() : 0;
}

bool KxSwayElapsedClock::isValid() const
{
    return m_timer.isValid();
}
