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
    int axis(int step) const;
    QString toString() const;
    // Accepts "XYZ", "zyx" and so on; returns false for anything else.
    static bool fromString(const QString &text, KxRotationOrder *order);

private:
    Order m_order;
};

#endif
