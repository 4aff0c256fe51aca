#ifndef KXGUID_H
#define KXGUID_H

#include "kxglobal.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

// Class identifier. New classes use a GUID string; classes from before GUIDs
// keep their old 32-bit class number, mapped into a reserved GUID range so
// that both kinds compare and hash alike.
class KXCORE_EXPORT KxGUID
{
public:
    KxGUID() = default;

    // Accepts "89F86E80-ADA4-433a-97E4-0C349C8D3E34", with or without
    // braces, in any case. Anything else gives a null identifier.
    static KxGUID fromString(const QString &text);
    static KxGUID fromLegacyClassID(quint32 classID);
    // Sixteen bytes as written by toBytes(); anything else gives null.
    static KxGUID fromBytes(const QByteArray &bytes);

    bool isNull() const { return m_uuid.isNull(); }
    bool isLegacy() const;
    // The old class number, or 0 for an identifier that is not legacy.
    quint32 legacyClassID() const;

    // Upper-case, without braces.
    QString toString() const;
    QByteArray toBytes() const;

    bool operator==(const KxGUID &o) const { return m_uuid == o.m_uuid; }
    bool operator!=(const KxGUID &o) const { return m_uuid != o.m_uuid; }
    bool operator<(const KxGUID &o) const { return m_uuid < o.m_uuid; }

private:
    explicit KxGUID(const QUuid &uuid) : m_uuid(uuid) {}
    QUuid m_uuid;

    friend KXCORE_EXPORT uint qHash(const KxGUID &guid, uint seed);
};

KXCORE_EXPORT uint qHash(const KxGUID &guid, uint seed = 0);

#endif
