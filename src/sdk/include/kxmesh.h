#ifndef KXMESH_H
#define KXMESH_H

#include "kxglobal.h"
#include "kxmatrix4.h"
#include "kxtime.h"
#include "kxvec3.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QVector2D>

#include <array>

class KxMorph;
class KxNode;

// One shape a morph can blend in: per-vertex offsets, as many as the mesh
// has vertices (normal offsets may be empty).
struct KXCORE_EXPORT KxMeshMorphTarget
{
    QString name;
    QPointer<KxMorph> morph;  // its value channel is the target's weight
    QVector<KxVec3> positionOffsets;
    QVector<KxVec3> normalOffsets;
};

// A triangle mesh with one material, carried by a node's object (a figure's
// object for a character). Skinned when it has joints: then every vertex
// follows up to four of them, and the bind-pose positions are in the space
// the inverse bind matrices undo. Without joints the mesh rides on
// `attachNode` (or the node that carries the object).
class KXCORE_EXPORT KxMesh
{
public:
    QString name;

    QVector<KxVec3> positions;
    QVector<KxVec3> normals;          // empty, or one per vertex
    QVector<QVector2D> texCoords;     // empty, or one per vertex
    QVector<quint32> indices;         // triangles, three per face

    // Skin: joint index and weight sets per vertex (weights sum to 1), the
    // joints as nodes of the scene and their inverse bind matrices.
    QVector<std::array<quint16, 4>> jointIndices;
    QVector<std::array<float, 4>> jointWeights;
    QVector<QPointer<KxNode>> joints;
    QVector<KxMatrix4> inverseBindMatrices;

    QPointer<KxNode> attachNode;

    QColor baseColor = QColor(204, 204, 204);
    QImage baseColorTexture;          // null without a texture

    QVector<KxMeshMorphTarget> morphTargets;

    int getNumVertices() const { return positions.size(); }
    bool isSkinned() const { return !joints.isEmpty() && jointIndices.size() == positions.size(); }

    // The weight of every morph target at time t (0 for a target whose morph
    // or channel is gone).
    QVector<float> morphWeights(KxTime t) const;
    // The joints' skinning matrices at time t: world transform times
    // inverse bind matrix (identity for a joint that is gone).
    QVector<KxMatrix4> skinMatrices(KxTime t) const;

    // The reference CPU deformation: morphs first, then the skin (or the
    // attach node's world transform). World-space positions, one per vertex.
    QVector<KxVec3> deformedPositions(KxTime t, KxNode *owner = nullptr) const;
    QVector<KxVec3> deformedPositions(const QVector<KxMatrix4> &skin,
                                      const QVector<float> &weights,
                                      const KxMatrix4 &rigid) const;
};

#endif
