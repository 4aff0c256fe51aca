#ifndef KXMESHPICKER_H
#define KXMESHPICKER_H

#include "kxtime.h"
#include "kxvec3.h"

#include <QPointF>
#include <QSize>

class KxMesh;
class KxNode;
class KxViewportCamera;

// Finds things on the scene's meshes as they are posed at a time, on the
// CPU from the same data the GPU draws.
class KxMeshPicker
{
public:
    // The node that moves the mesh point under the pixel most: for a skinned
    // mesh the joint with the largest weight there, for a rigid one the node
    // it rides on. Null when no mesh is under the pixel; *depth is the
    // hit's camera-space depth.
    static KxNode *nodeAt(const KxViewportCamera &camera, const QSize &viewSize, const QPointF &pixel, KxTime t,
                          float *depth = nullptr);
    // The box around every drawn mesh vertex; false when there is none.
    static bool bounds(KxTime t, KxVec3 *lo, KxVec3 *hi);
    // Whether a node carries a mesh the viewport can draw.
    static bool hasMesh(const KxNode *node);
    // A mesh whose per-vertex lists agree in length (the skin's too), so
    // deforming it reads nothing past its lists.
    static bool isDrawable(const KxMesh &mesh);
};

#endif
