/*
 * Computes where a mesh's vertices lie at a given time. Morph offsets are added to the stored
 * positions first; the result is then moved by weighted joint matrices or, for an unskinned mesh,
 * by one rigid node transform. The overload that takes a time samples weights and matrices, and
 * hands them to the overload that does the arithmetic.
 */
#include "kxmesh.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxnode.h"

QVector<float> KxMesh::morphWeights(KxTime t) const
{
    // Index-aligned with morphTargets: a target without a morph or channel keeps weight 0 and adds
    // nothing.
    QVector<float> weights(morphTargets.size(), 0.0f);
    for (int i = 0; i < morphTargets.size(); ++i) {
        const KxMorph *morph = morphTargets.at(i).morph.data();
        if (KxFloatProperty *channel = morph ? morph->getValueChannel() : nullptr)
            weights[i] = channel->getValue(t);
    }
    return weights;
}

QVector<KxMatrix4> KxMesh::skinMatrices(KxTime t) const
{
    QVector<KxMatrix4> skin(joints.size());
    for (int i = 0; i < joints.size(); ++i) {
        const KxNode *joint = joints.at(i).data();
        // The slot keeps its default matrix, so later indices still match jointIndices.
        if (!joint)
            continue;
        skin[i] = joint->getWorldTransform(t);
        if (i < inverseBindMatrices.size())
            skin[i] = skin[i] * inverseBindMatrices.at(i);
    }
    return skin;
}

QVector<KxVec3> KxMesh::deformedPositions(KxTime t, KxNode *owner) const
{
    KxMatrix4 rigid;
    if (!isSkinned()) {
        if (KxNode *node = attachNode ? attachNode.data() : owner)
            rigid = node->getWorldTransform(t);
    }
    return deformedPositions(isSkinned() ? skinMatrices(t) : QVector<KxMatrix4>(),
                             morphWeights(t), rigid);
}

QVector<KxVec3> KxMesh::deformedPositions(const QVector<KxMatrix4> &skin,
                                          const QVector<float> &weights,
                                          const KxMatrix4 &rigid) const
{
    QVector<KxVec3> out = positions;
    for (int k = 0; k < morphTargets.size() && k < weights.size(); ++k) {
        const float w = weights.at(k);
        const QVector<KxVec3> &offsets = morphTargets.at(k).positionOffsets;
        // A target of another vertex count is skipped whole, as offsets.at(v) could run out of
        // range.
        if (w == 0.0f || offsets.size() != out.size())
            continue;
        for (int v = 0; v < out.size(); ++v)
            out[v] = out.at(v) + offsets.at(v) * w;
    }
    const bool skinned = isSkinned() && !skin.isEmpty();
    for (int v = 0; v < out.size(); ++v) {
        if (!skinned) {
            out[v] = rigid.transformPoint(out.at(v));
            continue;
        }
        KxVec3 sum(0.0f, 0.0f, 0.0f);
        const std::array<quint16, 4> &ji = jointIndices.at(v);
        const std::array<float, 4> &jw = jointWeights.at(v);
        for (int j = 0; j < 4; ++j) {
            if (jw[j] == 0.0f || ji[j] >= skin.size())
                continue;
            // Weights 0.75 and 0.25 on joints that move the point to x = 4 and x = 8 give 3 + 2 =
            // 5.
            sum = sum + skin.at(ji[j]).transformPoint(out.at(v)) * jw[j];
        }
        out[v] = sum;
    }
    return out;
}
