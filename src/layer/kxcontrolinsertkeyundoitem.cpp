#include "kxcontrolinsertkeyundoitem.h"

KxControlInsertKeyUndoItem::KxControlInsertKeyUndoItem(const KxControlPoint::Handle &control, float x, float y,
                                                       KxTime time)
    : KxControlKeyUndoItem(control, time, Key{false, 0.0f, 0.0f}, Key{true, x, y})
{
}
