#ifndef KXQUAT_H
#define KXQUAT_H

#include "kxglobal.h"
#include "kxmatrix4.h"
#include "kxrotationorder.h"
#include "kxvec3.h"

#include <QMetaType>

#include <cmath>

// Unit quaternion in double precision, stored as (x, y, z, w).
class KXCORE_EXPORT KxQuat
{
public:
    KxQuat() { makeIdentity(); }
    KxQuat(double x, double y, double z, double w) : q{x, y, z, w} {}

    void makeIdentity()
    {
        q[0] = q[1] = q[2] = 0.0;
        q[3] = 1.0;
    }
    // A zero or broken quaternion becomes the identity.
    void normalize()
    {
        const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (!(len > 0.0) || !std::isfinite(len)) {
            makeIdentity();
            return;
        }
        for (double &c : q)
            c /= len;
    }

    // Euler angles in radians applied in the given order.
    void setValue(KxRotationOrder order, const KxVec3 &angles);
    void getValue(KxRotationOrder order, KxVec3 &angles) const;
    // Euler angles in degrees (indexed X, Y, Z) in that order, chosen near
    // `near`: each angle moved by whole turns, and of the two sets of angles
    // that make the same turn, the closer one. A drag or a clip through
    // +-180 degrees goes on smoothly instead of jumping a full turn.
    KxVec3 getDegreesNear(KxRotationOrder order, const KxVec3 &near) const;
    // Rotation part (upper 3x3) of a row-major matrix; the matrix must be a
    // rotation, translation is ignored.
    void setValue(const KxMatrix4 &matrix);
    // Writes the rotation into the upper 3x3 and identity elsewhere.
    void getValue(KxMatrix4 &matrix) const;
    // The four components in storage order. With keepAsGiven the components
    // are stored exactly (stored data coming back from a file); without it
    // they are normalised after the assignment.
    void setValue(float x, float y, float z, float w, bool keepAsGiven);
    void setValue(double x, double y, double z, double w) { q[0] = x; q[1] = y; q[2] = z; q[3] = w; }

    double x() const { return q[0]; }
    double y() const { return q[1]; }
    double z() const { return q[2]; }
    double w() const { return q[3]; }
    double operator[](int i) const { return q[i]; }
    const double *getValue() const { return q; }

    // Component-wise comparison; q and -q are the same rotation and compare
    // equal.
    bool equals(const KxQuat &other, float tolerance) const;
    KxQuat operator*(const KxQuat &o) const;
    KxVec3 rotate(const KxVec3 &v) const;
    bool operator==(const KxQuat &o) const { return q[0] == o.q[0] && q[1] == o.q[1] && q[2] == o.q[2] && q[3] == o.q[3]; }

private:
    double q[4];
};

Q_DECLARE_METATYPE(KxQuat)

#endif
