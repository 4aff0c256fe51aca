#ifndef KXBONE_H
#define KXBONE_H

#include "kxnode.h"

#include <QSet>
#include <QVector>

// A bone of a figure. Owned by its skeleton.
class KXCORE_EXPORT KxBone : public KxNode
{
    Q_OBJECT
public:
    explicit KxBone(const QString &name = QString(), QObject *parent = nullptr);
    ~KxBone() override;

    KxBone *getParentBone() const { return m_parentBone; }
    // A parent that would close a loop (the bone itself or one below it) is
    // refused with a warning; returns whether the parent was taken.
    bool setParentBone(KxBone *bone);
    // A bone that this one follows (mirrors); such a bone is posed through
    // the bone it follows and takes no pose of its own.
    KxBone *getFollowBone() const { return m_followBone; }
    void setFollowBone(KxBone *bone);

    // Tips of the bone (a motion file's end sites), as offsets from the
    // bone's origin in its own space; a leaf without them is drawn with a
    // short tip along its rest direction.
    QVector<KxVec3> getEnds() const { return m_ends; }
    void setEnds(const QVector<KxVec3> &ends) { m_ends = ends; }

    KxNode *getParentNode() const override;
    KxSkeleton *getSkeleton() const override { return m_skeleton; }

private:
    friend class KxSkeleton;
    bool isAbove(const KxBone *bone) const;

    KxSkeleton *m_skeleton = nullptr;
    KxBone *m_parentBone = nullptr;
    KxBone *m_followBone = nullptr;
    // The links back, so a bone that goes leaves no dangling pointer
    // without searching its figure.
    QSet<KxBone *> m_children;
    QSet<KxBone *> m_followers;
    QVector<KxVec3> m_ends;
};

#endif
