#ifndef KXCONTROLPOINT_H
#define KXCONTROLPOINT_H

#include "kxtime.h"

#include <memory>

class KxPointKey;
class KxPointKeyList;

// The point a layer blends its dots at, with the track of positions it had at
// recorded scene times. Every key inserted or removed is undoable.
class KxControlPoint
{
public:
    // Shared with the undo items of this track; holds null once the control
    // point is gone, so items left on the undo stack do nothing.
    typedef std::shared_ptr<KxControlPoint *> Handle;

    KxControlPoint(float x = 0.0f, float y = 0.0f);
    ~KxControlPoint();  // deletes every key

    KxPointKey *keyAt(KxTime t) const;
    // First and last key time, or (0, 0) for an empty track.
    KxTimeRange keyRange() const;
    void removeKey(KxPointKey *key);
    // Takes ownership; a key at the same time is removed first.
    void insertKey(KxPointKey *key);
    void removeKeyAt(KxTime t);
    // Keys the current position at t.
    void insertKeyAt(KxTime t);
    // Removes every key with range.start <= time <= range.end.
    void removeKeys(const KxTimeRange &range);
    // Takes the position the track gives for t.
    void moveToTime(KxTime t);

    const KxPointKeyList *getKeys() const { return keys; }
    Handle getHandle() const { return handle; }

    float x;
    float y;

private:
    Q_DISABLE_COPY(KxControlPoint)
    // Inside an undo hold, a change of the key that this track's newest item
    // there already changed goes into that item.
    bool foldIntoOpenItem(KxTime t, bool present, float keyX, float keyY);

    KxPointKeyList *keys;
    Handle handle;
};

#endif
