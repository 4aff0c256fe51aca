#ifndef KXSWAYRECORDER_H
#define KXSWAYRECORDER_H

#include "kxtime.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class KxFloatProperty;
class KxNode;
class KxSwayClock;
class KxSwayPose;
class KxUndoStackHold;
class QObject;
class QTimer;

// The timing of a layer's drags and filled frames: the drag timer and its
// wall clock, the recording position, the ranges that grow with it, and the
// undo brackets of an open animation edit. The layer connects the timers to
// its slots and decides when to blend.
class KxSwayRecorder
{
public:
    // The timers are children of owner, created stopped.
    explicit KxSwayRecorder(QObject *owner);
    ~KxSwayRecorder();

    KxSwayRecorder(const KxSwayRecorder &) = delete;
    KxSwayRecorder &operator=(const KxSwayRecorder &) = delete;

    QTimer *getPlayTimer() const { return playTimer; }
    QTimer *getUndoTimer() const { return undoTimer; }
    KxSwayClock *getClock() const { return clock.get(); }
    // Takes ownership; null keeps the current clock.
    void setClock(KxSwayClock *newClock);

    KxTime getRecordTicks() const { return recordTicks; }
    KxTime getTime() const { return time; }
    void setTime(KxTime t) { time = t; }
    bool isDragging() const { return dragging; }
    bool isEditOpen() const { return undoHold != nullptr; }

    // Starts the drag timer and the clock at the scene's current time.
    void startDrag();
    void endDrag();
    // Advances a Record-mode tick to the wall clock and grows the scene's
    // ranges with it. False when the tick is to do nothing at all: the
    // recording position lies outside the play range.
    bool advance(bool record, bool extendFrames);
    // The frames the next keys cover.
    KxTimeRange keyingRange(bool record) const;

    // Brackets every node and each property that varies between the dots.
    void beginEdit(const QList<KxNode *> &nodes, const QList<KxSwayPose *> &dots);
    // Closes exactly the brackets beginEdit opened, and the undo step.
    void finishEdit(const QString &caption);

    // A fill step waits for more frames before its undo step closes.
    void restartFillTimer();
    // True when a fill step was waiting; its timer is stopped.
    bool stopFillTimer();

private:
    KxTime elapsedRecordTicks() const;

    QTimer *playTimer;
    std::unique_ptr<KxSwayClock> clock;
    KxTime recordTicks;
    KxTime time;
    KxTime recordStart;  // scene time at the start of the drag
    KxUndoStackHold *undoHold = nullptr;
    QTimer *undoTimer;
    bool dragging = false;
    // What the open edit began, so that finishing closes exactly those
    // brackets even if the dots changed meanwhile.
    QList<QPointer<KxNode>> editedNodes;
    QList<QPointer<KxFloatProperty>> editedProperties;
};

#endif
