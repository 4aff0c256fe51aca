/*
 * Owns a list of data items, each in the list of one element at a time. Adding sets the item's
 * owner and parent, taking clears both and passes the item to the caller, and deleting is a take
 * followed by delete.
 */
#include "kxelement.h"
#include "kxelementdata.h"

#include <QtDebug>

KxElement::KxElement(QObject *parent, const QString &name)
    : KxBase(parent, name)
{
}

KxElement::~KxElement()
{
    // Works on a copy with the member list already empty, so that an item's destructor cannot
    // alter the list being walked.
    const QList<KxElementData *> items = m_dataItems;
    m_dataItems.clear();
    qDeleteAll(items);
}

void KxElement::addDataItem(KxElementData *item)
{
    if (!item || m_dataItems.contains(item))
        return;
    if (item->m_owner && item->m_owner != this)
        item->m_owner->takeDataItem(item);
    item->m_owner = this;
    item->setParent(this);
    m_dataItems.append(item);
    emit dataItemsChanged();
}

KxElementData *KxElement::findDataItem(const QString &name) const
{
    for (KxElementData *item : m_dataItems) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

bool KxElement::deleteDataItem(KxElementData *item)
{
    if (!takeDataItem(item))
        return false;
    delete item;
    return true;
}

bool KxElement::deleteDataItem(const QString &name)
{
    // An unknown name yields null, for which the other overload returns false.
    return deleteDataItem(findDataItem(name));
}

KxElementData *KxElement::takeDataItem(KxElementData *item)
{
    if (!item || !m_dataItems.removeOne(item))
        return nullptr;
    item->m_owner = nullptr;
    item->setParent(nullptr);
    emit dataItemsChanged();
    return item;
}
