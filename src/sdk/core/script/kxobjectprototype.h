#ifndef KXOBJECTPROTOTYPE_H
#define KXOBJECTPROTOTYPE_H

#include "kxbaseprototype.h"

class KxFloatProperty;
class KxModifier;
class KxNode;

// Script operations of a node's object (its modifiers) and of modifiers
// (a morph's value channel).
class KxObjectPrototype : public KxBasePrototype
{
    Q_OBJECT
public:
    explicit KxObjectPrototype(QObject *parent = nullptr);

public Q_SLOTS:
    // Objects.
    int getNumModifiers() const;
    KxModifier *getModifier(int index) const;
    KxModifier *findModifier(const QString &name) const;
    KxNode *getNode() const;
    // Morphs.
    KxFloatProperty *getValueChannel() const;
};

#endif
