/*
 * Arithmetic on 3x3 matrices stored row by row: element (row, col) is m[row * 3 + col]. Vectors
 * are columns on the right, so (a * b) * v applies b first.
 */
#include "kxmatrix3.h"

void KxMatrix3::makeIdentity()
{
    // The diagonal lies at indexes 0, 4 and 8.
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

KxMatrix3 KxMatrix3::operator*(const KxMatrix3 &o) const
{
    KxMatrix3 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += m[row * 3 + k] * o.m[k * 3 + col];
            r.m[row * 3 + col] = s;
        }
    }
    return r;
}

KxVec3 KxMatrix3::operator*(const KxVec3 &v) const
{
    return KxVec3(m[0] * v[0] + m[1] * v[1] + m[2] * v[2],
                  m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
                  m[6] * v[0] + m[7] * v[1] + m[8] * v[2]);
}

bool KxMatrix3::isIdentity() const
{
    // Exact comparison: a product that is off by rounding does not count as identity.
    for (int i = 0; i < 9; ++i) {
        if (m[i] != ((i % 4 == 0) ? 1.0f : 0.0f))
            return false;
    }
    return true;
}
