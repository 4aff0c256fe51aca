/*
 * Keeps a list of links and carries it through a scene file. Saving writes each link as a pointer;
 * loading takes two steps, with loadSection consuming the raw pointers and setPointer appending
 * each resolved link. Links added by scripts and links read from a file are adopted the same way.
 */
#include "kxtestitem.h"

#include "kxinfile.h"
#include "kxnode.h"
#include "kxoutfile.h"
#include "kxtestfactory.h"
#include "kxtestlink.h"

namespace {

const short LinksSection = 0x300;

KxTestFactory<KxTestItem> g_itemFactory(KxGUID::fromLegacyClassID(0x20000001));

}

KxTestItem::KxTestItem() : KxElementData(QStringLiteral("TestData"), true)
{
}

KxTestItem::~KxTestItem() = default;

bool KxTestItem::addLink(KxTestLink *link)
{
    if (!link)
        return false;
    adopt(link);
    m_links.append(link);
    return true;
}

void KxTestItem::attachTo(KxNode *node)
{
    if (node)
        node->addDataItem(this);
}

void KxTestItem::save(KxOutFile *file) const
{
    file->startSection(LinksSection);
    for (int i = 0; i < m_links.size(); ++i)
        file->writePointer(m_links[i], short(i));
    file->endSection();
}

void KxTestItem::loadSection(KxInFile *file, short id)
{
    if (id == LinksSection) {
        // The body is empty because the links arrive through setPointer; a nonzero result ends the
        // loop.
        while (file->readPointer() == 0) {
        }
        return;
    }
    KxElementData::loadSection(file, id);
}

void KxTestItem::setPointer(const KxInFile *file, short id, short index, KxBase *object)
{
    if (id != LinksSection) {
        KxElementData::setPointer(file, id, index, object);
        return;
    }
    auto *link = qobject_cast<KxTestLink *>(object);
    // A null reference passes without an error and adds nothing, so the list gets no null entries.
    if (object && !link) {
        file->reportError(QStringLiteral("Failure to cast KxAssertCast"));
        return;
    }
    if (link) {
        adopt(link);
        m_links.append(link);
    }
}

void KxTestItem::adopt(KxTestLink *link)
{
    // A link nobody owns (made by a script or by the reader) goes with the
    // item, so a process that ends leaks none.
    if (!link->parent())
        link->setParent(this);
}
