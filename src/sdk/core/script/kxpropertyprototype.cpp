/*
 * Gives scripts access to properties, with values and keys limited to float properties. Each call
 * casts the this value first and then checks the arguments it uses; only when both succeed is the
 * property read or changed. Times and values are read from the script context through
 * KxScriptArgs, which is why those C++ parameters are unnamed. On failure the getters give 0,
 * false, null or an empty text, and findKey() gives -1.
 */
#include "kxpropertyprototype.h"

#include "kxfloatproperty.h"
#include "kxproperty.h"
#include "kxscriptargs.h"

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

// p must not be null, so callers test it first. With 3 keys the valid indexes are 0 to 2; -1 and 3
// raise a RangeError.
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

void KxPropertyPrototype::deleteKeys(int, int)
{
    KxTime start = 0, end = 0;
    KxProperty *p = property();
    if (p && KxScriptArgs::time(context(), 0, &start) && KxScriptArgs::time(context(), 1, &end))
        p->deleteKeys(KxTimeRange(start, end));
}

double KxPropertyPrototype::getValue() const
{
    KxFloatProperty *p = floatProperty();
    if (!p)
        return 0;
    // The argument count tells getValue() from getValue(time), since the slot itself declares no
    // parameter.
    if (context()->argumentCount() == 0)
        return double(p->getValue());
    KxTime t = 0;
    return KxScriptArgs::time(context(), 0, &t) ? double(p->getValue(t)) : 0;
}

void KxPropertyPrototype::setValue(double)
{
    KxFloatProperty *p = floatProperty();
    float value = 0;
    if (!p || !KxScriptArgs::value(context(), 0, &value))
        return;
    KxTime t = 0;
    // The value has passed its check by now. A time that fails its own leaves the property
    // unchanged; it does not fall back to the current time.
    if (context()->argumentCount() < 2)
        p->setValue(value);
    else if (KxScriptArgs::time(context(), 1, &t))
        p->setValue(value, t);
}

double KxPropertyPrototype::getStaticValue() const
{
    KxFloatProperty *p = floatProperty();
    return p ? double(p->getStaticValue()) : 0;
}

void KxPropertyPrototype::setStaticValue(double)
{
    KxFloatProperty *p = floatProperty();
    float value = 0;
    if (p && KxScriptArgs::value(context(), 0, &value))
        p->setStaticValue(value);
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
    // The 0 after a failed index check is only a filler: the script sees the error thrown by
    // keyIndexValid().
    return p && keyIndexValid(p, index) ? p->getKeyTime(index) : 0;
}

double KxPropertyPrototype::getKeyValue(int index) const
{
    KxFloatProperty *p = floatProperty();
    return p && keyIndexValid(p, index) ? double(p->getKeyValue(index)) : 0;
}

// The -1 is not a valid index: handed on to getKeyTime() or getKeyValue() it raises a RangeError.
int KxPropertyPrototype::findKey(int) const
{
    KxFloatProperty *p = floatProperty();
    KxTime t = 0;
    return p && KxScriptArgs::time(context(), 0, &t) ? p->findKey(t) : -1;
}

void KxPropertyPrototype::removeKey(int)
{
    KxFloatProperty *p = floatProperty();
    KxTime t = 0;
    // The key is picked by its time, not by an index as in getKeyTime().
    if (p && KxScriptArgs::time(context(), 0, &t))
        p->removeKey(t);
}
