/*
 * Converts rotations between quaternions, Euler angles in a chosen axis order and matrices, and
 * compares, composes and applies them. Components are stored as x, y, z, w. The product applies
 * its right-hand operand first, which the Euler conversion relies on to stack its three turns.
 * Reading angles, filling a matrix and rotating a vector share one matrix form that holds only for
 * unit length. The reading in degrees uses both Euler conversions, one to get the angles and the
 * other to check them.
 */
#include "kxquat.h"

#include <algorithm>
#include <cmath>

namespace {

// Row-major 3x3 rotation of a unit quaternion (column vectors).
void toMatrix(const double q[4], double r[3][3])
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    r[0][0] = 1.0 - 2.0 * (y * y + z * z);
    r[0][1] = 2.0 * (x * y - z * w);
    r[0][2] = 2.0 * (x * z + y * w);
    r[1][0] = 2.0 * (x * y + z * w);
    r[1][1] = 1.0 - 2.0 * (x * x + z * z);
    r[1][2] = 2.0 * (y * z - x * w);
    r[2][0] = 2.0 * (x * z - y * w);
    r[2][1] = 2.0 * (y * z + x * w);
    r[2][2] = 1.0 - 2.0 * (x * x + y * y);
}

}

void KxQuat::setValue(KxRotationOrder order, const KxVec3 &angles)
{
    // Applying axis a first, then b, then c is R = Rc * Rb * Ra.
    KxQuat r;
    for (int step = 0; step < 3; ++step) {
        const int a = order.axis(step);
        // A turn by t about an axis has sin(t/2) on that axis and cos(t/2) in w: 90 degrees about
        // X gives (0.7071, 0, 0, 0.7071).
        const double half = 0.5 * double(angles[a]);
        double c[4] = {0.0, 0.0, 0.0, std::cos(half)};
        c[a] = std::sin(half);
        r = KxQuat(c[0], c[1], c[2], c[3]) * r;
    }
    *this = r;
}

void KxQuat::getValue(KxRotationOrder order, KxVec3 &angles) const
{
    KxQuat u = *this;
    // Scales a copy, since toMatrix() needs unit length and this reading must leave the object
    // unchanged.
    u.normalize();
    double m[3][3];
    toMatrix(u.q, m);

    const int i = order.axis(0), j = order.axis(1), k = order.axis(2);
    // Even orders (XYZ, YZX, ZXY) are cyclic; odd ones flip the signs.
    const double e = ((i + 1) % 3 == j) ? 1.0 : -1.0;
    // For XYZ this entry is m[2][0] = -sin(b). Rounding can carry it just past 1, where asin would
    // return NaN.
    const double sb = std::clamp(-e * m[k][i], -1.0, 1.0);
    const double b = std::asin(sb);
    double a, c;
    // Both atan2 calls take terms that share the factor cos(b); near b = 90 or -90 degrees it
    // vanishes and only rounding noise would be left.
    if (std::fabs(sb) < 1.0 - 1e-10) {
        a = std::atan2(e * m[k][j], m[k][k]);
        c = std::atan2(e * m[j][i], m[i][i]);
    } else {
        // Gimbal lock: the first and last axes coincide; put it all on the
        // first one.
        a = std::atan2(-e * m[j][k], m[j][j]);
        c = 0.0;
    }
    KxVec3 out;
    out[i] = float(a);
    out[j] = float(b);
    out[k] = float(c);
    angles = out;
}

