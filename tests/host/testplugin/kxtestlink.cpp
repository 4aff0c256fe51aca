/*
 * Stores values and object references in numbered sections and reads them back, while recording
 * how the load went. A reference loads in two steps: loadSection consumes the pointer, and
 * setPointer later receives the resolved object with its section and index. postLoadFile then
 * notes how many references had arrived. The fix-up counter and the set of live links are shared
 * by the whole process, so resetLoadOrderCheck must run before a load whose order is checked.
 */
#include "kxtestlink.h"

#include "kxfloatproperty.h"
#include "kxinfile.h"
#include "kxnode.h"
#include "kxoutfile.h"
#include "kxtestfactory.h"
#include "kxtestother.h"

#include <QSet>

namespace {

// These ids go into the file. They count up from 0x301, so NextSection is 0x30a; an entry inserted
// in the middle would shift the later ids.
enum Section : short {
    LabelSection = 0x301,
    NumberSection,
    AmountSection,
    RatioSection,
    FlagSection,
    DoublesSection,
    VecSection,
    NodeSection,
    PropertySection,
    NextSection,
    // Written for a newer reader, skipped by this one.
    FutureSection = 0x3fe,
    // loadSection has no case for this id, so it falls through to KxBase.
    UnknownSection = 0x3ff,
};

// Postload fix-ups seen so far in this process: a reference resolved after
// any of them breaks the load order objects rely on.
int g_postLoads = 0;
QSet<KxTestLink *> g_live;

KxTestFactory<KxTestLink> g_linkFactory(KxGUID::fromString(QStringLiteral("5B0E3A2C-7D41-4F1B-9C0A-1E2D3C4B5A69")));

}

KxTestLink::KxTestLink()
{
    setObjectName(QStringLiteral("KxTestLink"));
    g_live.insert(this);
}

KxTestLink::~KxTestLink()
{
    g_live.remove(this);
}

int KxTestLink::liveCount()
{
    return g_live.size();
}

void KxTestLink::deleteAll()
{
    // Each destructor removes its link from g_live, so the deletion must walk a copy.
    const QSet<KxTestLink *> live = g_live;
    qDeleteAll(live);
}

QVariantList KxTestLink::doubles() const
{
    QVariantList list;
    for (double d : m_doubles)
        list.append(d);
    return list;
}

void KxTestLink::setDoubles(const QVariantList &values)
{
    m_doubles.clear();
    for (const QVariant &v : values)
        m_doubles.append(v.toDouble());
}

QObject *KxTestLink::nodeRef() const { return m_node; }
void KxTestLink::setNodeRef(QObject *node) { m_node = qobject_cast<KxNode *>(node); }
QObject *KxTestLink::propertyRef() const { return m_property; }
void KxTestLink::setPropertyRef(QObject *property) { m_property = qobject_cast<KxFloatProperty *>(property); }

int KxTestLink::liveOthers() const
{
    return KxTestOther::liveCount();
}

void KxTestLink::resetLoadOrderCheck()
{
    g_postLoads = 0;
}

bool KxTestLink::setNextLink(KxTestLink *link)
{
    // Null is stored too: it clears the reference, and the call returns false.
    m_next = link;
    return link != nullptr;
}

void KxTestLink::save(KxOutFile *file) const
{
    // Tested before the first write, so a refused save puts out none of the sections below.
    if (m_failSave) {
        file->reportError(QStringLiteral("refused to save"));
        return;
    }
    file->writeStringSection(LabelSection, m_label);
    file->writeIntSection(NumberSection, m_number);
    file->startSection(AmountSection);
    file->writeDouble(m_amount);
    file->endSection();
    file->startSection(RatioSection);
    file->writeFloat(m_ratio);
    file->endSection();
    file->writeBoolSection(FlagSection, m_flag);
    file->startSection(DoublesSection);
    file->writeInt(m_doubles.size());
    for (double d : m_doubles)
        file->writeDouble(d);
    file->endSection();
    file->writeVecSection(VecSection, m_vec);
    // The last argument is the index that setPointer expects back: 0 for the node, 1 for the
    // property, 2 for the next link.
    file->writePointerSection(NodeSection, m_node, 0);
    file->writePointerSection(PropertySection, m_property, 1);
    file->writePointerSection(NextSection, m_next, 2);
    if (m_extraSection)
        file->writeStringSection(UnknownSection, QStringLiteral("from a newer version"));
    if (m_future)
        file->writePointerSection(FutureSection, m_future, 0);
}

void KxTestLink::loadSection(KxInFile *file, short id)
{
    switch (id) {
    case LabelSection: m_label = file->readString(); break;
    case NumberSection: m_number = file->readInt(); break;
    case AmountSection: m_amount = file->readDouble(); break;
    case RatioSection: m_ratio = file->readFloat(); break;
    case FlagSection: m_flag = file->readBool(); break;
    case DoublesSection: {
        const int count = file->readInt();
        // Checked before resize, so a damaged count cannot ask for a huge buffer. A double takes 8
        // bytes: with 20 bytes left, 20 / 8 gives 2, so a count of 3 is refused and the old values
        // stay.
        if (count < 0 || count > file->bytesLeft() / 8) {
            file->reportError(QStringLiteral("bad count"));
            break;
        }
        m_doubles.resize(count);
        file->readDoubles(m_doubles.data(), count);
        break;
    }
    case VecSection: m_vec = file->readVec(); break;
    case NodeSection:
    case PropertySection:
    case NextSection:
        if (file->readPointer() == 0)
            ++m_referencesRead;
        break;
    default: KxBase::loadSection(file, id); break;
    }
}

void KxTestLink::setPointer(const KxInFile *file, short id, short index, KxBase *object)
{
    // Counts every call, including those with a null object or one of the wrong class.
    ++m_referencesSet;
    if (g_postLoads > 0)
        m_referenceAfterPostLoad = true;
    auto check = [&](bool ok) {
        if (!ok)
            file->reportError(QStringLiteral("Failure to cast KxAssertCast"));
        return ok;
    };
    switch (id) {
    case NodeSection:
        // A null object is accepted and clears the field. A wrong class reports an error and
        // leaves the field as it was, while a wrong index is ignored without an error.
        if (index == 0 && check(!object || qobject_cast<KxNode *>(object)))
            m_node = qobject_cast<KxNode *>(object);
        break;
    case PropertySection:
        if (index == 1 && check(!object || qobject_cast<KxFloatProperty *>(object)))
            m_property = qobject_cast<KxFloatProperty *>(object);
        break;
    case NextSection:
        // Stricter than setNext, which takes any KxBase: a file can therefore be saved with a
        // reference that fails here on loading.
        if (index == 2 && check(!object || qobject_cast<KxTestLink *>(object)))
            m_next = object;
        break;
    default: KxBase::setPointer(file, id, index, object); break;
    }
}

void KxTestLink::postLoadFile(const KxInFile *file)
{
    ++g_postLoads;
    ++m_postLoadCalls;
    // Stays -1 until the first fix-up, which tells "not called" from "no references".
    m_referencesAtPostLoad = m_referencesSet;
    KxBase::postLoadFile(file);
}
