#ifndef KXTIME_H
#define KXTIME_H

#include "kxglobal.h"

#include <QtGlobal>

// Scene time in host ticks.
typedef qint32 KxTime;

enum : KxTime { KxTicksPerSecond = 4800 };

// Inclusive range of ticks.
class KXCORE_EXPORT KxTimeRange
{
public:
    KxTimeRange() = default;
    KxTimeRange(KxTime s, KxTime e) : start(s), end(e) {}

    void setEnds(KxTime s, KxTime e) { start = s; end = e; }
    // Grows the range so that it contains t.
    void include(KxTime t);
    bool contains(KxTime t) const { return t >= start && t <= end; }
    KxTime length() const { return end - start; }
    bool operator==(const KxTimeRange &o) const { return start == o.start && end == o.end; }
    bool operator!=(const KxTimeRange &o) const { return !(*this == o); }

    KxTime start = 0;
    KxTime end = 0;
};

#endif
