/*
 * Builds a square tube skinned to two bones, with weights and a morph simple enough to work out by
 * hand. lowerWeightAt() supplies the weights, so a test can ask it for the value a vertex was
 * given. Vertices are numbered ring times four plus corner, and the positions, joints, weights,
 * morph offsets and triangles all rely on that numbering.
 */
#include "kxtestmesh.h"

#include "kxbone.h"
#include "kxmesh.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxskeleton.h"

#include <QtGlobal>

namespace KxTestSupport {

// Rises from 0 at 0.4 to 1 at 0.6 and is clamped outside: x = 0.5 gives 0.1 / 0.2 = 0.5.
float lowerWeightAt(float x)
{
    return qBound(0.0f, (x - 0.4f) / 0.2f, 1.0f);
}

KxTestArm makeSkinnedArm(int rings)
{
    // The spacing divides by rings - 1, so a single ring would divide by zero.
    rings = qMax(2, rings);
    KxTestArm arm;
    arm.figure = new KxSkeleton(QStringLiteral("Arm"));
    arm.upper = new KxBone(QStringLiteral("Upper"));
    arm.upper->setOrigin(KxVec3(0.0f, 1.0f, 0.0f));
    arm.figure->addBone(arm.upper);
    arm.lower = new KxBone(QStringLiteral("Lower"));
    arm.lower->setOrigin(KxVec3(0.5f, 0.0f, 0.0f));
    arm.lower->setParentBone(arm.upper);
    arm.lower->setEnds({KxVec3(0.5f, 0.0f, 0.0f)});
    arm.figure->addBone(arm.lower);

    auto *object = new KxObject(QStringLiteral("ArmObject"));
    arm.bulge = new KxMorph(QStringLiteral("Bulge"));
    object->addModifier(arm.bulge);
    arm.figure->setObject(object);

    auto *mesh = new KxMesh;
    mesh->name = QStringLiteral("ArmMesh");
    mesh->baseColor = QColor(255, 0, 0);
    const float half = 0.05f;
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    KxMeshMorphTarget bulge;
    bulge.name = QStringLiteral("Bulge");
    bulge.morph = arm.bulge;
    for (int r = 0; r < rings; ++r) {
        const float x = float(r) / float(rings - 1);
        const float w = lowerWeightAt(x);
        for (const auto &c : corners) {
            mesh->positions.append(KxVec3(x, 1.0f + c[0], c[1]));
            // Index 0 is Upper and 1 is Lower, as in mesh->joints below. The other two slots have
            // no weight.
            mesh->jointIndices.append({0, 1, 0, 0});
            mesh->jointWeights.append({1.0f - w, w, 0.0f, 0.0f});
            bulge.positionOffsets.append(KxVec3(0.0f, r == rings - 1 ? 0.2f : 0.0f, 0.0f));
        }
    }
    for (int r = 0; r + 1 < rings; ++r) {
        for (int k = 0; k < 4; ++k) {
            // The modulo closes the tube: in ring 0, corner 3 pairs with corner 0, giving the
            // triangles 3, 7, 0 and 0, 7, 4.
            const quint32 a = quint32(r * 4 + k), b = quint32(r * 4 + (k + 1) % 4);
            mesh->indices << a << a + 4 << b << b << a + 4 << b + 4;
        }
    }
    // End caps.
    const quint32 last = quint32((rings - 1) * 4);
    // The caps wind in opposite directions because they face opposite ways.
    mesh->indices << 0 << 1 << 2 << 0 << 2 << 3 << last << last + 2 << last + 1 << last << last + 3 << last + 2;
    mesh->morphTargets.append(bulge);

    mesh->joints = {arm.upper, arm.lower};
    // The rest pose only translates, so the inverse binds undo a translation.
    for (const KxBone *bone : {arm.upper, arm.lower}) {
        KxMatrix4 inverse;
        inverse.setTranslation(-bone->getWorldTransform().translation());
        mesh->inverseBindMatrices.append(inverse);
    }
    object->addMesh(mesh);
    arm.mesh = mesh;
    return arm;
}

}
