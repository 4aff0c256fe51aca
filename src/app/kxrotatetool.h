#ifndef KXROTATETOOL_H
#define KXROTATETOOL_H

#include "kxnode.h"
#include "kxvec3.h"

#include <QPoint>
#include <QPointer>

#include <memory>

class KxBone;
class KxUndoStackHold;
class KxViewport;

// The viewport's Rotate tool. Dragging a bone turns it about its joint so
// that its tip follows the mouse in the view plane; the turn is written into
// the bone's rotate controls in its own rotation order. Dragging a figure
// (its floor mark, or any part of it while the figure is selected) moves it
// over the floor. Each drag is one undo step; controls that have keys get a
// key at the scene time.
class KxRotateTool
{
public:
    explicit KxRotateTool(KxViewport *view);
    ~KxRotateTool();

    // Picks what a drag from there would move; false when nothing would,
    // and the press is left to the camera.
    bool press(const QPoint &pos);
    // The mouse moved past the drag threshold: the first call selects what
    // was picked and opens the undo step.
    void drag(const QPoint &pos);
    // Ends the drag; false when the press never became one (a click).
    bool release();
    bool isDragging() const { return m_hold != nullptr; }

    // World position of the bone's tip: the mean of its children's joints,
    // or one unit along its rest direction for a bone without children.
    // False when the bone has no direction to turn.
    static bool tipPosition(const KxBone *bone, KxVec3 *tip);

private:
    enum Mode { Idle, Rotate, Move };
    bool onSelectedBone(const QPoint &pos) const;
    void begin();
    void finish();
    void turnToward(const QPoint &pos);
    void moveTo(const QPoint &pos);
    bool floorPoint(const QPoint &pos, KxVec3 *point) const;
    float grabbedHeight(KxNode *hit, const QPoint &pos) const;

    KxViewport *m_view;
    QPointer<KxNode> m_node;
    std::unique_ptr<KxUndoStackHold> m_hold;  // open while a drag lasts
    Mode m_mode = Idle;
    QPoint m_pressPos;
    KxVec3 m_grab;       // floor point under the press, for a move
    KxVec3 m_startPos;   // the node's position controls at the press
    float m_floorHeight = 0.0f;
    float m_grabHeight = 0.0f;   // height of the part of a figure grabbed for a move
    bool m_grabHeightSet = false;
};

#endif
