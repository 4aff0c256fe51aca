/*
 * Hands parent and name to KxBase and adds nothing else.
 */
#include "kxcustomdata.h"

KxCustomData::KxCustomData(const QString &name, QObject *parent)
    : KxBase(parent, name)
{
}

KxCustomData::~KxCustomData() = default;
