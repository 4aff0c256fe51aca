#ifndef KXOBJECT_H
#define KXOBJECT_H

#include "kxbase.h"

#include <QList>

class KxModifier;
class KxNode;

// The geometry of a node; carries the node's modifiers (morphs among them).
// Owned by its node.
class KXCORE_EXPORT KxObject : public KxBase
{
    Q_OBJECT
public:
    explicit KxObject(const QString &name = QString(), QObject *parent = nullptr);
    ~KxObject() override;  // deletes the modifiers

    // Takes ownership.
    void addModifier(KxModifier *modifier);
    int getNumModifiers() const { return m_modifiers.size(); }
    KxModifier *getModifier(int index) const { return m_modifiers.value(index); }
    KxModifier *findModifier(const QString &name) const;
    KxNode *getNode() const;

private:
    friend class KxModifier;
    QList<KxModifier *> m_modifiers;
};

#endif
