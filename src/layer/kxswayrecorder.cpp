#include "kxswayrecorder.h"

#include "kxswayblendchannels.h"
#include "kxswayelapsedclock.h"

#include "kxfloatproperty.h"
#include "kxnode.h"
#include "kxscene.h"
#include "kxundostackhold.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const int FillUndoDelay = 500;

// The time of the scene frame at or before t. Frames of a rate that is no
// whole number of ticks (90 fps) are not all one step apart.
KxTime frameAtOrBefore(KxTime t)
{
    return kxScene->timeOfFrame(kxScene->frameAt(t));
}

KxTime frameAfter(KxTime t)
{
    return kxScene->timeOfFrame(kxScene->frameAt(t) + 1);
}

}

KxSwayRecorder::KxSwayRecorder(QObject *owner)
    : playTimer(new QTimer(owner)),
      clock(new KxSwayElapsedClock),
      undoTimer(new QTimer(owner))
{
    playTimer->setInterval(0);
    undoTimer->setSingleShot(true);
    undoTimer->setInterval(FillUndoDelay);
    // Blends before the first drag (the disable-dot command) key the frame
    // the scene stands at.
    recordTicks = kxScene->getTime();
    recordStart = time = recordTicks;
}

KxSwayRecorder::~KxSwayRecorder()
{
    delete undoHold;
}

void KxSwayRecorder::setClock(KxSwayClock *newClock)
{
    if (newClock)
        clock.reset(newClock);
}

void KxSwayRecorder::startDrag()
{
    dragging = true;
    playTimer->start(0);
    clock->start();
    recordStart = recordTicks = time = kxScene->getTime();
}

void KxSwayRecorder::endDrag()
{
    dragging = false;
    playTimer->stop();
}

bool KxSwayRecorder::advance(bool record, bool extendFrames)
{
    KxTimeRange play = kxScene->getPlayRange();
    KxTimeRange anim = kxScene->getAnimRange();
    if (recordTicks < play.start || recordTicks > play.end)
        return false;
    if (!record)
        return true;

    recordTicks = elapsedRecordTicks();
    KxTime t = frameAtOrBefore(recordTicks);
    if (extendFrames) {
        if (recordTicks > anim.end) {
            anim.include(frameAfter(t));
            kxScene->setAnimRange(anim);
        }
        if (recordTicks > play.end) {
            play.include(frameAfter(t));
            kxScene->setPlayRange(play);
        }
    } else if (recordTicks < play.start || recordTicks > play.end) {
        // Recording stops at the end of the play range; later ticks stop at
        // the range test above.
        recordTicks = play.end + 1;
        t = play.end;
    }
    time = t;
    return true;
}

KxTime KxSwayRecorder::elapsedRecordTicks() const
{
    // The drag's start plus the whole wall time since, converted once.
    const double ticks = std::trunc(double(clock->nsecsElapsed()) * KxTicksPerSecond / 1e9);
    const double position = double(recordStart) + ticks;
    return KxTime(std::min(position, double(std::numeric_limits<KxTime>::max())));
}

KxTimeRange KxSwayRecorder::keyingRange(bool record) const
{
    // In Record mode the scene still stands at the previous recorded frame,
    // so the range covers the frames the tick jumped over.
    if (record) {
        const KxTime s = kxScene->getTime();
        if (s < time)
            return KxTimeRange(s + 1, time);
    }
    return KxTimeRange(time, time);
}

void KxSwayRecorder::beginEdit(const QList<KxNode *> &nodes, const QList<KxSwayPose *> &dots)
{
    for (int i = 0; i < nodes.size(); ++i) {
        KxNode *nd = nodes[i];
        nd->beginEdit();
        editedNodes.append(nd);
        for (KxFloatProperty *p : KxSwayBlendChannels::varyingProperties(nd, i, dots)) {
            p->beginEdit();
            editedProperties.append(p);
        }
    }
    delete undoHold;
    undoHold = new KxUndoStackHold;
}

void KxSwayRecorder::finishEdit(const QString &caption)
{
    for (const QPointer<KxFloatProperty> &p : qAsConst(editedProperties)) {
        if (p)
            p->finishEdit();
    }
    for (const QPointer<KxNode> &nd : qAsConst(editedNodes)) {
        if (nd)
            nd->finishEdit();
    }
    editedProperties.clear();
    editedNodes.clear();
    if (undoHold) {
        undoHold->accept(caption);
        delete undoHold;
        undoHold = nullptr;
    }
}

void KxSwayRecorder::restartFillTimer()
{
    undoTimer->start(FillUndoDelay);
}

bool KxSwayRecorder::stopFillTimer()
{
    if (!undoTimer->isActive())
        return false;
    undoTimer->stop();
    return true;
}
