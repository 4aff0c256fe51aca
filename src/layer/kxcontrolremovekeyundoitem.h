#ifndef KXCONTROLREMOVEKEYUNDOITEM_H
#define KXCONTROLREMOVEKEYUNDOITEM_H

#include "kxcontrolpoint.h"

#include "kxundoitem.h"

// Undoes the removal of a control-point key.
class KxControlRemoveKeyUndoItem : public KxUndoItem
{
public:
    KxControlRemoveKeyUndoItem(const KxControlPoint::Handle &control, float x, float y, KxTime time);
    ~KxControlRemoveKeyUndoItem() override;

    void undo() override;
    void redo() override;

private:
    KxControlPoint::Handle control;
    float x;
    float y;
    KxTime time;
};

#endif
