#ifndef KXSWAYBLENDCHANNELS_H
#define KXSWAYBLENDCHANNELS_H

#include "kxswayblend.h"

#include "kxtime.h"

#include <QList>
#include <QVector>

#include <vector>

class KxFloatProperty;
class KxMatrix4;
class KxNode;
class KxSwayBlendWeights;
class KxSwayPose;

// What a blend sets on the figure, gathered from the participating dots:
// for every node whose transform varies, its position, scale, general scale
// and the nine rotation-matrix entries that reach the figure; for every node
// whose properties vary, those properties. The values are held dot-major, so
// that blending is one weighted pass over the table. The dots do not change
// during a drag, so the layer gathers once per drag or fill.
class KxSwayBlendChannels
{
public:
    // A transform node's channels: position x, y, z, scale x, y, z, general
    // scale, then rotation rows 1-3, columns 1-3. Its targets: the ten
    // control values in the order they are set.
    enum { TransformChannels = 16, TransformTargets = 10 };

    struct Node
    {
        int index;      // in the node list
        KxNode *node;
        bool transform;
        QList<KxFloatProperty *> properties;
        int firstChannel;
        int firstTarget;
    };

    void gather(const QList<KxNode *> &nodes, const QList<KxSwayPose *> &dots, const QVector<bool> &transformMask,
                const QVector<bool> &propertyMask);
    void clear();
    // Whether these are the gathered dots, still at the gathered places.
    bool isGatheredFrom(const QList<KxSwayPose *> &dots, int nodeListSize) const;

    const QList<KxSwayPose *> &dots() const { return m_dots; }
    const QVector<KxSwayBlendDot> &positions() const { return m_positions; }
    const QVector<Node> &nodes() const { return m_nodes; }
    int nodeListSize() const { return m_nodeListSize; }
    int channelCount() const { return m_channelCount; }
    int targetCount() const { return m_targetCount; }

    // Every channel's value at the control point: the weighted sum of the
    // dots' values (their mean where that sum is not finite).
    void blend(const KxSwayBlendWeights &weights, QVector<double> &channels) const;
    // The same values as the plain algorithm has them: a fresh unguarded
    // elimination per channel on values read from the dots' records again,
    // every rotation entry converting every dot's rotation again.
    void blendPlain(const KxSwayBlendSystem &system, float cx, float cy, QVector<double> &channels) const;
    // The control values the blended channels give, rotations orthonormalised
    // and turned into Euler angles (degrees) in each node's rotation order.
    void pose(const QVector<double> &channels, QVector<float> &targets) const;
    // Sets the targets as keys at `time`. With `cleared` (Record mode), the
    // keys in that range go first.
    void write(const QVector<float> &targets, KxTime time, const KxTimeRange *cleared) const;

    // The pose properties of nd (node list entry i) whose values differ
    // between the dots that store one.
    static QList<KxFloatProperty *> varyingProperties(KxNode *nd, int i, const QList<KxSwayPose *> &dots);
    // Orthonormalises the rotation rows (upper 3x3) of a blended matrix.
    static void orthonormalizeRotation(KxMatrix4 &matrix);

private:
    QList<KxSwayPose *> m_dots;
    QVector<KxSwayBlendDot> m_positions;
    QVector<Node> m_nodes;
    std::vector<double> m_values;  // dot k's channel c at k * channelCount + c
    int m_nodeListSize = 0;
    int m_channelCount = 0;
    int m_targetCount = 0;
};

#endif
