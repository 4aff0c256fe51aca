#ifndef KXSWAYBLENDCACHE_H
#define KXSWAYBLENDCACHE_H

#include "kxswayblendweights.h"

#include "kxtime.h"

#include <QList>
#include <QVector>

#include <memory>

class KxNode;
class KxSwayBlendChannels;
class KxSwayPose;

// A layer's blend between ticks: the dots' values gathered once per drag or
// fill, the weights of the control point, and the blended values. Keeping
// them saves gathering every dot again on every tick.
class KxSwayBlendCache
{
public:
    KxSwayBlendCache();
    ~KxSwayBlendCache();

    KxSwayBlendCache(const KxSwayBlendCache &) = delete;
    KxSwayBlendCache &operator=(const KxSwayBlendCache &) = delete;

    // The dots' values over the node list, gathered again unless kept from
    // the last call for the same dots and node count. keep: whether the next
    // call may reuse them; only an open edit tells the layer of changed dots.
    const KxSwayBlendChannels &gather(const QList<KxNode *> &nodes, const QList<KxSwayPose *> &dots,
                                      const QVector<bool> &transformMask, const QVector<bool> &propertyMask,
                                      bool keep);
    // The next gather reads the dots again.
    void drop() { kept = false; }

    // Blends the gathered values at (x, y) and sets them on the figure;
    // reference: the plain algorithm, to measure the fast route against.
    void blendAt(float x, float y, bool reference);
    // Sets the last blend's values as keys at `time`, first clearing the
    // keys in `cleared` when given.
    void writeKeys(KxTime time, const KxTimeRange *cleared) const;

private:
    std::unique_ptr<KxSwayBlendChannels> channels;
    bool kept = false;
    KxSwayBlendWeights weights;
    QVector<double> blended;
    QVector<float> targets;
};

#endif
