#include "kxswaymanualclock.h"

void KxSwayManualClock::start()
{
    m_elapsed = 0;
    m_valid = true;
}

qint64 KxSwayManualClock::restart()
{
    const qint64 elapsed = m_valid ? m_elapsed : 0;
    m_elapsed = 0;
    m_valid = true;
    return elapsed;
}

bool KxSwayManualClock::isValid() const
{
    return m_valid;
}

void KxSwayManualClock::advance(qint64 ms)
{
    m_elapsed += ms;
}
