/*
 * Carries script calls on a node, skeleton or bone over to the C++ object behind the script's this
 * value. Each operation casts that value to the type it needs and, when the cast gives null,
 * returns an empty, zero or null result or does nothing. The setters for rotation order and origin
 * also check what the script passed and throw before the node is changed. The class adds no fields
 * of its own, so nothing is remembered between calls.
 */
#include "kxnodeprototype.h"

#include "kxbone.h"
#include "kxelementdata.h"
#include "kxfloatproperty.h"
#include "kxnode.h"
#include "kxobject.h"
#include "kxskeleton.h"

#include <QScriptContext>
#include <QScriptEngine>

KxNodePrototype::KxNodePrototype(QObject *parent) : KxBasePrototype(parent)
{
}

// Callers must test the result: a script can call these methods on another kind of object, and
// null comes back then.
KxNode *KxNodePrototype::node() const
{
    return thisAs<KxNode>("node");
}

KxSkeleton *KxNodePrototype::skeleton() const
{
    return thisAs<KxSkeleton>("skeleton");
}

KxBone *KxNodePrototype::bone() const
{
    return thisAs<KxBone>("bone");
}

QString KxNodePrototype::getLabel() const
{
    KxNode *n = node();
    return n ? n->getLabel() : QString();
}

void KxNodePrototype::setLabel(const QString &label)
{
    if (KxNode *n = node())
        n->setLabel(label);
}

bool KxNodePrototype::isHidden() const
{
    KxNode *n = node();
    return n && n->isHidden();
}

void KxNodePrototype::setHidden(bool hidden)
{
    if (KxNode *n = node())
        n->setHidden(hidden);
}

QString KxNodePrototype::getRotationOrder() const
{
    KxNode *n = node();
    return n ? n->getRotationOrder().toString() : QString();
}

void KxNodePrototype::setRotationOrder(const QString &order)
{
    KxNode *n = node();
    if (!n)
        return;
    // The text is parsed into a local first, so an unknown order raises a RangeError and leaves
    // the node's order as it was.
    KxRotationOrder parsed;
    if (!KxRotationOrder::fromString(order, &parsed)) {
        context()->throwError(QScriptContext::RangeError, QStringLiteral("unknown rotation order \"%1\"").arg(order));
        return;
    }
    n->setRotationOrder(parsed);
}

KxVec3 KxNodePrototype::getOrigin() const
{
    KxNode *n = node();
    return n ? n->getOrigin() : KxVec3();
}

void KxNodePrototype::setOrigin(const KxVec3 &origin)
{
    // The raw argument is looked at because origin has already been converted, and a number, a
    // string or a missing argument can no longer be told from a real vector there.
    if (!context()->argument(0).isObject()) {
        context()->throwError(QScriptContext::TypeError, QStringLiteral("setOrigin needs a KxVec3"));
        return;
    }
    // One NaN or infinite component refuses the whole vector, so (1, NaN, 0) changes nothing.
    if (!origin.isFinite()) {
        context()->throwError(QScriptContext::RangeError, QStringLiteral("an origin must have finite components"));
        return;
    }
    if (KxNode *n = node())
        n->setOrigin(origin);
}

KxVec3 KxNodePrototype::getWorldPosition() const
{
    KxNode *n = node();
    // Only the translation part of the world transform is taken; its rotation and scale are left
    // out of the answer.
    return n ? n->getWorldTransform().translation() : KxVec3();
}

KxNode *KxNodePrototype::getParentNode() const
{
    KxNode *n = node();
    return n ? n->getParentNode() : nullptr;
}

KxSkeleton *KxNodePrototype::getSkeleton() const
{
    KxNode *n = node();
    return n ? n->getSkeleton() : nullptr;
}

KxObject *KxNodePrototype::getObject() const
{
    KxNode *n = node();
    return n ? n->getObject() : nullptr;
}

int KxNodePrototype::getNumProperties() const
{
    KxNode *n = node();
    return n ? n->getNumProperties() : 0;
}

