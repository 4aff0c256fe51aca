/*
 * Serves script calls on objects and on morphs from one prototype. The this value is cast anew in
 * every call, to an object for the modifier and node queries and to a morph for the value channel;
 * if the cast fails the answer is 0 or null.
 */
#include "kxobjectprototype.h"

#include "kxfloatproperty.h"
#include "kxmodifier.h"
#include "kxmorph.h"
#include "kxnode.h"
#include "kxobject.h"

#include <QScriptContext>

KxObjectPrototype::KxObjectPrototype(QObject *parent) : KxBasePrototype(parent)
{
}

int KxObjectPrototype::getNumModifiers() const
{
    auto *o = thisAs<KxObject>("object");
    return o ? o->getNumModifiers() : 0;
}

KxModifier *KxObjectPrototype::getModifier(int index) const
{
    auto *o = thisAs<KxObject>("object");
    return o ? o->getModifier(index) : nullptr;
}

KxModifier *KxObjectPrototype::findModifier(const QString &name) const
{
    auto *o = thisAs<KxObject>("object");
    return o ? o->findModifier(name) : nullptr;
}

KxNode *KxObjectPrototype::getNode() const
{
    auto *o = thisAs<KxObject>("object");
    return o ? o->getNode() : nullptr;
}

KxFloatProperty *KxObjectPrototype::getValueChannel() const
{
    // The cast asks for a morph, so a modifier of another kind gets null here.
    auto *m = thisAs<KxMorph>("morph");
    return m ? m->getValueChannel() : nullptr;
}
