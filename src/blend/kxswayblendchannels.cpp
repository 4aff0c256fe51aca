/*
 * Turns the poses stored at a set of dots into one blended pose and sets it as keys on the
 * figure's nodes. gather() picks the nodes and properties that take part and lays their values out
 * in a table; blend() sums its rows with the dot weights, pose() turns the channels into control
 * values, and write() sets those. blendPlain() fills the same channel layout by solving for each
 * channel instead. The steps share the offsets that gather() stores in each Node, so arrays passed
 * between them must come from the same gather.
 */
#include "kxswayblendchannels.h"
#include "kxswayblendweights.h"

#include "kxswaynodedata.h"
#include "kxswaypose.h"
#include "kxswayposeproperties.h"

#include "kxfloatproperty.h"
#include "kxmatrix4.h"
#include "kxnode.h"
#include "kxquat.h"

#include <algorithm>
#include <cmath>

namespace {

// The rotation entries that reach the figure: rows 1-3, columns 1-3.
int rotationEntry(int r) { return (r / 3) * 4 + r % 3; }

// Writes the channels of one transform record, in channel order.
void transformChannels(const KxSwayNodeData *record, double *out)
{
    const KxVec3 pos = KxSwayNodeData::posOf(record);
    const KxVec3 scale = KxSwayNodeData::scaleOf(record);
    KxMatrix4 rotation;
    KxSwayNodeData::rotOf(record).getValue(rotation);
    out[0] = pos.x();
    out[1] = pos.y();
    out[2] = pos.z();
    out[3] = scale.x();
    out[4] = scale.y();
    out[5] = scale.z();
    out[6] = KxSwayNodeData::genScaleOf(record);
    // Slot 7 + r takes entry (r / 3, r % 3) of the upper 3x3: r = 5 gives matrix index 1 * 4 + 2 =
    // 6, stored in out[12]. pose() reads the slots back in this order.
    for (int r = 0; r < 9; ++r)
        out[7 + r] = rotation.value(rotationEntry(r));
}

}

void KxSwayBlendChannels::gather(const QList<KxNode *> &nodes, const QList<KxSwayPose *> &dots,
                                 const QVector<bool> &transformMask, const QVector<bool> &propertyMask)
{
    clear();
    m_dots = dots;
    m_nodeListSize = nodes.size();
    for (const KxSwayPose *dot : dots)
        m_positions.append(KxSwayBlendDot{dot->getX(), dot->getY()});

    // The shortest of the three lists sets the limit, so a node without an entry in both masks is
    // left out.
    const int count = std::min({int(nodes.size()), int(transformMask.size()), int(propertyMask.size())});
    for (int i = 0; i < count; ++i) {
        if (!transformMask[i] && !propertyMask[i])
            continue;
        // The running totals before this node become its offsets. After a first node with a
        // transform and two properties, the next one starts at channel 18 and target 12.
        Node entry{i, nodes[i], transformMask[i], {}, m_channelCount, m_targetCount};
        if (propertyMask[i])
            entry.properties = varyingProperties(nodes[i], i, dots);
        const int own = int(entry.properties.size());
        m_channelCount += (entry.transform ? TransformChannels : 0) + own;
        m_targetCount += (entry.transform ? TransformTargets : 0) + own;
        m_nodes.append(entry);
    }

    // The product is taken in size_t, so a large table does not overflow int.
    m_values.resize(size_t(dots.size()) * size_t(m_channelCount));
    for (int k = 0; k < dots.size(); ++k) {
        double *row = m_values.data() + size_t(k) * size_t(m_channelCount);
        for (const Node &entry : qAsConst(m_nodes)) {
            // Records are looked up by the node's place in the full node list, which differs from
            // its place in m_nodes once a node has been skipped.
            const KxSwayNodeData *record = dots[k]->getNodeData(entry.index);
            double *out = row + entry.firstChannel;
            if (entry.transform) {
                transformChannels(record, out);
                out += TransformChannels;
            }
            for (KxFloatProperty *p : entry.properties)
                *out++ = KxSwayNodeData::valueOf(record, p);
        }
    }
}

bool KxSwayBlendChannels::isGatheredFrom(const QList<KxSwayPose *> &dots, int nodeListSize) const
{
    // The dots are compared as pointers and in order, since row k of the table belongs to dot k.
    // The values inside their records are not compared.
    if (dots != m_dots || nodeListSize != m_nodeListSize)
        return false;
    for (int k = 0; k < dots.size(); ++k) {
        if (dots[k]->getX() != m_positions[k].x || dots[k]->getY() != m_positions[k].y)
            return false;
    }
    return true;
}

