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

namespace {

template <typename T>
T *thisAs(QObject *object, QScriptContext *context, const char *what)
{
    auto *t = qobject_cast<T *>(object);
    if (!t && context)
        context->throwError(QScriptContext::TypeError, QStringLiteral("not a %1").arg(QLatin1String(what)));
    return t;
}

}

int KxObjectPrototype::getNumModifiers() const
{
    auto *o = thisAs<KxObject>(thisQObject(), context(), "object");
    return o ? o->getNumModifiers() : 0;
}

KxModifier *KxObjectPrototype::getModifier(int index) const
{
    auto *o = thisAs<KxObject>(thisQObject(), context(), "object");
    return o ? o->getModifier(index) : nullptr;
}

KxModifier *KxObjectPrototype::findModifier(const QString &name) const
{
    auto *o = thisAs<KxObject>(thisQObject(), context(), "object");
    return o ? o->findModifier(name) : nullptr;
}

KxNode *KxObjectPrototype::getNode() const
{
    auto *o = thisAs<KxObject>(thisQObject(), context(), "object");
    return o ? o->getNode() : nullptr;
}

KxFloatProperty *KxObjectPrototype::getValueChannel() const
{
    auto *m = thisAs<KxMorph>(thisQObject(), context(), "morph");
    return m ? m->getValueChannel() : nullptr;
}
