#include "kxrotationorder.h"

namespace {
const int kAxes[6][3] = {
    {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0},
};
const char *const kNames[6] = {"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"};
}

int KxRotationOrder::axis(int step) const
{
    if (step < 0 || step > 2)
        return 0;
    return kAxes[m_order][step];
}

QString KxRotationOrder::toString() const
{
    return QString::fromLatin1(kNames[m_order]);
}

bool KxRotationOrder::fromString(const QString &text, KxRotationOrder *order)
{
    const QString upper = text.trimmed().toUpper();
    for (int i = 0; i < 6; ++i) {
        if (upper == QLatin1String(kNames[i])) {
            if (order)
                *order = KxRotationOrder(Order(i));
            return true;
        }
    }
    return false;
}
