#ifndef KXCONTROLREMOVEKEYUNDOITEM_H
#define KXCONTROLREMOVEKEYUNDOITEM_H

#include "kxcontrolkeyundoitem.h"

// Undoes the removal of a control-point key.
class KxControlRemoveKeyUndoItem : public KxControlKeyUndoItem
{
public:
    KxControlRemoveKeyUndoItem(const KxControlPoint::Handle &control, float x, float y, KxTime time);
};

#endif
