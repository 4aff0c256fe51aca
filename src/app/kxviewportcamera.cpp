/*
 * Keeps an orbit camera as target, yaw, pitch and distance, and derives the eye and axes from
 * these whenever they are needed. World points go through toCamera(), then clipToNear() or a depth
 * test, then toScreen(); unproject() goes back the other way. The depth check must come before
 * toScreen(), which divides by depth.
 */
#include "kxviewportcamera.h"

#include <QtMath>

#include <cmath>

namespace {
const float FieldOfView = 40.0f;  // vertical, degrees
// The smallest distance exceeds the near plane's 0.05, so the target is always in front of it.
const float MinDistance = 0.2f;
const float MaxDistance = 500.0f;
}

KxViewportCamera::KxViewportCamera()
{
    reset();
}

void KxViewportCamera::reset()
{
    m_target = KxVec3(0.0f, 0.9f, 0.0f);
    m_yaw = 25.0f;
    m_pitch = 12.0f;
    m_distance = 4.2f;
}

void KxViewportCamera::orbit(float dYawDegrees, float dPitchDegrees)
{
    // At exactly 90 degrees of pitch the view direction would be parallel to the vertical, and
    // basis() could not form a right axis.
    m_yaw = std::fmod(m_yaw + dYawDegrees, 360.0f);
    // Stop short of the poles, where the up direction would flip.
    m_pitch = qBound(-89.0f, m_pitch + dPitchDegrees, 89.0f);
}

void KxViewportCamera::pan(const QPointF &pixelDelta, const QSize &viewSize)
{
    KxVec3 right, up, forward;
    basis(&right, &up, &forward);
    // At height 480 the focal length is about 659 pixels, so from 4.2 metres a pixel is about 6.4
    // mm. The signs below differ because screen y runs downwards.
    const float metresPerPixel = m_distance / focal(viewSize);
    m_target -= right * float(pixelDelta.x() * metresPerPixel);
    m_target += up * float(pixelDelta.y() * metresPerPixel);
}

void KxViewportCamera::zoom(float factor)
{
    // Written as a negation so that NaN is refused too.
    if (!(factor > 0.0f) || !std::isfinite(factor))
        return;
    m_distance = qBound(MinDistance, m_distance / factor, MaxDistance);
}

void KxViewportCamera::frame(const KxVec3 &center, float radius, const QSize &viewSize)
{
    m_target = center;
    const float halfFov = qDegreesToRadians(FieldOfView) * 0.5f;
    const float aspect = viewSize.height() > 0 ? float(viewSize.width()) / float(viewSize.height()) : 1.0f;
    // The narrower of the two view angles decides.
    const float halfAngle = aspect < 1.0f ? std::atan(std::tan(halfFov) * aspect) : halfFov;
    const float r = qMax(radius, 0.05f);
    // Dividing by the sine puts the sphere against the edge of the view cone, and 1.1 adds a
    // margin: radius 1 in a wide view gives about 3.2 metres.
    m_distance = qBound(MinDistance, r / std::sin(halfAngle) * 1.1f, MaxDistance);
}

void KxViewportCamera::basis(KxVec3 *right, KxVec3 *up, KxVec3 *forward) const
{
    const float yaw = qDegreesToRadians(m_yaw);
    const float pitch = qDegreesToRadians(m_pitch);
    // From the eye towards the target.
    *forward = KxVec3(-std::cos(pitch) * std::sin(yaw), -std::sin(pitch), -std::cos(pitch) * std::cos(yaw));
    *right = forward->cross(KxVec3(0.0f, 1.0f, 0.0f));
    right->normalize();
    *up = right->cross(*forward);
}

KxVec3 KxViewportCamera::eye() const
{
    KxVec3 right, up, forward;
    basis(&right, &up, &forward);
    return m_target - forward * m_distance;
}

float KxViewportCamera::focal(const QSize &viewSize) const
{
    // Both axes use this one value, which keeps pixels square; a height of 0 counts as 1.
    return float(qMax(1, viewSize.height())) * 0.5f / std::tan(qDegreesToRadians(FieldOfView) * 0.5f);
}

KxVec3 KxViewportCamera::toCamera(const KxVec3 &world) const
{
    KxVec3 right, up, forward;
    basis(&right, &up, &forward);
    const KxVec3 d = world - eye();
    return KxVec3(d.dot(right), d.dot(up), d.dot(forward));
}

QPointF KxViewportCamera::toScreen(const KxVec3 &c, const QSize &viewSize) const
{
    const float f = focal(viewSize);
    return QPointF(viewSize.width() * 0.5 + double(c.x() / c.z() * f),
                   viewSize.height() * 0.5 - double(c.y() / c.z() * f));
}

bool KxViewportCamera::project(const KxVec3 &world, const QSize &viewSize, QPointF *pixel) const
{
    const KxVec3 c = toCamera(world);
    // On false the pixel is left untouched.
    if (c.z() < nearPlane())
        return false;
    *pixel = toScreen(c, viewSize);
    return true;
}

KxVec3 KxViewportCamera::unproject(const QPointF &pixel, float depth, const QSize &viewSize) const
{
    KxVec3 right, up, forward;
    basis(&right, &up, &forward);
    const float f = focal(viewSize);
    // Depth is measured along the view direction, not along the ray through the pixel.
    const float x = float(pixel.x() - viewSize.width() * 0.5) / f * depth;
    const float y = float(viewSize.height() * 0.5 - pixel.y()) / f * depth;
    return eye() + right * x + up * y + forward * depth;
}

double KxViewportCamera::distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // Clamping keeps the nearest point on the segment; one of zero length is measured as the point
    // a.
    const double t = len2 > 0.0 ? qBound(0.0, QPointF::dotProduct(p - a, ab) / len2, 1.0) : 0.0;
    const QPointF d = p - (a + ab * t);
    return std::sqrt(QPointF::dotProduct(d, d));
}

bool KxViewportCamera::clipToNear(KxVec3 *a, KxVec3 *b)
{
    const float n = nearPlane();
    const bool aIn = a->z() >= n;
    const bool bIn = b->z() >= n;
    if (aIn && bIn)
        return true;
    if (!aIn && !bIn)
        return false;
    // The ends lie on opposite sides here, so the divisor is not zero. Depths -0.95 and 1.05 give
    // t = 0.5.
    const float t = (n - a->z()) / (b->z() - a->z());
    const KxVec3 hit = *a + (*b - *a) * t;
    if (aIn)
        *b = hit;
    else
        *a = hit;
    return true;
}
