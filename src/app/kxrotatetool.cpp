/*
 * Turns bones and moves figures with the mouse. press() only records what was hit and how it would
 * be dragged; the first drag() calls begin(), which opens the undo hold and the node's edit, and
 * later calls go to turnToward() or moveTo(). All endings run through finish(), which closes the
 * edit before it accepts the hold. m_hold is therefore the mark of a running drag, while m_mode
 * and m_node may be set by a press that stays a click.
 */
#include "kxrotatetool.h"

#include "kxapplication.h"
#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmainwindow.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostackhold.h"
#include "kxviewport.h"
#include "kxviewportmgr.h"

#include <QCoreApplication>
#include <QtMath>

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {
const double PickRadius = 6.0;       // pixels around the selected bone
const float MinLength = 1e-6f;
const float MaxFloorDistance = 1000.0f;  // a ray grazing the floor hits it far off

// The axis must have length one. A quarter turn about y gives sin 45° and cos 45°, so (0, 0.707,
// 0, 0.707).
KxQuat axisAngle(const KxVec3 &unitAxis, double radians)
{
    const double s = std::sin(radians * 0.5);
    return KxQuat(unitAxis.x() * s, unitAxis.y() * s, unitAxis.z() * s, std::cos(radians * 0.5));
}

// This is the inverse only for a quaternion of unit length.
KxQuat conjugate(const KxQuat &q)
{
    return KxQuat(-q.x(), -q.y(), -q.z(), q.w());
}

// The turn of a transform without its scale.
KxQuat rotationOf(const KxMatrix4 &m)
{
    KxMatrix4 r;
    for (int col = 0; col < 3; ++col) {
        KxVec3 axis(m.value(0, col), m.value(1, col), m.value(2, col));
        // An axis scaled to nothing has no direction left, so the result falls back to no turn.
        if (axis.normalize() <= 0.0f)
            return KxQuat();
        for (int row = 0; row < 3; ++row)
            r.setValue(row, col, axis[row]);
    }
    KxQuat q;
    q.setValue(r);
    q.normalize();
    return q;
}

// The shortest turn that takes direction a to direction b.
KxQuat arc(KxVec3 a, KxVec3 b)
{
    if (a.normalize() <= 0.0f || b.normalize() <= 0.0f)
        return KxQuat();
    KxVec3 axis = a.cross(b);
    // normalize() returns the length from before, which for two unit vectors is the sine of the
    // angle between them; the dot product is the cosine. Perpendicular directions give atan2(1,
    // 0), or 90°. A zero cross product leaves no axis and yields no turn.
    const double angle = std::atan2(double(axis.normalize()), double(a.dot(b)));
    return axis.length() > 0.0f ? axisAngle(axis, angle) : KxQuat();
}

KxViewportMgr *viewportMgr()
{
    KxMainWindow *window = kxApp->getInterface();
    return window ? window->getViewportMgr() : nullptr;
}
}

KxRotateTool::KxRotateTool(KxViewport *view)
    : m_view(view)
{
}

KxRotateTool::~KxRotateTool()
{
    finish();
}

bool KxRotateTool::tipPosition(const KxBone *bone, KxVec3 *tip)
{
    KxVec3 local;
    int children = 0;
    if (KxSkeleton *figure = bone->getSkeleton()) {
        for (const KxBone *child : figure->getAllBones()) {
            if (child->getParentBone() == bone) {
                local += child->getLocalTransform().translation();
                ++children;
            }
        }
    }
    // Children at (1, 0, 0) and (0, 1, 0) put the tip at (0.5, 0.5, 0) in the bone's own space.
    if (children > 0)
        local *= 1.0f / float(children);
    if (local.length() < MinLength) {
        // No children, or children all round the joint: the bone points
        // the way it grew from its parent.
        local = bone->getOrigin();
        if (local.normalize() < MinLength)
            return false;
    }
    *tip = bone->getWorldTransform().transformPoint(local);
    return true;
}

