#include "kxswayelapsedclock.h"

void KxSwayElapsedClock::start()
{
    m_timer.start();
}

qint64 KxSwayElapsedClock::restart()
{
    // A clock that was never started counts from now.
    if (!m_timer.isValid()) {
        m_timer.start();
        return 0;
    }
    return m_timer.restart();
}

bool KxSwayElapsedClock::isValid() const
{
    return m_timer.isValid();
}
