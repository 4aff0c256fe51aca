/*
 * Turns the dots' gathered values into keys in a fixed order: gather() fills the channels,
 * blendAt() derives the targets from them, and writeKeys() writes whatever targets the last blend
 * left.
 */
#include "kxswayblendcache.h"

#include "kxswayblend.h"
#include "kxswayblendchannels.h"

KxSwayBlendCache::KxSwayBlendCache()
    : channels(std::make_unique<KxSwayBlendChannels>())
{
}

KxSwayBlendCache::~KxSwayBlendCache() = default;

const KxSwayBlendChannels &KxSwayBlendCache::gather(const QList<KxNode *> &nodes, const QList<KxSwayPose *> &dots,
                                                    const QVector<bool> &transformMask,
                                                    const QVector<bool> &propertyMask, bool keep)
{
    // The masks are not part of this test, so a changed mask has to be followed by drop() to take
    // effect.
    if (!kept || !channels->isGatheredFrom(dots, nodes.size()))
        channels->gather(nodes, dots, transformMask, propertyMask);
    kept = keep;
    return *channels;
}

void KxSwayBlendCache::blendAt(float x, float y, bool reference)
{
    if (reference) {
        const KxSwayBlendSystem system = KxSwayBlend::buildBlendSystem(channels->positions(), x, y);
        channels->blendPlain(system, x, y, blended);
    } else {
        weights.compute(channels->positions(), x, y);
        channels->blend(weights, blended);
    }
    channels->pose(blended, targets);
}

void KxSwayBlendCache::writeKeys(KxTime time, const KxTimeRange *cleared) const
{
    channels->write(targets, time, cleared);
}
