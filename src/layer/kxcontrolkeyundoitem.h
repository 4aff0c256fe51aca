#ifndef KXCONTROLKEYUNDOITEM_H
#define KXCONTROLKEYUNDOITEM_H

#include "kxcontrolpoint.h"

#include "kxundoitem.h"

// A change of the key at one time of a control point's track: from the key
// that was there (or none) to the key after the change (or none). The two
// concrete items name the change they start as. While an undo hold is open,
// later changes at the same time fold into the newest item, so a drag that
// re-keys one frame on every tick adds one item per frame, not per tick.
class KxControlKeyUndoItem : public KxUndoItem
{
public:
    struct Key
    {
        bool present;
        float x;
        float y;
    };

    ~KxControlKeyUndoItem() override;

    void undo() override;
    void redo() override;
    int size() const override;

    KxTime getTime() const { return time; }
    // False once the control point is gone.
    bool belongsTo(const KxControlPoint *point) const;
    void setAfter(const Key &key) { after = key; }

protected:
    KxControlKeyUndoItem(const KxControlPoint::Handle &control, KxTime time, const Key &before, const Key &after);

private:
    void restore(const Key &key);

    KxControlPoint::Handle control;
    KxTime time;
    Key before;
    Key after;
};

#endif
