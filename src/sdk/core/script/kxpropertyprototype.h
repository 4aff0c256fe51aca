#ifndef KXPROPERTYPROTOTYPE_H
#define KXPROPERTYPROTOTYPE_H

#include "kxbaseprototype.h"

class KxBase;
class KxFloatProperty;
class KxProperty;

// Script operations of properties. Values and keys need a float property;
// a time argument is in ticks, without one the scene's current time is used.
class KxPropertyPrototype : public KxBasePrototype
{
    Q_OBJECT
public:
    explicit KxPropertyPrototype(QObject *parent = nullptr);

public Q_SLOTS:
    QString getLabel() const;
    KxBase *getOwner() const;
    bool isHidden() const;
    bool canAnimate() const;
    bool hasKeys() const;
    void deleteKeys(int start, int end);

    // getValue() or getValue(time)
    double getValue() const;
    // setValue(value) or setValue(value, time); the time makes a key.
    void setValue(double value);
    double getStaticValue() const;
    void setStaticValue(double value);
    double getMin() const;
    double getMax() const;
    int getNumKeys() const;
    int getKeyTime(int index) const;
    double getKeyValue(int index) const;
    int findKey(int time) const;
    void removeKey(int time);

private:
    KxProperty *property() const;
    KxFloatProperty *floatProperty() const;
    bool keyIndexValid(KxFloatProperty *p, int index) const;
};

#endif
