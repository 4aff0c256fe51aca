#ifndef KXCONTROLINSERTKEYUNDOITEM_H
#define KXCONTROLINSERTKEYUNDOITEM_H

#include "kxcontrolpoint.h"

#include "kxundoitem.h"

// Undoes the insertion of a control-point key.
class KxControlInsertKeyUndoItem : public KxUndoItem
{
public:
    KxControlInsertKeyUndoItem(const KxControlPoint::Handle &control, float x, float y, KxTime time);
    ~KxControlInsertKeyUndoItem() override;

    void undo() override;
    void redo() override;

private:
    KxControlPoint::Handle control;
    float x;
    float y;
    KxTime time;
};

#endif
