/*
 * Keeps nine floats inline, set to the identity on construction; products return new values and
 * leave both operands unchanged.
 */
#ifndef KXMATRIX3_H
#define KXMATRIX3_H

#include "kxglobal.h"
#include "kxvec3.h"

// 3x3 single-precision matrix, row-major. Acts on column vectors.
class KXCORE_EXPORT KxMatrix3
{
public:
    KxMatrix3() { makeIdentity(); }
    void makeIdentity();
    // Row and column must be 0..2 and are not checked; (1, 2) reads m[5].
    float value(int row, int col) const { return m[row * 3 + col]; }
    void setValue(int row, int col, float v) { m[row * 3 + col] = v; }
    const float *data() const { return m; }
    KxMatrix3 operator*(const KxMatrix3 &o) const;
    KxVec3 operator*(const KxVec3 &v) const;
    bool isIdentity() const;

private:
    float m[9];
};

#endif
