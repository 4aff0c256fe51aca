#include "kxpropertyprototype.h"

#include "kxfloatproperty.h"
#include "kxproperty.h"

#include <QScriptContext>

KxPropertyPrototype::KxPropertyPrototype(QObject *parent) : KxBasePrototype(parent)
{
}

KxProperty *KxPropertyPrototype::property() const
{
    return thisAs<KxProperty>("property");
}

KxFloatProperty *KxPropertyPrototype::floatProperty() const
{
    return thisAs<KxFloatProperty>("float property");
}

bool KxPropertyPrototype::keyIndexValid(KxFloatProperty *p, int index) const
{
    if (index >= 0 && index < p->getNumKeys())
        return true;
    context()->throwError(QScriptContext::RangeError, QStringLiteral("%1 has no key %2").arg(p->getName()).arg(index));
    return false;
}

QString KxPropertyPrototype::getLabel() const
{
    KxProperty *p = property();
    return p ? p->getLabel() : QString();
}

KxBase *KxPropertyPrototype::getOwner() const
{
    KxProperty *p = property();
    return p ? p->getOwner() : nullptr;
}

bool KxPropertyPrototype::isHidden() const
{
    KxProperty *p = property();
    return p && p->isHidden();
}

bool KxPropertyPrototype::canAnimate() const
{
    KxProperty *p = property();
    return p && p->canAnimate();
}

bool KxPropertyPrototype::hasKeys() const
{
    KxProperty *p = property();
    return p && p->hasKeys();
}

void KxPropertyPrototype::deleteKeys(int start, int end)
{
    if (KxProperty *p = property())
        p->deleteKeys(KxTimeRange(start, end));
}

double KxPropertyPrototype::getValue() const
{
    KxFloatProperty *p = floatProperty();
    if (!p)
        return 0;
    if (context()->argumentCount() > 0)
        return double(p->getValue(KxTime(context()->argument(0).toInt32())));
    return double(p->getValue());
}

void KxPropertyPrototype::setValue(double value)
{
    KxFloatProperty *p = floatProperty();
    if (!p)
        return;
    if (context()->argumentCount() > 1)
        p->setValue(float(value), KxTime(context()->argument(1).toInt32()));
    else
        p->setValue(float(value));
}

double KxPropertyPrototype::getStaticValue() const
{
    KxFloatProperty *p = floatProperty();
    return p ? double(p->getStaticValue()) : 0;
}

void KxPropertyPrototype::setStaticValue(double value)
{
    if (KxFloatProperty *p = floatProperty())
        p->setStaticValue(float(value));
}

double KxPropertyPrototype::getMin() const
{
    KxFloatProperty *p = floatProperty();
    return p ? double(p->getMin()) : 0;
}

double KxPropertyPrototype::getMax() const
{
    KxFloatProperty *p = floatProperty();
    return p ? double(p->getMax()) : 0;
}

int KxPropertyPrototype::getNumKeys() const
{
    KxFloatProperty *p = floatProperty();
    return p ? p->getNumKeys() : 0;
}

int KxPropertyPrototype::getKeyTime(int index) const
{
    KxFloatProperty *p = floatProperty();
    return p && keyIndexValid(p, index) ? p->getKeyTime(index) : 0;
}

double KxPropertyPrototype::getKeyValue(int index) const
{
    KxFloatProperty *p = floatProperty();
    return p && keyIndexValid(p, index) ? double(p->getKeyValue(index)) : 0;
}

int KxPropertyPrototype::findKey(int time) const
{
    KxFloatProperty *p = floatProperty();
    return p ? p->findKey(time) : -1;
}

void KxPropertyPrototype::removeKey(int time)
{
    if (KxFloatProperty *p = floatProperty())
        p->removeKey(time);
}
