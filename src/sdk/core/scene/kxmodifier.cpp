/*
 * Takes a modifier off its object's list on destruction, leaving no dangling pointer there.
 */
#include "kxmodifier.h"
#include "kxobject.h"

KxModifier::KxModifier(const QString &name, QObject *parent)
    : KxBase(parent, name)
{
}

KxModifier::~KxModifier()
{
    if (m_object)
        m_object->m_modifiers.removeOne(this);
}
