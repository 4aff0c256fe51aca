#ifndef KXTESTITEM_H
#define KXTESTITEM_H

#include "kxelementdata.h"

#include <QList>

class KxNode;
class KxTestLink;

// The test plug-in's data item: carried by a node, it refers to a list of
// links and thereby roots the object graph that a scene file stores.
class KxTestItem : public KxElementData
{
    Q_OBJECT
    Q_PROPERTY(int linkCount READ getNumLinks)
public:
    KxTestItem();
    ~KxTestItem() override;

    void loadSection(KxInFile *file, short id) override;
    void setPointer(const KxInFile *file, short id, short index, KxBase *object) override;
    void save(KxOutFile *file) const override;

public Q_SLOTS:
    // Returns false, and adds nothing, for anything but a link.
    bool addLink(KxTestLink *link);
    int getNumLinks() const { return m_links.size(); }
    KxTestLink *getLink(int index) const { return m_links.value(index); }
    // Makes the node carry this item.
    void attachTo(KxNode *node);

private:
    void adopt(KxTestLink *link);

    QList<KxTestLink *> m_links;  // owned only when they had no owner
};

#endif
