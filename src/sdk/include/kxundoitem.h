#ifndef KXUNDOITEM_H
#define KXUNDOITEM_H

#include "kxglobal.h"

#include <QString>

// One reversible change. The undo stack owns the items pushed on it and
// replays them with pushing turned off.
class KXCORE_EXPORT KxUndoItem
{
public:
    KxUndoItem();
    virtual ~KxUndoItem();

    virtual void undo() = 0;
    virtual void redo() = 0;
    // Approximate memory held by the item, in bytes. Items override it: the
    // default counts only this base.
    virtual int size() const;
    // Caption of a step made of this item alone.
    virtual QString caption() const;

private:
    Q_DISABLE_COPY(KxUndoItem)
};

#endif
