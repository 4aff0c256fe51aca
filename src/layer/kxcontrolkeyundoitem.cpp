/*
 * Moves one key of a control point between two recorded states: undo() and redo() differ only in
 * which state they hand to restore().
 */
#include "kxcontrolkeyundoitem.h"

#include "kxpointkey.h"

KxControlKeyUndoItem::KxControlKeyUndoItem(const KxControlPoint::Handle &point, KxTime keyTime, const Key &oldKey,
                                           const Key &newKey)
    : control(point), time(keyTime), before(oldKey), after(newKey)
{
}

KxControlKeyUndoItem::~KxControlKeyUndoItem() = default;

void KxControlKeyUndoItem::undo()
{
    restore(before);
}

void KxControlKeyUndoItem::redo()
{
    restore(after);
}

int KxControlKeyUndoItem::size() const
{
    // The item, and the control block it shares with its control point.
    const int allocOverhead = 16;
    return int(sizeof(*this)) + allocOverhead;
}

bool KxControlKeyUndoItem::belongsTo(const KxControlPoint *point) const
{
    return point && control && *control == point;
}

void KxControlKeyUndoItem::restore(const Key &key)
{
    // Either the handle itself is empty or the point it led to is gone; both leave nothing to
    // restore.
    KxControlPoint *point = control ? *control : nullptr;
    if (!point)
        return;
    // A new key is made each time because the control point owns and deletes its keys.
    if (key.present)
        point->insertKey(new KxPointKey(key.x, key.y, time));
    else
        point->removeKeyAt(time);
}