KxProperty *KxNodePrototype::getProperty(int index) const
{
    KxNode *n = node();
    return n ? n->getProperty(index) : nullptr;
}

KxProperty *KxNodePrototype::findProperty(const QString &name) const
{
    KxNode *n = node();
    return n ? n->findProperty(name) : nullptr;
}

// Maps a number to one of the node's transform controls: 0 to 2 are position X, Y and Z, 3 to 5
// rotation, 6 to 8 scale per axis. The one-line getters below pass these numbers literally, so
// both lists must be changed together.
KxFloatProperty *KxNodePrototype::control(int index) const
{
    KxNode *n = node();
    if (!n)
        return nullptr;
    switch (index) {
    case 0: return n->getXPosControl();
    case 1: return n->getYPosControl();
    case 2: return n->getZPosControl();
    case 3: return n->getXRotControl();
    case 4: return n->getYRotControl();
    case 5: return n->getZRotControl();
    case 6: return n->getXScaleControl();
    case 7: return n->getYScaleControl();
    case 8: return n->getZScaleControl();
    // The overall scale, asked for as 9, has no case of its own; a number outside 0 to 8 ends
    // here.
    default: return n->getScaleControl();
    }
}

KxFloatProperty *KxNodePrototype::getXPosControl() const { return control(0); }
KxFloatProperty *KxNodePrototype::getYPosControl() const { return control(1); }
KxFloatProperty *KxNodePrototype::getZPosControl() const { return control(2); }
KxFloatProperty *KxNodePrototype::getXRotControl() const { return control(3); }
KxFloatProperty *KxNodePrototype::getYRotControl() const { return control(4); }
KxFloatProperty *KxNodePrototype::getZRotControl() const { return control(5); }
KxFloatProperty *KxNodePrototype::getXScaleControl() const { return control(6); }
KxFloatProperty *KxNodePrototype::getYScaleControl() const { return control(7); }
KxFloatProperty *KxNodePrototype::getZScaleControl() const { return control(8); }
KxFloatProperty *KxNodePrototype::getScaleControl() const { return control(9); }

int KxNodePrototype::getNumDataItems() const
{
    KxNode *n = node();
    return n ? n->getNumDataItems() : 0;
}

KxElementData *KxNodePrototype::getDataItem(int index) const
{
    KxNode *n = node();
    return n ? n->getDataItem(index) : nullptr;
}

KxElementData *KxNodePrototype::findDataItem(const QString &name) const
{
    KxNode *n = node();
    return n ? n->findDataItem(name) : nullptr;
}

KxBone *KxNodePrototype::findBone(const QString &name) const
{
    KxSkeleton *s = skeleton();
    return s ? s->findBone(name) : nullptr;
}

int KxNodePrototype::getNumBones() const
{
    KxSkeleton *s = skeleton();
    return s ? s->getNumBones() : 0;
}

KxBone *KxNodePrototype::getBone(int index) const
{
    KxSkeleton *s = skeleton();
    // QList::value() returns null for an index out of range where operator[] would assert: with 5
    // bones, -1 and 5 both give null.
    return s ? s->getAllBones().value(index) : nullptr;
}

// The array is a snapshot with the same numbering as getBone(): bones added later do not show up
// in an array already returned.
QScriptValue KxNodePrototype::getAllBones() const
{
    KxSkeleton *s = skeleton();
    if (!s)
        return QScriptValue();
    const QList<KxBone *> bones = s->getAllBones();
    QScriptValue array = engine()->newArray(quint32(bones.size()));
    for (int i = 0; i < bones.size(); ++i)
        array.setProperty(quint32(i), engine()->toScriptValue(bones[i]));
    return array;
}

KxBone *KxNodePrototype::getParentBone() const
{
    KxBone *b = bone();
    return b ? b->getParentBone() : nullptr;
}

KxBone *KxNodePrototype::getFollowBone() const
{
    KxBone *b = bone();
    return b ? b->getFollowBone() : nullptr;
}
