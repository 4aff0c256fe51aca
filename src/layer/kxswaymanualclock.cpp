#include "kxswaymanualclock.h"

void KxSwayManualClock::start()
{
    // Time added before start() is discarded, so a recording begins at exactly zero.
    m_elapsed = 0;
    m_valid = true;
}

qint64 KxSwayManualClock::nsecsElapsed() const
{
    // Advancing without a start() stays invisible to callers.
    return m_valid ? m_elapsed : 0;
}

bool KxSwayManualClock::isValid() const
{
    return m_valid;
}

void KxSwayManualClock::advanceNsecs(qint64 ns)
{
    m_elapsed += ns;
}
