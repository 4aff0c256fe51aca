/*
 * The state before is no key, so undo removes the key and redo inserts it again.
 */
#include "kxcontrolinsertkeyundoitem.h"

KxControlInsertKeyUndoItem::KxControlInsertKeyUndoItem(const KxControlPoint::Handle &point, float x, float y,
                                                       KxTime keyTime)
    : KxControlKeyUndoItem(point, keyTime, Key{false, 0.0f, 0.0f}, Key{true, x, y})
{
}
