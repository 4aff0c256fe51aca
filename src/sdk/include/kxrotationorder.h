#ifndef KXROTATIONORDER_H
#define KXROTATIONORDER_H

#include "kxglobal.h"

#include <QString>

// The order in which the three Euler angles are applied. XYZ means: rotate
// about X first, then Y, then Z (column vectors: R = Rz * Ry * Rx).
class KXCORE_EXPORT KxRotationOrder
{
public:
    enum Order { XYZ = 0, XZY, YXZ, YZX, ZXY, ZYX };

    KxRotationOrder(Order order = XYZ) : m_order(order) {}
    Order order() const { return m_order; }
    operator Order() const { return m_order; }

    // Index (0 = X, 1 = Y, 2 = Z) of the axis applied at step i (0, 1, 2).
    int axis(int step) const
    {
        // Each order's axes packed two bits a step, first step lowest.
        static const unsigned kAxes[6] = {0x24, 0x18, 0x21, 0x09, 0x12, 0x06};
        return (step < 0 || step > 2) ? 0 : int((kAxes[m_order] >> (2 * step)) & 3u);
    }
    QString toString() const;
    // Accepts "XYZ", "zyx" and so on; returns false for anything else.
    static bool fromString(const QString &text, KxRotationOrder *order);

private:
    Order m_order;
};

#endif
