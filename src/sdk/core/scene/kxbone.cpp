#include "kxbone.h"
#include "kxskeleton.h"

KxBone::KxBone(const QString &name, QObject *parent)
    : KxNode(name, parent)
{
}

KxBone::~KxBone()
{
    // A bone deleted on its own leaves no dangling link in its figure.
    if (!m_skeleton)
        return;
    m_skeleton->m_bones.removeOne(this);
    for (KxBone *bone : qAsConst(m_skeleton->m_bones)) {
        if (bone->m_parentBone == this)
            bone->m_parentBone = m_parentBone;
        if (bone->m_followBone == this)
            bone->m_followBone = nullptr;
    }
}

KxNode *KxBone::getParentNode() const
{
    if (m_parentBone)
        return m_parentBone;
    return m_skeleton;
}
