/*
 * Converts identifiers to and from text and 16 raw bytes, and embeds 32-bit legacy class IDs in
 * them. A legacy identifier holds the ID in data1, zeros in data2 and data3, and a fixed tail by
 * which isLegacy() recognizes it.
 */
#include "kxguid.h"

#include <QHash>

namespace {

// The tail of every legacy identifier: "KXLEGACY".
const uchar LegacyTail[8] = {'K', 'X', 'L', 'E', 'G', 'A', 'C', 'Y'};

}

KxGUID KxGUID::fromString(const QString &text)
{
    QString t = text.trimmed();
    // Braces are optional in the input; text that QUuid cannot parse gives a null identifier.
    if (!t.startsWith(QLatin1Char('{')))
        t = QLatin1Char('{') + t + QLatin1Char('}');
    return KxGUID(QUuid(t));
}

KxGUID KxGUID::fromLegacyClassID(quint32 classID)
{
    return KxGUID(QUuid(classID, 0, 0, LegacyTail[0], LegacyTail[1], LegacyTail[2], LegacyTail[3],
                        LegacyTail[4], LegacyTail[5], LegacyTail[6], LegacyTail[7]));
}

KxGUID KxGUID::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 16)
        return KxGUID();
    return KxGUID(QUuid::fromRfc4122(bytes));
}

bool KxGUID::isLegacy() const
{
    if (m_uuid.data2 != 0 || m_uuid.data3 != 0)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (m_uuid.data4[i] != LegacyTail[i])
            return false;
    }
    return true;
}

quint32 KxGUID::legacyClassID() const
{
    // Class ID 0 gives 0 as well, so only isLegacy() tells it from a non-legacy identifier.
    return isLegacy() ? m_uuid.data1 : 0;
}

QString KxGUID::toString() const
{
    return m_uuid.toString(QUuid::WithoutBraces).toUpper();
}

QByteArray KxGUID::toBytes() const
{
    return m_uuid.toRfc4122();
}

uint qHash(const KxGUID &guid, uint seed)
{
    return qHash(guid.m_uuid, seed);
}
