#include "kxskeleton.h"
#include "kxbone.h"

#include <QtDebug>

KxSkeleton::KxSkeleton(const QString &name, QObject *parent)
    : KxNode(name, parent)
{
}

KxSkeleton::~KxSkeleton()
{
    // Children first, so no bone outlives the parent it points at.
    const QList<KxBone *> bones = m_bones;
    m_bones.clear();
    for (auto it = bones.crbegin(); it != bones.crend(); ++it)
        delete *it;
}

void KxSkeleton::addBone(KxBone *bone)
{
    if (!bone || m_bones.contains(bone))
        return;
    if (bone->m_skeleton && bone->m_skeleton != this) {
        qWarning("KxSkeleton::addBone(): bone \"%s\" already belongs to another figure",
                 qPrintable(bone->objectName()));
        return;
    }
    if (bone->m_parentBone && !m_bones.contains(bone->m_parentBone)) {
        qWarning("KxSkeleton::addBone(): the parent of bone \"%s\" is not in the figure; it becomes a root bone",
                 qPrintable(bone->objectName()));
        bone->m_parentBone = nullptr;
    }
    bone->m_skeleton = this;
    bone->setParent(this);
    m_bones.append(bone);
}

KxBone *KxSkeleton::findBone(const QString &name) const
{
    for (KxBone *bone : m_bones) {
        if (bone->objectName() == name)
            return bone;
    }
    return nullptr;
}
