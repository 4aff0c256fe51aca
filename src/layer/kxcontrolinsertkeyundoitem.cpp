#include "kxcontrolinsertkeyundoitem.h"

#include "kxpointkey.h"

KxControlInsertKeyUndoItem::KxControlInsertKeyUndoItem(const KxControlPoint::Handle &control, float x, float y,
                                                       KxTime time)
    : control(control), x(x), y(y), time(time)
{
}

KxControlInsertKeyUndoItem::~KxControlInsertKeyUndoItem() = default;

void KxControlInsertKeyUndoItem::undo()
{
    if (KxControlPoint *point = control ? *control : nullptr)
        point->removeKeyAt(time);
}

void KxControlInsertKeyUndoItem::redo()
{
    if (KxControlPoint *point = control ? *control : nullptr)
        point->insertKey(new KxPointKey(x, y, time));
}
