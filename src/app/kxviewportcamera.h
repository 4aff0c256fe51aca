#ifndef KXVIEWPORTCAMERA_H
#define KXVIEWPORTCAMERA_H

#include "kxvec3.h"

#include <QPointF>
#include <QSize>

// An orbit camera: it looks at a target from a distance, turned by a yaw
// about the vertical and a pitch above the horizon, with a perspective of
// fixed vertical field of view. Y is up, units are metres.
class KxViewportCamera
{
public:
    KxViewportCamera();

    void reset();
    void orbit(float dYawDegrees, float dPitchDegrees);
    // Moves the target in the view plane by a pixel offset at the target's
    // depth, so the point under the mouse follows the mouse.
    void pan(const QPointF &pixelDelta, const QSize &viewSize);
    // factor > 1 moves closer.
    void zoom(float factor);
    // Places the camera so that a sphere of that centre and radius fits.
    void frame(const KxVec3 &center, float radius, const QSize &viewSize);

    KxVec3 eye() const;
    KxVec3 target() const { return m_target; }
    float yaw() const { return m_yaw; }
    float pitch() const { return m_pitch; }
    float distance() const { return m_distance; }

    // World point to camera space: x right, y up, z depth in front.
    KxVec3 toCamera(const KxVec3 &world) const;
    // Camera-space point (z > nearPlane()) to pixels.
    QPointF toScreen(const KxVec3 &camera, const QSize &viewSize) const;
    // Projects a world point; false when it lies behind the near plane.
    bool project(const KxVec3 &world, const QSize &viewSize, QPointF *pixel) const;
    // The world point that shows at that pixel at a camera-space depth.
    KxVec3 unproject(const QPointF &pixel, float depth, const QSize &viewSize) const;
    // Clips a camera-space segment to the near plane; false when nothing is
    // left.
    static bool clipToNear(KxVec3 *a, KxVec3 *b);
    // Screen distance from a point to a drawn segment, for picking.
    static double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b);
    static float nearPlane() { return 0.05f; }

private:
    void basis(KxVec3 *right, KxVec3 *up, KxVec3 *forward) const;
    float focal(const QSize &viewSize) const;

    KxVec3 m_target;
    float m_yaw;
    float m_pitch;
    float m_distance;
};

#endif
