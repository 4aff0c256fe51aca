#ifndef KXSKELETON_H
#define KXSKELETON_H

#include "kxnode.h"

#include <QList>
#include <QString>
#include <QVector>

class KxBone;

// A figure: a node with bones.
class KXCORE_EXPORT KxSkeleton : public KxNode
{
    Q_OBJECT
public:
    explicit KxSkeleton(const QString &name = QString(), QObject *parent = nullptr);
    ~KxSkeleton() override;  // deletes the bones

    // Takes ownership. A bone's parent must be added before the bone.
    void addBone(KxBone *bone);
    // Every bone, in the order they were added (parents before children).
    QList<KxBone *> getAllBones() const { return m_bones; }
    int getNumBones() const { return m_bones.size(); }
    KxBone *findBone(const QString &name) const;

    // The world transform of every bone at time t, in getAllBones() order,
    // each composed once from its parent's: for drawing a whole figure.
    QVector<KxMatrix4> getBoneWorldTransforms(KxTime t) const;

    KxSkeleton *getSkeleton() const override { return const_cast<KxSkeleton *>(this); }

    // Seconds between the frames of the file the figure came from, exactly
    // as written there; 0 when it came from none.
    double getSourceFrameTime() const { return m_sourceFrameTime; }
    void setSourceFrameTime(double seconds) { m_sourceFrameTime = seconds; }
    // The glTF file the figure's meshes were read from (empty for none) and
    // the length scale they were read with; scene files keep both so that
    // reopening shows the meshes again.
    QString getMeshFile() const { return m_meshFile; }
    double getMeshScale() const { return m_meshScale; }
    void setMeshFile(const QString &fileName, double scale) { m_meshFile = fileName; m_meshScale = scale; }

private:
    friend class KxBone;
    void forgetBone(KxBone *bone);

    QList<KxBone *> m_bones;
    double m_sourceFrameTime = 0.0;
    QString m_meshFile;
    double m_meshScale = 1.0;
};

#endif
