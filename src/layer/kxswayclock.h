#ifndef KXSWAYCLOCK_H
#define KXSWAYCLOCK_H

#include <QtGlobal>

// The wall clock a drag runs against. Replaceable so that a recording can be
// driven by exact elapsed times.
class KxSwayClock
{
public:
    virtual ~KxSwayClock() = default;

    virtual void start() = 0;
    // Total time since start(), in nanoseconds; 0 for a clock never started.
    // Recording reads the total, never a sum of per-tick steps, so it cannot
    // drift from the wall clock however short the ticks are.
    virtual qint64 nsecsElapsed() const = 0;
    virtual bool isValid() const = 0;
};

#endif
