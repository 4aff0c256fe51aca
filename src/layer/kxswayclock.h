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
    // Milliseconds since the last start or restart; starts counting anew.
    virtual qint64 restart() = 0;
    virtual bool isValid() const = 0;
};

#endif
