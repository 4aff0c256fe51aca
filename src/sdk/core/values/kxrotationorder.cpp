/*
 * Turns a rotation order into its three-letter name and back.
 */
#include "kxrotationorder.h"

namespace {
// Indexed by the Order value in both directions, so the sequence must match that enum.
const char *const kNames[6] = {"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"};
}

QString KxRotationOrder::toString() const
{
    return QString::fromLatin1(kNames[m_order]);
}

// On failure *order is left untouched; a null order only tests the text.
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
