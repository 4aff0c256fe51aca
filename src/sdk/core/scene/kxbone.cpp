#include "kxbone.h"
#include "kxskeleton.h"

KxBone::KxBone(const QString &name, QObject *parent)
    : KxNode(name, parent)
{
}

KxBone::~KxBone()
{
    // A bone deleted on its own leaves no dangling link: its children move
    // up to its parent, its followers follow nothing.
    if (m_parentBone)
        m_parentBone->m_children.remove(this);
    if (m_followBone)
        m_followBone->m_followers.remove(this);
    for (KxBone *child : qAsConst(m_children)) {
        child->m_parentBone = m_parentBone;
        if (m_parentBone)
            m_parentBone->m_children.insert(child);
    }
    for (KxBone *follower : qAsConst(m_followers))
        follower->m_followBone = nullptr;
    if (m_skeleton)
        m_skeleton->forgetBone(this);
}

bool KxBone::isAbove(const KxBone *bone) const
{
    for (const KxBone *at = bone; at; at = at->m_parentBone) {
        if (at == this)
            return true;
    }
    return false;
}

bool KxBone::setParentBone(KxBone *bone)
{
    if (bone == m_parentBone)
        return true;
    // Without children no loop can form, which keeps building a figure
    // top-down free of walks up the chain.
    if (bone == this || (!m_children.isEmpty() && isAbove(bone))) {
        qWarning("KxBone::setParentBone(): \"%s\" cannot become the parent of \"%s\": the bones would form a loop",
                 qPrintable(bone->objectName()), qPrintable(objectName()));
        return false;
    }
    if (m_parentBone)
        m_parentBone->m_children.remove(this);
    m_parentBone = bone;
    if (m_parentBone)
        m_parentBone->m_children.insert(this);
    return true;
}

void KxBone::setFollowBone(KxBone *bone)
{
    if (bone == m_followBone)
        return;
    if (m_followBone)
        m_followBone->m_followers.remove(this);
    m_followBone = bone;
    if (m_followBone)
        m_followBone->m_followers.insert(this);
}

KxNode *KxBone::getParentNode() const
{
    if (m_parentBone)
        return m_parentBone;
    return m_skeleton;
}
