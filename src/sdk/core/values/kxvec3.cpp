#include "kxvec3.h"

#include <cmath>

float KxVec3::dot(const KxVec3 &other) const
{
    return v[0] * other.v[0] + v[1] * other.v[1] + v[2] * other.v[2];
}

KxVec3 KxVec3::cross(const KxVec3 &o) const
{
    return KxVec3(v[1] * o.v[2] - v[2] * o.v[1],
                  v[2] * o.v[0] - v[0] * o.v[2],
                  v[0] * o.v[1] - v[1] * o.v[0]);
}

float KxVec3::length() const
{
    return std::sqrt(dot(*this));
}

float KxVec3::normalize()
{
    const float len = length();
    if (len > 0.0f) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
    return len;
}

bool KxVec3::isFinite() const
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool KxVec3::equals(const KxVec3 &other, float tolerance) const
{
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(v[i] - other.v[i]) <= tolerance))
            return false;
    }
    return true;
}