bool KxRotateTool::onSelectedBone(const QPoint &pos) const
{
    auto *bone = qobject_cast<KxBone *>(kxScene->getPrimarySelection());
    QPointF joint;
    if (!bone || !m_view->jointPosition(bone, &joint))
        return false;
    QList<KxNode *> ends;
    if (KxSkeleton *figure = bone->getSkeleton()) {
        for (KxBone *child : figure->getAllBones()) {
            if (child->getParentBone() == bone)
                ends.append(child);
        }
    }
    // A bone without children has no segment to measure against, so the viewport's own hit test
    // decides.
    if (ends.isEmpty())
        return m_view->nodeAt(pos) == bone;
    for (KxNode *end : qAsConst(ends)) {
        QPointF at;
        if (m_view->jointPosition(end, &at) && KxViewportCamera::distanceToSegment(QPointF(pos), joint, at) <= PickRadius)
            return true;
    }
    return false;
}

bool KxRotateTool::press(const QPoint &pos)
{
    // Closes a drag that never got its release, so that its undo step does not stay open under the
    // new press.
    finish();
    m_pressPos = pos;
    m_mode = Idle;
    m_node = nullptr;
    m_grabHeightSet = false;
    KxNode *selection = kxScene->getPrimarySelection();
    KxVec3 tip;
    // Tested before nodeAt(), so that the selected bone wins close to its line even where another
    // node would be hit.
    if (onSelectedBone(pos)) {
        m_node = selection;
        m_mode = Rotate;
        return true;
    }
    KxNode *hit = m_view->nodeAt(pos);
    if (!hit)
        return false;
    KxSkeleton *figure = hit->getSkeleton();
    auto *bone = qobject_cast<KxBone *>(hit);
    // With the figure itself selected, a press on one of its parts moves the whole figure.
    // Otherwise a bone is turned, and a node that is no bone is moved only when it has no parent.
    if (figure && selection == figure) {
        m_node = figure;
        m_mode = Move;
        // The part under the mouse is what follows it, not the floor
        // behind it.
        m_grabHeight = grabbedHeight(hit, pos);
        m_grabHeightSet = true;
    } else if (bone && tipPosition(bone, &tip)) {
        m_node = bone;
        m_mode = Rotate;
    } else if (!bone && !hit->getParentNode()) {
        m_node = hit;
        m_mode = Move;
    }
    return m_mode != Idle;
}

// Checks everything that can fail before it opens the hold, so giving up leaves no undo step or
// edit behind. Setting the mode to Idle makes the rest of the drag do nothing.
void KxRotateTool::begin()
{
    KxNode *node = m_node;
    // A node whose controls for this drag are gone is neither turned nor moved.
    const int first = m_mode == Rotate ? 3 : 0;
    for (int i = first; i < first + 3; ++i) {
        if (!node->getTransformControl(i)) {
            m_mode = Idle;
            return;
        }
    }
    if (m_mode == Move) {
        m_startPos = KxVec3(node->getXPosControl()->getValue(), node->getYPosControl()->getValue(),
                            node->getZPosControl()->getValue());
    }
    // The plane of the move lies at the height of the grabbed part, or else at the node's own
    // height. It must be set before floorPoint() is called, which reads it.
    m_floorHeight = m_mode == Move && m_grabHeightSet ? m_grabHeight : node->getWorldTransform().translation().y();
    if (m_mode == Move && !floorPoint(m_pressPos, &m_grab)) {
        m_mode = Idle;
        return;
    }
    if (kxScene->getPrimarySelection() != node)
        kxScene->setPrimarySelection(node);
    m_hold = std::make_unique<KxUndoStackHold>();
    node->beginEdit();
    if (KxViewportMgr *mgr = viewportMgr())
        mgr->startManipulation();
}