void KxQuat::setValue(const KxMatrix4 &matrix)
{
    double m[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[r][c] = matrix.value(r, c);
    }
    const double trace = m[0][0] + m[1][1] + m[2][2];
    // Each case takes its root from a sum that stays well above zero for a rotation, because the
    // other components are divided by it. A half turn about X has the diagonal 1, -1, -1: trace
    // -1, s = 4, x = 1, w = 0.
    if (trace > 0.0) {
        const double s = 0.5 / std::sqrt(trace + 1.0);
        q[3] = 0.25 / s;
        q[0] = (m[2][1] - m[1][2]) * s;
        q[1] = (m[0][2] - m[2][0]) * s;
        q[2] = (m[1][0] - m[0][1]) * s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + m[0][0] - m[1][1] - m[2][2]));
        q[3] = (m[2][1] - m[1][2]) / s;
        q[0] = 0.25 * s;
        q[1] = (m[0][1] + m[1][0]) / s;
        q[2] = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + m[1][1] - m[0][0] - m[2][2]));
        q[3] = (m[0][2] - m[2][0]) / s;
        q[0] = (m[0][1] + m[1][0]) / s;
        q[1] = 0.25 * s;
        q[2] = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = 2.0 * std::sqrt(std::max(0.0, 1.0 + m[2][2] - m[0][0] - m[1][1]));
        q[3] = (m[1][0] - m[0][1]) / s;
        q[0] = (m[0][2] + m[2][0]) / s;
        q[1] = (m[1][2] + m[2][1]) / s;
        q[2] = 0.25 * s;
    }
    // A zero s or non-finite input ends up here as NaN or infinity.
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2]) || !std::isfinite(q[3]))
        makeIdentity();
}

void KxQuat::getValue(KxMatrix4 &matrix) const
{
    double r[3][3];
    toMatrix(q, r);
    matrix.makeIdentity();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            matrix.setValue(row, col, float(r[row][col]));
    }
}

void KxQuat::setValue(float x, float y, float z, float w, bool keepAsGiven)
{
    q[0] = x;
    q[1] = y;
    q[2] = z;
    q[3] = w;
    if (!keepAsGiven)
        normalize();
}

bool KxQuat::equals(const KxQuat &other, float tolerance) const
{
    // q and -q are the same rotation, but the sign must agree across all four components, so each
    // case is tracked separately.
    bool same = true, opposite = true;
    for (int i = 0; i < 4; ++i) {
        same = same && std::fabs(q[i] - other.q[i]) <= tolerance;
        opposite = opposite && std::fabs(q[i] + other.q[i]) <= tolerance;
    }
    return same || opposite;
}

KxQuat KxQuat::operator*(const KxQuat &o) const
{
    const double x1 = q[0], y1 = q[1], z1 = q[2], w1 = q[3];
    const double x2 = o.q[0], y2 = o.q[1], z2 = o.q[2], w2 = o.q[3];
    return KxQuat(w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
                  w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
                  w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2,
                  w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2);
}

KxVec3 KxQuat::rotate(const KxVec3 &v) const
{
    double r[3][3];
    toMatrix(q, r);
    KxVec3 out;
    for (int row = 0; row < 3; ++row)
        out[row] = float(r[row][0] * v[0] + r[row][1] * v[1] + r[row][2] * v[2]);
    return out;
}

KxVec3 KxQuat::getDegreesNear(KxRotationOrder order, const KxVec3 &near) const
{
    KxVec3 radians;
    getValue(order, radians);
    KxVec3 first = radians * float(180.0 / M_PI);
    KxVec3 second = first;
    // The same rotation has a second reading, (a + 180, 180 - b, c + 180), which reaches middle
    // angles outside the -90 to 90 that asin gives.
    second[order.axis(0)] += 180.0f;
    second[order.axis(1)] = 180.0f - second[order.axis(1)];
    second[order.axis(2)] += 180.0f;
    KxVec3 best = first;
    double bestDistance = -1.0;
    for (KxVec3 candidate : {first, second}) {
        double distance = 0.0;
        for (int i = 0; i < 3; ++i) {
            // Shifts by the whole turns that bring the angle closest: 10 near 350 becomes 370, at
            // distance 20.
            candidate[i] += 360.0f * std::round((near[i] - candidate[i]) / 360.0f);
            distance += std::abs(double(candidate[i] - near[i]));
        }
        KxQuat check;
        check.setValue(order, candidate * float(M_PI / 180.0));
        // Either sign must pass, as adding 360 degrees to one angle negates the quaternion. If
        // neither candidate passes, the first reading is returned unshifted.
        if (!check.equals(*this, 1e-4f))
            continue;
        if (bestDistance < 0.0 || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}
