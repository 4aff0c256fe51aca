#include "kxproperty.h"
#include "kxnode.h"

KxProperty::KxProperty(KxBase *owner, const QString &name, const QString &label)
    : KxBase(owner, name), m_owner(owner), m_label(label.isEmpty() ? name : label)
{
}

KxProperty::~KxProperty()
{
    // A property deleted on its own leaves its node's lists.
    if (auto *node = qobject_cast<KxNode *>(parent()))
        node->forgetProperty(this);
}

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
