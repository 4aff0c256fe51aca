/*
 * Holds the meshes and modifiers of an object and deletes both with itself. A modifier sits in one
 * object's list at a time, and its m_object must point to the owner of that list, because its
 * destructor uses it to sign off.
 */
#include "kxobject.h"
#include "kxmesh.h"
#include "kxmodifier.h"
#include "kxnode.h"

KxObject::KxObject(const QString &name, QObject *parent)
    : KxBase(parent, name)
{
}

KxObject::~KxObject()
{
    // Each modifier's destructor edits m_modifiers, so the deletion walks a copy.
    const QList<KxModifier *> modifiers = m_modifiers;
    m_modifiers.clear();
    qDeleteAll(modifiers);
    deleteMeshes();
}

void KxObject::addMesh(KxMesh *mesh)
{
    if (mesh && !m_meshes.contains(mesh))
        m_meshes.append(mesh);
}

void KxObject::deleteMeshes()
{
    const QList<KxMesh *> meshes = m_meshes;
    m_meshes.clear();
    qDeleteAll(meshes);
}

void KxObject::addModifier(KxModifier *modifier)
{
    if (!modifier || m_modifiers.contains(modifier))
        return;
    // Leaving the former object's list first keeps two objects from deleting the same modifier.
    if (modifier->m_object && modifier->m_object != this)
        modifier->m_object->m_modifiers.removeOne(modifier);
    modifier->m_object = this;
    modifier->setParent(this);
    m_modifiers.append(modifier);
}

KxModifier *KxObject::findModifier(const QString &name) const
{
    for (KxModifier *modifier : m_modifiers) {
        if (modifier->objectName() == name)
            return modifier;
    }
    return nullptr;
}

KxNode *KxObject::getNode() const
{
    return qobject_cast<KxNode *>(parent());
}
