#include "kxelementdata.h"
#include "kxelement.h"

KxElementData::KxElementData(const QString &name, bool persistent)
    : KxCustomData(name), m_persistent(persistent)
{
}

KxElementData::~KxElementData()
{
    // Deleted directly rather than through its element: leave its list.
    if (m_owner && m_owner->m_dataItems.removeOne(this))
        emit m_owner->dataItemsChanged();
}
