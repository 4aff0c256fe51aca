#include "kxcontrolremovekeyundoitem.h"

#include "kxpointkey.h"

KxControlRemoveKeyUndoItem::KxControlRemoveKeyUndoItem(const KxControlPoint::Handle &control, float x, float y,
                                                       KxTime time)
    : control(control), x(x), y(y), time(time)
{
}

KxControlRemoveKeyUndoItem::~KxControlRemoveKeyUndoItem() = default;

void KxControlRemoveKeyUndoItem::undo()
{
    if (KxControlPoint *point = control ? *control : nullptr)
        point->insertKey(new KxPointKey(x, y, time));
}

void KxControlRemoveKeyUndoItem::redo()
{
    if (KxControlPoint *point = control ? *control : nullptr)
        point->removeKeyAt(time);
}
