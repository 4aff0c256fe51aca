/*
 * Hands the name to its base and keeps the persistence flag.
 */
#include "kxelementdata.h"

KxElementData::KxElementData(const QString &name, bool persistent)
    : KxCustomData(name), m_persistent(persistent)
{
}

KxElementData::~KxElementData() = default;