void KxSwayBlendChannels::clear()
{
    m_dots.clear();
    m_positions.clear();
    m_nodes.clear();
    m_values.clear();
    m_nodeListSize = 0;
    m_channelCount = 0;
    m_targetCount = 0;
}

void KxSwayBlendChannels::blend(const KxSwayBlendWeights &weights, QVector<double> &channels) const
{
    const int C = m_channelCount;
    // Weights are matched to dots by position, so they must be computed from positions() in the
    // same order.
    const int N = std::min(int(m_dots.size()), weights.count());
    channels.fill(0.0, C);
    double *out = channels.data();
    for (int k = 0; k < N; ++k) {
        const double w = weights.weight(k);
        const double *row = m_values.data() + size_t(k) * size_t(C);
        for (int c = 0; c < C; ++c)
            out[c] += w * row[c];
    }
    for (int c = 0; c < C; ++c) {
        // The test is made per channel: one that overflows falls back to its mean while the others
        // keep their weighted sum. With no dots the channels stay 0 and nothing is divided by N.
        if (std::isfinite(out[c]) || N == 0)
            continue;
        // Values too large to sum give their mean.
        double mean = 0.0;
        for (int k = 0; k < N; ++k)
            mean += m_values[size_t(k) * size_t(C) + size_t(c)];
        out[c] = mean / N;
    }
}

void KxSwayBlendChannels::blendPlain(const KxSwayBlendSystem &system, float cx, float cy,
                                     QVector<double> &channels) const
{
    const int N = m_dots.size();
    // One right-hand side and one solution column serve every channel. A must have at least as
    // many rows as there are dots, because the lambda writes rows 1 to N.
    KxSwayMatrix b(system.A.rows, 1);
    KxSwayMatrix w(system.A.rows, 1);
    auto channel = [&](auto read) {
        // Only the dot rows are written; the polynomial rows stay 0.
        for (int k = 0; k < N; ++k)
            b(k + 1, 1) = read(k);
        return KxSwayBlend::evaluatePlainBlend(system.A, b, w, m_positions, system.collinear, system.tau, cx, cy);
    };
    channels.fill(0.0, m_channelCount);
    for (const Node &entry : m_nodes) {
        double *out = channels.data() + entry.firstChannel;
        // Reads the dot's record at the time of the call rather than m_values, so the gathered
        // dots must still exist.
        auto record = [&](int k) { return m_dots[k]->getNodeData(entry.index); };
        if (entry.transform) {
            for (int c = 0; c < 3; ++c) {
                out[c] = channel([&](int k) { return double(KxSwayNodeData::posOf(record(k))[c]); });
                out[3 + c] = channel([&](int k) { return double(KxSwayNodeData::scaleOf(record(k))[c]); });
            }
            out[6] = channel([&](int k) { return KxSwayNodeData::genScaleOf(record(k)); });
            // All sixteen entries, each converting every dot's rotation.
            for (int e = 0; e < 16; ++e) {
                const double value = channel([&](int k) {
                    KxMatrix4 m;
                    KxSwayNodeData::rotOf(record(k)).getValue(m);
                    return double(m.value(e));
                });
                // Indices 3, 7 and 11 and the last row are solved but not kept. Entry 6 goes to 7
                // + 1 * 3 + 2 = 12, the slot transformChannels() uses for it.
                if (e < 12 && e % 4 != 3)
                    out[7 + (e / 4) * 3 + e % 4] = value;
            }
            out += TransformChannels;
        }
        for (KxFloatProperty *p : entry.properties)
            *out++ = channel([&](int k) { return KxSwayNodeData::valueOf(record(k), p); });
    }
}

void KxSwayBlendChannels::pose(const QVector<double> &channels, QVector<float> &targets) const
{
    targets.resize(m_targetCount);
    for (const Node &entry : m_nodes) {
        const double *in = channels.constData() + entry.firstChannel;
        float *out = targets.data() + entry.firstTarget;
        if (entry.transform) {
            // Position, scale and general scale have the same order in channels and targets, so
            // they are only narrowed to float.
            for (int c = 0; c < 7; ++c)
                out[c] = float(in[c]);
            KxMatrix4 blended;
            for (int r = 0; r < 9; ++r)
                blended.setValue(r / 3, r % 3, float(in[7 + r]));
            // A weighted sum of rotation matrices is in general no rotation matrix, so the rows
            // are made orthonormal before the quaternion is taken from them.
            orthonormalizeRotation(blended);
            KxQuat rot;
            rot.setValue(blended);
            rot.normalize();
            KxVec3 angles(0.0f, 0.0f, 0.0f);
            rot.getValue(entry.node->getRotationOrder(), angles);
            out[7] = float(angles.x() * kxSwayRadToDeg);
            out[8] = float(angles.y() * kxSwayRadToDeg);
            out[9] = float(angles.z() * kxSwayRadToDeg);
            in += TransformChannels;
            // Input and output advance by different amounts, 16 channels against 10 targets,
            // because nine matrix entries became three angles.
            out += TransformTargets;
        }
        for (int p = 0; p < entry.properties.size(); ++p)
            out[p] = float(in[p]);
    }
}

