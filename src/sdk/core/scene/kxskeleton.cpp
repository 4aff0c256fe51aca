#include "kxskeleton.h"
#include "kxbone.h"
#include "kxscene.h"

#include <QHash>
#include <QtDebug>

KxSkeleton::KxSkeleton(const QString &name, QObject *parent)
    : KxNode(name, parent)
{
}

KxSkeleton::~KxSkeleton()
{
    // A listed figure leaves the scene with all its bones at once.
    QVector<KxNode *> nodes;
    nodes.reserve(m_bones.size() + 1);
    nodes.append(this);
    for (KxBone *bone : qAsConst(m_bones))
        nodes.append(bone);
    kxScene->nodesDestroyed(nodes);
    // First bone first: a bone leaves this object's children from the front
    // of the list, which takes no search, and mends its own links whatever
    // the order.
    const QList<KxBone *> bones = m_bones;
    m_bones.clear();
    qDeleteAll(bones);
}

void KxSkeleton::addBone(KxBone *bone)
{
    if (!bone || bone->m_skeleton == this)
        return;
    if (bone->m_skeleton) {
        qWarning("KxSkeleton::addBone(): bone \"%s\" already belongs to another figure",
                 qPrintable(bone->objectName()));
        return;
    }
    if (bone->m_parentBone && bone->m_parentBone->m_skeleton != this) {
        qWarning("KxSkeleton::addBone(): the parent of bone \"%s\" is not in the figure; it becomes a root bone",
                 qPrintable(bone->objectName()));
        bone->setParentBone(nullptr);
    }
    bone->m_skeleton = this;
    bone->setParent(this);
    m_bones.append(bone);
}

void KxSkeleton::forgetBone(KxBone *bone)
{
    // A bone deleted on its own is often the last one added.
    const int index = m_bones.lastIndexOf(bone);
    if (index >= 0)
        m_bones.removeAt(index);
}

KxBone *KxSkeleton::findBone(const QString &name) const
{
    for (KxBone *bone : m_bones) {
        if (bone->objectName() == name)
            return bone;
    }
    return nullptr;
}

QVector<KxMatrix4> KxSkeleton::getBoneWorldTransforms(KxTime t) const
{
    const int count = m_bones.size();
    QHash<const KxBone *, int> index;
    index.reserve(count);
    for (int i = 0; i < count; ++i)
        index.insert(m_bones[i], i);
    QVector<KxMatrix4> world(count);
    QVector<bool> done(count, false);
    const KxMatrix4 figure = getWorldTransform(t);
    QVector<int> chain;
    for (int i = 0; i < count; ++i) {
        // Up to the nearest bone already done (or the figure), then down:
        // every bone's local transform is read once, whatever the order.
        chain.clear();
        KxMatrix4 above = figure;
        for (int at = i; at >= 0 && !done[at];) {
            chain.append(at);
            const KxBone *parent = m_bones[at]->getParentBone();
            at = -1;
            if (!parent)
                break;
            const auto it = index.constFind(parent);
            if (it == index.constEnd())
                above = parent->getWorldTransform(t);  // a parent in another figure
            else if (done[it.value()])
                above = world[it.value()];
            else
                at = it.value();
        }
        for (int k = chain.size() - 1; k >= 0; --k) {
            const int at = chain[k];
            above = above * m_bones[at]->getLocalTransform(t);
            world[at] = above;
            done[at] = true;
        }
    }
    return world;
}
