#include "kxcontrolremovekeyundoitem.h"

KxControlRemoveKeyUndoItem::KxControlRemoveKeyUndoItem(const KxControlPoint::Handle &control, float x, float y,
                                                       KxTime time)
    : KxControlKeyUndoItem(control, time, Key{true, x, y}, Key{false, 0.0f, 0.0f})
{
}
