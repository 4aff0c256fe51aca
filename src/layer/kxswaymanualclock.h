#ifndef KXSWAYMANUALCLOCK_H
#define KXSWAYMANUALCLOCK_H

#include "kxswayclock.h"

// A clock that only moves when told to: recordings driven by exact times.
class KxSwayManualClock : public KxSwayClock
{
public:
    void start() override;
    qint64 restart() override;
    bool isValid() const override;

    void advance(qint64 ms);
    qint64 elapsed() const { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
    bool m_valid = false;
};

#endif
