/*
 * Holds a vector as three floats in one array and does its arithmetic inline. Length and
 * normalizing both build on the dot product, so their limits are those of single-precision
 * squares. The binary operators return new vectors, while the compound ones and normalize() change
 * the object in place.
 */
#ifndef KXVEC3_H
#define KXVEC3_H

#include "kxglobal.h"

#include <QMetaType>

#include <cmath>

// Three single-precision components: positions, scales and directions.
class KXCORE_EXPORT KxVec3
{
public:
    KxVec3() = default;
    KxVec3(float x, float y, float z) : v{x, y, z} {}

    float x() const { return v[0]; }
    float y() const { return v[1]; }
    float z() const { return v[2]; }
    // No bounds check: i must be 0, 1 or 2.
    float &operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
    void setValue(float x, float y, float z) { v[0] = x; v[1] = y; v[2] = z; }
    // Points into this object, so it is valid only as long as the vector lives.
    const float *getValue() const { return v; }

    // Inline: a blend tick calls these for every bone.
    float dot(const KxVec3 &o) const { return v[0] * o.v[0] + v[1] * o.v[1] + v[2] * o.v[2]; }
    KxVec3 cross(const KxVec3 &o) const
    {
        // Right-handed: (1,0,0) cross (0,1,0) gives (0,0,1); swapping the operands flips the sign.
        return KxVec3(v[1] * o.v[2] - v[2] * o.v[1], v[2] * o.v[0] - v[0] * o.v[2], v[0] * o.v[1] - v[1] * o.v[0]);
    }
    float length() const { return std::sqrt(dot(*this)); }
    // Scales to unit length and returns the old length. A zero vector stays
    // zero.
    float normalize()
    {
        const float len = length();
        // Guards the division; a NaN length also fails the test and leaves the components alone.
        // (3,0,4) returns 5 and becomes (0.6,0,0.8).
        if (len > 0.0f) {
            v[0] /= len;
            v[1] /= len;
            v[2] /= len;
        }
        return len;
    }
    bool equals(const KxVec3 &other, float tolerance) const;
    // No component is NaN or infinite.
    bool isFinite() const { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

    KxVec3 operator+(const KxVec3 &o) const { return KxVec3(v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2]); }
    KxVec3 operator-(const KxVec3 &o) const { return KxVec3(v[0] - o.v[0], v[1] - o.v[1], v[2] - o.v[2]); }
    KxVec3 operator*(float s) const { return KxVec3(v[0] * s, v[1] * s, v[2] * s); }
    KxVec3 operator-() const { return KxVec3(-v[0], -v[1], -v[2]); }
    KxVec3 &operator+=(const KxVec3 &o) { v[0] += o.v[0]; v[1] += o.v[1]; v[2] += o.v[2]; return *this; }
    KxVec3 &operator-=(const KxVec3 &o) { v[0] -= o.v[0]; v[1] -= o.v[1]; v[2] -= o.v[2]; return *this; }
    KxVec3 &operator*=(float s) { v[0] *= s; v[1] *= s; v[2] *= s; return *this; }
    // Exact comparison: 0 equals -0, and a vector holding NaN differs even from itself.
    bool operator==(const KxVec3 &o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
    bool operator!=(const KxVec3 &o) const { return !(*this == o); }

private:
    float v[3] = {0.0f, 0.0f, 0.0f};
};

inline KxVec3 operator*(float s, const KxVec3 &v) { return v * s; }

// Lets QVariant carry the type; the macro must stand outside any namespace.
Q_DECLARE_METATYPE(KxVec3)

#endif
