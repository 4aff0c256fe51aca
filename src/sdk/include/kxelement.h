#ifndef KXELEMENT_H
#define KXELEMENT_H

#include "kxbase.h"

#include <QList>

class KxElementData;

// Something in the scene that can carry data items.
class KXCORE_EXPORT KxElement : public KxBase
{
    Q_OBJECT
public:
    explicit KxElement(QObject *parent = nullptr, const QString &name = QString());
    ~KxElement() override;  // deletes the data items

    // Takes ownership; the item's owner becomes this element.
    void addDataItem(KxElementData *item);
    KxElementData *findDataItem(const QString &name) const;
    // Removes and deletes the item (by pointer or by name). Returns false when
    // the element does not carry it.
    bool deleteDataItem(KxElementData *item);
    bool deleteDataItem(const QString &name);
    // Removes the item without deleting it; the caller owns it afterwards.
    KxElementData *takeDataItem(KxElementData *item);
    int getNumDataItems() const { return m_dataItems.size(); }
    KxElementData *getDataItem(int index) const { return m_dataItems.value(index); }

Q_SIGNALS:
    void dataItemsChanged();

private:
    friend class KxElementData;
    QList<KxElementData *> m_dataItems;
};

#endif
