#ifndef KXMATRIX4_H
#define KXMATRIX4_H

#include "kxglobal.h"
#include "kxmatrix3.h"
#include "kxvec3.h"

// 4x4 single-precision matrix, sixteen floats in row-major order. Acts on
// column vectors: the rotation sits in rows/columns 0..2, the translation in
// column 3 (entries 3, 7, 11).
class KXCORE_EXPORT KxMatrix4
{
public:
    KxMatrix4() { makeIdentity(); }
    explicit KxMatrix4(const float values[16]) { setValue(values); }

    void makeIdentity();
    // Entry at row-major index 0..15.
    float value(int index) const { return m[index]; }
    float value(int row, int col) const { return m[row * 4 + col]; }
    // All sixteen entries, row-major.
    const float *value() const { return m; }
    void setValue(const float values[16]);
    void setValue(int index, float v) { m[index] = v; }
    void setValue(int row, int col, float v) { m[row * 4 + col] = v; }

    KxMatrix4 operator*(const KxMatrix4 &o) const;
    KxVec3 transformPoint(const KxVec3 &p) const;
    KxVec3 transformVector(const KxVec3 &v) const;
    KxVec3 translation() const { return KxVec3(m[3], m[7], m[11]); }
    void setTranslation(const KxVec3 &t) { m[3] = t.x(); m[7] = t.y(); m[11] = t.z(); }
    KxMatrix3 rotationPart() const;
    void setRotationPart(const KxMatrix3 &r);
    bool equals(const KxMatrix4 &other, float tolerance) const;

private:
    float m[16];
};

#endif
