/*
 * Finds the node under a pixel by casting a ray at the deformed meshes, and measures the box
 * around those meshes. Both go through forEachMesh(), which leaves out hidden nodes and meshes
 * that fail isDrawable(). Vertices are deformed on the CPU for the given time, and each call does
 * so again for every mesh it visits. On a skinned mesh the pick goes on from the hit triangle to
 * the joint with the most weight there.
 */
#include "kxmeshpicker.h"

#include "kxmesh.h"
#include "kxnode.h"
#include "kxobject.h"
#include "kxscene.h"
#include "kxviewportcamera.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace {

template <typename F>
void forEachMesh(F f)
{
    const QList<KxNode *> nodes = kxScene->getNodes();
    for (KxNode *node : nodes) {
        KxObject *object = node ? node->getObject() : nullptr;
        if (!object || node->isHidden())
            continue;
        for (int i = 0; i < object->getNumMeshes(); ++i) {
            const KxMesh *mesh = object->getMesh(i);
            if (mesh && KxMeshPicker::isDrawable(*mesh))
                f(node, mesh);
        }
    }
}

// Distance along the ray to the triangle, with the hit's barycentric
// coordinates; negative for a miss.
float intersect(const KxVec3 &origin, const KxVec3 &dir, const KxVec3 &a, const KxVec3 &b, const KxVec3 &c,
                float *u, float *v)
{
    // The Möller–Trumbore test: it solves for u, v and the distance together, without working out
    // the triangle's plane first. The hit point is a + u * e1 + v * e2.
    const KxVec3 e1 = b - a;
    const KxVec3 e2 = c - a;
    const KxVec3 p = dir.cross(e2);
    const float det = e1.dot(p);
    // The ray runs along the triangle's plane, or the triangle has no area; dividing by det would
    // give huge or infinite values. The sign of det does not matter, so both faces can be hit.
    if (std::abs(det) < 1e-12f)
        return -1.0f;
    const float inv = 1.0f / det;
    const KxVec3 s = origin - a;
    *u = s.dot(p) * inv;
    if (*u < 0.0f || *u > 1.0f)
        return -1.0f;
    const KxVec3 q = s.cross(e1);
    *v = dir.dot(q) * inv;
    if (*v < 0.0f || *u + *v > 1.0f)
        return -1.0f;
    // Also negative when the triangle lies behind the origin, so callers have to check the sign.
    return e2.dot(q) * inv;
}

}

// Joint data is optional, but when present it needs one entry per vertex, as nodeAt() looks up
// both joint arrays by vertex number.
bool KxMeshPicker::isDrawable(const KxMesh &mesh)
{
    const int n = mesh.positions.size();
    if (n == 0)
        return false;
    if (!mesh.jointIndices.isEmpty() && (mesh.jointIndices.size() != n || mesh.jointWeights.size() != n))
        return false;
    return true;
}

bool KxMeshPicker::hasMesh(const KxNode *node)
{
    const KxObject *object = node ? node->getObject() : nullptr;
    for (int i = 0; object && i < object->getNumMeshes(); ++i) {
        if (object->getMesh(i) && isDrawable(*object->getMesh(i)))
            return true;
    }
    return false;
}

KxNode *KxMeshPicker::nodeAt(const KxViewportCamera &camera, const QSize &viewSize, const QPointF &pixel, KxTime t,
                             float *depth)
{
    const KxVec3 eye = camera.eye();
    const KxVec3 dir = camera.unproject(pixel, 1.0f, viewSize) - eye;  // one unit of depth per unit of t
    float nearest = std::numeric_limits<float>::max();
    KxNode *best = nullptr;
    forEachMesh([&](KxNode *owner, const KxMesh *mesh) {
        const QVector<KxVec3> world = mesh->deformedPositions(t, owner);
        const quint32 n = quint32(world.size());
        int hitFace = -1;
        float hitU = 0.0f, hitV = 0.0f;
        // Stops before an incomplete last triple, so 8 indices give two triangles.
        for (int i = 0; i + 2 < mesh->indices.size(); i += 3) {
            const quint32 ia = mesh->indices.at(i), ib = mesh->indices.at(i + 1), ic = mesh->indices.at(i + 2);
            // Skips only the triangle with a bad index; the rest of the mesh can still be hit.
            if (ia >= n || ib >= n || ic >= n)
                continue;
            float u, v;
            const float d = intersect(eye, dir, world.at(int(ia)), world.at(int(ib)), world.at(int(ic)), &u, &v);
            // nearest is shared by all meshes, so a later mesh wins only with a closer hit; at
            // equal depth the earlier one stays.
            if (d >= KxViewportCamera::nearPlane() && d < nearest && std::isfinite(d)) {
                nearest = d;
                hitFace = i;
                hitU = u;
                hitV = v;
            }
        }
        if (hitFace < 0)
            return;
        // The choice when no joint qualifies: the node the mesh is attached to, or else its owner.
        best = mesh->attachNode ? mesh->attachNode.data() : owner;
        if (!mesh->isSkinned())
            return;
        // Each joint's say at the hit point: its weights at the corners,
        // blended as the point lies between them.
        const float corner[3] = {1.0f - hitU - hitV, hitU, hitV};
        // With hitU = hitV = 0.25 the corners count 0.5, 0.25 and 0.25. If joint 3 holds the first
        // corner and joint 5 the other two, both reach 0.5.
        QHash<int, float> influence;
        for (int k = 0; k < 3; ++k) {
            const int vertex = int(mesh->indices.at(hitFace + k));
            for (int j = 0; j < 4; ++j) {
                const int joint = mesh->jointIndices.at(vertex)[j];
                const float w = mesh->jointWeights.at(vertex)[j];
                if (w > 0.0f && joint < mesh->joints.size() && mesh->joints.at(joint))
                    influence[joint] += w * corner[k];
            }
        }
        int strongest = -1;
        for (auto it = influence.constBegin(); it != influence.constEnd(); ++it) {
            // QHash has no fixed order, so a tie goes to the lower joint index, here 3, to keep
            // the pick the same from call to call.
            if (strongest < 0 || it.value() > influence.value(strongest)
                || (it.value() == influence.value(strongest) && it.key() < strongest))
                strongest = it.key();
        }
        if (strongest >= 0)
            best = mesh->joints.at(strongest);
    });
    // On a miss *depth is left as the caller had it.
    if (best && depth)
        *depth = nearest;
    return best;
}

bool KxMeshPicker::bounds(KxTime t, KxVec3 *lo, KxVec3 *hi)
{
    bool any = false;
    forEachMesh([&](KxNode *owner, const KxMesh *mesh) {
        for (const KxVec3 &p : mesh->deformedPositions(t, owner)) {
            // A single NaN or infinite vertex would otherwise spoil the whole box.
            if (!p.isFinite())
                continue;
            // The first finite point sets both corners. If there is none, the result is false and
            // *lo and *hi are not written.
            if (!any) {
                *lo = *hi = p;
                any = true;
            }
            for (int i = 0; i < 3; ++i) {
                (*lo)[i] = qMin((*lo)[i], p[i]);
                (*hi)[i] = qMax((*hi)[i], p[i]);
            }
        }
    });
    return any;
}