void KxSwayBlendChannels::write(const QVector<float> &targets, KxTime time, const KxTimeRange *cleared) const
{
    for (const Node &entry : m_nodes) {
        KxNode *nd = entry.node;
        const float *in = targets.constData() + entry.firstTarget;
        if (entry.transform) {
            // Clearing has to come before the new values are set; done afterwards, it would also
            // delete the new key when `time` lies in the range.
            if (cleared)
                nd->clearTransformData(*cleared);
            // This order must match the targets pose() writes: position, scale, general scale,
            // then the rotation angles.
            KxFloatProperty *const controls[TransformTargets] = {
                nd->getXPosControl(),   nd->getYPosControl(),   nd->getZPosControl(), nd->getXScaleControl(),
                nd->getYScaleControl(), nd->getZScaleControl(), nd->getScaleControl(), nd->getXRotControl(),
                nd->getYRotControl(),   nd->getZRotControl()};
            for (int c = 0; c < TransformTargets; ++c)
                controls[c]->setValue(in[c], time);
            in += TransformTargets;
        }
        for (KxFloatProperty *p : entry.properties) {
            if (cleared)
                p->deleteKeys(*cleared);
            p->setValue(*in++, time);
        }
    }
}

QList<KxFloatProperty *> KxSwayBlendChannels::varyingProperties(KxNode *nd, int i, const QList<KxSwayPose *> &dots)
{
    QList<KxFloatProperty *> props;
    collectPoseProperties(nd, props);
    QList<KxFloatProperty *> varying;
    for (KxFloatProperty *p : qAsConst(props)) {
        bool haveReference = false;
        double reference = 0.0;
        for (const KxSwayPose *dot : dots) {
            const KxSwayNodeData *r = dot->getNodeData(i);
            // A dot that stores no value for the property has no say here: 0.5, none, 0.5 does not
            // vary, while 0.5, none, 0.7 does. With fewer than two stored values nothing varies.
            if (!KxSwayNodeData::storesValue(r, p))
                continue;
            const double v = r->getPropertyValue(p);
            if (!haveReference) {
                reference = v;
                haveReference = true;
            } else if (v != reference) {
                // The comparison is exact, and the break keeps a property from being added twice.
                varying.append(p);
                break;
            }
        }
    }
    return varying;
}

// Each pass moves every row halfway towards the unit normal of the other two and normalises it
// again, which spreads the correction over all three rows instead of keeping one fixed. For rows
// (1, 0, 0), (0.6, 0.8, 0), (0, 0, 1) the first two become about (0.949, -0.316, 0) and (0.316,
// 0.949, 0), already perpendicular after one pass.
void KxSwayBlendChannels::orthonormalizeRotation(KxMatrix4 &matrix)
{
    KxVec3 a(matrix.value(0), matrix.value(1), matrix.value(2));
    KxVec3 b(matrix.value(4), matrix.value(5), matrix.value(6));
    KxVec3 c(matrix.value(8), matrix.value(9), matrix.value(10));
    for (int iteration = 0; iteration < 10; ++iteration) {
        // All three normals are taken from the old rows before any row changes; otherwise the
        // result would depend on the order of the updates.
        KxVec3 na = b.cross(c);
        na.normalize();
        KxVec3 nb = c.cross(a);
        nb.normalize();
        KxVec3 nc = a.cross(b);
        nc.normalize();
        a = (a + na) * 0.5f;
        a.normalize();
        b = (b + nb) * 0.5f;
        b.normalize();
        c = (c + nc) * 0.5f;
        c.normalize();
        const float ab = a.dot(b);
        const float bc = b.dot(c);
        const float ca = c.dot(a);
        // For unit rows the dot products are cosines, 0 when perpendicular. A single remaining
        // cosine of 0.01 gives 1e-4 and another pass, 0.0005 gives 2.5e-7 and stops; ten passes
        // are the limit.
        const float err = ab * ab + bc * bc + ca * ca;
        if (err < 1e-6f)
            break;
    }
    for (int j = 0; j < 3; ++j) {
        matrix.setValue(0, j, a[j]);
        matrix.setValue(1, j, b[j]);
        matrix.setValue(2, j, c[j]);
    }
}
