/*
 * Compares vectors per component; the negated test makes a NaN count as unequal.
 */
#include "kxvec3.h"

#include <cmath>

bool KxVec3::equals(const KxVec3 &other, float tolerance) const
{
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(v[i] - other.v[i]) <= tolerance))
            return false;
    }
    return true;
}
