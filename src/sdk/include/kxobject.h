#ifndef KXOBJECT_H
#define KXOBJECT_H

#include "kxbase.h"

#include <QList>

class KxMesh;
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

    // Takes ownership. The meshes drawn for the node, in the order added.
    void addMesh(KxMesh *mesh);
    int getNumMeshes() const { return m_meshes.size(); }
    KxMesh *getMesh(int index) const { return m_meshes.value(index); }
    void deleteMeshes();

private:
    friend class KxModifier;
    QList<KxModifier *> m_modifiers;
    QList<KxMesh *> m_meshes;
};

#endif
