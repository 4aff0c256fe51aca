/*
 * The state before is the key at (x, y), so undo inserts it and redo removes it.
 */
#include "kxcontrolremovekeyundoitem.h"

KxControlRemoveKeyUndoItem::KxControlRemoveKeyUndoItem(const KxControlPoint::Handle &point, float x, float y,
                                                       KxTime keyTime)
    : KxControlKeyUndoItem(point, keyTime, Key{true, x, y}, Key{false, 0.0f, 0.0f})
{
}
