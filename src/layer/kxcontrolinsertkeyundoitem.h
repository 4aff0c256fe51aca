#ifndef KXCONTROLINSERTKEYUNDOITEM_H
#define KXCONTROLINSERTKEYUNDOITEM_H

#include "kxcontrolkeyundoitem.h"

// Undoes the insertion of a control-point key.
class KxControlInsertKeyUndoItem : public KxControlKeyUndoItem
{
public:
    KxControlInsertKeyUndoItem(const KxControlPoint::Handle &control, float x, float y, KxTime time);
};

#endif
