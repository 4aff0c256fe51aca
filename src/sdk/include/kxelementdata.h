#ifndef KXELEMENTDATA_H
#define KXELEMENTDATA_H

#include "kxcustomdata.h"

class KxElement;

// Data item attached to an element (a node). The element owns it. A
// persistent item is written to and read from scene files with its element;
// a non-persistent one lives only in memory.
class KXCORE_EXPORT KxElementData : public KxCustomData
{
    Q_OBJECT
public:
    explicit KxElementData(const QString &name = QString(), bool persistent = true);
    ~KxElementData() override;

    KxElement *getOwner() const { return m_owner; }
    bool isPersistent() const { return m_persistent; }

private:
    friend class KxElement;
    KxElement *m_owner = nullptr;
    bool m_persistent;
};

#endif