void KxRotateTool::drag(const QPoint &pos)
{
    // The node can be destroyed during a drag. The guarded pointer is then null, and the open step
    // is closed here.
    if (!m_node) {
        finish();
        return;
    }
    if (!m_hold && m_mode != Idle)
        begin();
    if (!m_hold)
        return;
    if (m_mode == Rotate)
        turnToward(pos);
    else
        moveTo(pos);
    kxScene->update();
}

bool KxRotateTool::release()
{
    // Has to be read first, as finish() resets the hold.
    const bool dragged = m_hold != nullptr;
    finish();
    return dragged;
}

void KxRotateTool::finish()
{
    if (m_hold) {
        const QString label = m_node ? m_node->getLabel() : QString();
        if (m_node)
            m_node->finishEdit();
        if (KxViewportMgr *mgr = viewportMgr())
            mgr->endManipulation();
        // The caption depends on the mode, so m_mode may be reset only after this.
        const char *caption = m_mode == Rotate ? "Rotate %1" : "Move %1";
        m_hold->accept(QCoreApplication::translate("KxRotateTool", caption).arg(label));
        m_hold.reset();
    }
    m_mode = Idle;
    m_node = nullptr;
}

// Finds the world turn that brings the tip under the mouse, converts it into the space of the
// bone's controls and writes it back as three angles. It starts from the present pose on each
// call, so nothing is carried over between mouse moves.
void KxRotateTool::turnToward(const QPoint &pos)
{
    auto *bone = qobject_cast<KxBone *>(m_node.data());
    KxNode *parent = bone ? bone->getParentNode() : nullptr;
    KxVec3 tip;
    if (!bone || !tipPosition(bone, &tip))
        return;
    const KxViewportCamera &camera = m_view->camera();
    const KxVec3 joint = bone->getWorldTransform().translation();
    const float depth = camera.toCamera(joint).z();
    // A joint in front of the near plane or behind the camera gives no usable depth to unproject
    // at.
    if (depth < KxViewportCamera::nearPlane())
        return;
    const KxVec3 target = camera.unproject(QPointF(pos), depth, m_view->size());
    // Turn about the line of sight through the joint, so the bone keeps its
    // depth and its tip swings round to the mouse.
    KxVec3 sight = joint - camera.eye();
    sight.normalize();
    KxVec3 from = tip - joint;
    KxVec3 to = target - joint;
    // Removing the part along the line of sight leaves both directions in the plane at right
    // angles to it, where one angle describes the swing.
    from -= sight * from.dot(sight);
    to -= sight * to.dot(sight);
    KxQuat turn;
    // With the mouse on the joint there is no direction to turn toward.
    if (to.length() < MinLength)
        return;
    // The limit is a thousandth of the bone's length: a bone 0.2 long counts as end-on when less
    // than 0.0002 of it shows across the view.
    if (from.length() < MinLength * 1e3f * (tip - joint).length()) {
        // Pointing straight at the viewer: swing the bone into the view
        // plane toward the mouse instead.
        turn = arc(tip - joint, target - joint);
    } else {
        // The signed angle from one direction to the other about the sight. With the sight along
        // z, going from x to y gives atan2(1, 0), or +90°, and going back gives -90°.
        const double angle = std::atan2(double(sight.dot(from.cross(to))), double(from.dot(to)));
        turn = axisAngle(sight, angle);
    }

    const KxRotationOrder order = bone->getRotationOrder();
    const KxVec3 present(bone->getXRotControl()->getValue(), bone->getYRotControl()->getValue(),
                         bone->getZRotControl()->getValue());
    KxQuat local;
    local.setValue(order, present * float(M_PI / 180.0));
    // The controls turn the bone after its rest rotation.
    const KxQuat frame = (parent ? rotationOf(parent->getWorldTransform()) : KxQuat()) * bone->getRestRotation();
    // The bone's world rotation is frame * local, and the new one has to be turn * frame * local.
    // Multiplying by the inverse of frame from the left leaves what the controls must hold.
    KxQuat turned = conjugate(frame) * turn * frame * local;
    turned.normalize();
    // The angles are taken in the order they were read in, since the same three numbers mean
    // another rotation in a different order.
    const KxVec3 angles = turned.getDegreesNear(order, present);
    bone->getXRotControl()->setValue(angles.x());
    bone->getYRotControl()->setValue(angles.y());
    bone->getZRotControl()->setValue(angles.z());
}

