/*
 * Widens a time range just enough to take in a given time.
 */
#include "kxtime.h"

void KxTimeRange::include(KxTime t)
{
    if (t < start)
        start = t;
    if (t > end)
        end = t;
}
