/*
 * Keeps a property's owner and label, an empty label becoming the name, and emits edited() only
 * when the outermost edit finishes.
 */
#include "kxproperty.h"

KxProperty::KxProperty(KxBase *owner, const QString &name, const QString &label)
    : KxBase(owner, name), m_owner(owner), m_label(label.isEmpty() ? name : label)
{
}

KxProperty::~KxProperty() = default;

void KxProperty::beginEdit()
{
    ++m_editDepth;
}

void KxProperty::finishEdit()
{
    if (m_editDepth == 0)
        return;  // a finish without a begin changes nothing
    if (--m_editDepth == 0)
        emit edited();
}
