#ifndef KXSWAYMANUALCLOCK_H
#define KXSWAYMANUALCLOCK_H

#include "kxswayclock.h"

// A clock that only moves when told to: recordings driven by exact times.
class KxSwayManualClock : public KxSwayClock
{
public:
    void start() override;
    qint64 nsecsElapsed() const override;
    bool isValid() const override;

    void advance(qint64 ms) { advanceNsecs(ms * 1000000); }
    void advanceNsecs(qint64 ns);

private:
    qint64 m_elapsed = 0;  // nanoseconds
    bool m_valid = false;
};

#endif