bool KxRotateTool::floorPoint(const QPoint &pos, KxVec3 *point) const
{
    const KxViewportCamera &camera = m_view->camera();
    const KxVec3 eye = camera.eye();
    const KxVec3 ray = camera.unproject(QPointF(pos), 1.0f, m_view->size()) - eye;
    // A ray level with the floor never meets it, and the division below would blow up.
    if (std::abs(ray.y()) < MinLength)
        return false;
    // t counts lengths of the ray, which is not normalized. From height 2 to a floor at 0 with
    // ray.y() at -0.5, t is 4.
    const float t = (m_floorHeight - eye.y()) / ray.y();
    // Written as a negation so that a NaN is refused too, along with floor points behind the eye.
    if (!(t > 0.0f) || t * ray.length() > MaxFloorDistance)
        return false;
    *point = eye + ray * t;
    return true;
}

float KxRotateTool::grabbedHeight(KxNode *hit, const QPoint &pos) const
{
    const KxVec3 joint = hit->getWorldTransform().translation();
    auto *bone = qobject_cast<KxBone *>(hit);
    KxSkeleton *figure = bone ? bone->getSkeleton() : nullptr;
    QPointF jointAt;
    if (!figure || !m_view->jointPosition(bone, &jointAt))
        return joint.y();
    const KxViewportCamera &camera = m_view->camera();
    const KxVec3 eye = camera.eye();
    const KxVec3 ray = camera.unproject(QPointF(pos), 1.0f, m_view->size()) - eye;
    // On the bone's segment nearest the mouse on screen, the point nearest
    // the mouse's ray.
    float height = joint.y();
    // Starts with the distance to the joint itself. A child's segment has to come closer than that
    // to replace the joint's height.
    double best = QLineF(QPointF(pos), jointAt).length();
    for (KxBone *child : figure->getAllBones()) {
        QPointF endAt;
        if (child->getParentBone() != bone || !m_view->jointPosition(child, &endAt))
            continue;
        const double d = KxViewportCamera::distanceToSegment(QPointF(pos), jointAt, endAt);
        if (d >= best)
            continue;
        best = d;
        const KxVec3 along = child->getWorldTransform().translation() - joint;
        const KxVec3 w = joint - eye;
        const float a = along.dot(along), b = along.dot(ray), c = ray.dot(ray);
        const float denom = a * c - b * b;
        // Solves for the closest points of two lines, where s runs from 0 at the joint to 1 at the
        // child's joint. A bone from the origin to (0, 1, 0), seen from (0, 0.5, -5) along z,
        // gives s = 0.5. When both run parallel, denom nears zero and the joint is used.
        float s = denom > MinLength ? (b * ray.dot(w) - c * along.dot(w)) / denom : 0.0f;
        s = std::min(1.0f, std::max(0.0f, s));
        height = (joint + along * s).y();
    }
    return height;
}

void KxRotateTool::moveTo(const QPoint &pos)
{
    KxVec3 at;
    // When the mouse points past the floor, the node stays where the last valid point put it.
    if (!floorPoint(pos, &at))
        return;
    // Measured from the press and not from the last move, so errors do not add up. A start at x =
    // 1, grabbed at 0.4 with the mouse now at 0.9, ends at 1.5. The height is left alone.
    const KxVec3 offset = at - m_grab;
    m_node->getXPosControl()->setValue(m_startPos.x() + offset.x());
    m_node->getZPosControl()->setValue(m_startPos.z() + offset.z());
}
