/*
 * Arithmetic on 4x4 matrices stored row by row, with element (row, col) at m[row * 4 + col].
 * Directions go through the upper-left 3x3 block alone, and points add translation() to that;
 * neither reads the bottom row or divides by a fourth component.
 */
#include "kxmatrix4.h"

#include <cmath>
#include <cstring>

void KxMatrix4::makeIdentity()
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void KxMatrix4::setValue(const float values[16])
{
    // The caller must supply 16 floats row by row; the array size in the parameter is not
    // enforced.
    std::memcpy(m, values, sizeof(m));
}

KxMatrix4 KxMatrix4::operator*(const KxMatrix4 &o) const
{
    KxMatrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += m[row * 4 + k] * o.m[k * 4 + col];
            r.m[row * 4 + col] = s;
        }
    }
    return r;
}

KxVec3 KxMatrix4::transformPoint(const KxVec3 &p) const
{
    return transformVector(p) + translation();
}

KxVec3 KxMatrix4::transformVector(const KxVec3 &v) const
{
    return KxVec3(m[0] * v[0] + m[1] * v[1] + m[2] * v[2],
                  m[4] * v[0] + m[5] * v[1] + m[6] * v[2],
                  m[8] * v[0] + m[9] * v[1] + m[10] * v[2]);
}

KxMatrix3 KxMatrix4::rotationPart() const
{
    KxMatrix3 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            r.setValue(row, col, m[row * 4 + col]);
    }
    return r;
}

void KxMatrix4::setRotationPart(const KxMatrix3 &r)
{
    // Only the upper-left 3x3 block is written, so the fourth column and the bottom row keep their
    // values.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m[row * 4 + col] = r.value(row, col);
    }
}

bool KxMatrix4::equals(const KxMatrix4 &other, float tolerance) const
{
    for (int i = 0; i < 16; ++i) {
        // The negated <= makes a NaN difference count as unequal; a plain > would let it pass.
        if (!(std::fabs(m[i] - other.m[i]) <= tolerance))
            return false;
    }
    return true;
}
