/*
 * Supplies real elapsed time to a drag; KxSwayRecorder creates one until setClock() replaces it.
 */
#ifndef KXSWAYELAPSEDCLOCK_H
#define KXSWAYELAPSEDCLOCK_H

#include "kxswayclock.h"

#include <QElapsedTimer>

// The real wall clock.
class KxSwayElapsedClock : public KxSwayClock
{
public:
    void start() override;
    qint64 nsecsElapsed() const override;
    bool isValid() const override;

private:
    QElapsedTimer m_timer;
};

#endif
