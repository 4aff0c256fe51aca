/*
 * Keeps a control point's position and its track of keys, and records key changes for undo.
 * Insertions and removals go through insertKey() and removeKey(), which either fold the change
 * into the open undo item or push a new one before touching the list.
 */
#include "kxcontrolpoint.h"

#include "kxcontrolinsertkeyundoitem.h"
#include "kxcontrolremovekeyundoitem.h"
#include "kxpointkeylist.h"

#include "kxundostack.h"

#include <iterator>

KxControlPoint::KxControlPoint(float startX, float startY)
    : x(startX), y(startY), keys(new KxPointKeyList), handle(std::make_shared<KxControlPoint *>(this))
{
}

KxControlPoint::~KxControlPoint()
{
    *handle = nullptr;
    // The keys are deleted directly, without undo items.
    for (KxPointKey *key : keys->toList())
        delete key;
    delete keys;
}

KxPointKey *KxControlPoint::keyAt(KxTime t) const
{
    return keys->find(t);
}

KxTimeRange KxControlPoint::keyRange() const
{
    if (keys->isEmpty())
        return KxTimeRange(0, 0);
    return KxTimeRange(keys->first()->time, keys->last()->time);
}

void KxControlPoint::removeKey(KxPointKey *key)
{
    // A key this track does not hold is not ours to delete.
    if (!key || keys->find(key->time) != key)
        return;
    // The item copies the key's position and time, so it is made before the key is deleted.
    if (kxUndoStack->canPushItems() && !foldIntoOpenItem(key->time, false, 0.0f, 0.0f))
        kxUndoStack->push(new KxControlRemoveKeyUndoItem(handle, key->x, key->y, key->time), this);
    keys->take(key);
    delete key;
}

void KxControlPoint::insertKey(KxPointKey *key)
{
    if (!key)
        return;
    KxPointKey *existing = keys->find(key->time);
    if (existing == key)
        return;
    // The list refuses a second key at the same time, so the old one has to go first.
    if (existing)
        removeKey(existing);
    if (kxUndoStack->canPushItems() && !foldIntoOpenItem(key->time, true, key->x, key->y))
        kxUndoStack->push(new KxControlInsertKeyUndoItem(handle, key->x, key->y, key->time), this);
    keys->insert(key);
}

bool KxControlPoint::foldIntoOpenItem(KxTime t, bool present, float keyX, float keyY)
{
    // The item's `before` is left alone, so one undo returns to the state ahead of all folded
    // changes.
    auto *item = dynamic_cast<KxControlKeyUndoItem *>(kxUndoStack->openItem(this));
    if (!item || !item->belongsTo(this) || item->getTime() != t)
        return false;
    item->setAfter(KxControlKeyUndoItem::Key{present, keyX, keyY});
    return true;
}

void KxControlPoint::removeKeyAt(KxTime t)
{
    if (KxPointKey *key = keyAt(t))
        removeKey(key);
}

void KxControlPoint::insertKeyAt(KxTime t)
{
    insertKey(new KxPointKey(x, y, t));
}

void KxControlPoint::removeKeys(const KxTimeRange &range)
{
    auto it = keys->lowerBound(range.start);
    while (it != keys->end() && it->first <= range.end) {
        KxPointKey *key = it->second;
        // Step on first: removeKey() erases the entry and would invalidate the iterator.
        ++it;
        removeKey(key);
    }
}

void KxControlPoint::moveToTime(KxTime t)
{
    if (KxPointKey *key = keyAt(t)) {
        x = key->x;
        y = key->y;
        return;
    }
    if (keys->isEmpty())
        return;
    const auto next = keys->upperBound(t);
    if (next == keys->end())
        return;
    const KxPointKey *k = next->second;
    if (next == keys->begin()) {
        // Before the first key the track holds the first position, as an
        // animated property holds its first key's value.
        x = k->x;
        y = k->y;
        return;
    }
    const KxPointKey *p = std::prev(next)->second;
    // Keys at 10 and 20 with x 2 and 6 give f = 0.5 and x = 4 at t = 15. The times differ, so the
    // divisor is not 0.
    const double f = double(t - p->time) / double(k->time - p->time);
    x = float(p->x + f * (k->x - p->x));
    y = float(p->y + f * (k->y - p->y));
}
