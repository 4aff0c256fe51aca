#include "kxbvhexporter.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <charconv>
#include <cmath>
#include <vector>

namespace {

const double kDegreesPerRadian = 57.29577951308232;
const int kFlushSize = 1 << 20;

// What one bone writes, in file order.
struct BoneEntry
{
    const KxBone *bone;
    int depth;
    bool root;
    bool position;
    int axes[3];  // rotation channels as listed: outermost first
    QByteArray name;
    bool leaf = true;
};

void appendNumber(QByteArray &out, double value)
{
    // The shortest text that reads back as the same float.
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, float(value));
    out.append(text, int(r.ptr - text));
}

void appendVector(QByteArray &out, const KxVec3 &v, double scale)
{
    for (int i = 0; i < 3; ++i) {
        out += ' ';
        appendNumber(out, double(v[i]) * scale);
    }
}

// A control that is gone reads as its rest value.
bool moved(const KxFloatProperty *p, float rest)
{
    return p && (p->hasKeys() || p->getStaticValue() != rest);
}

bool atRest(const KxNode *node)
{
    for (int i = 0; i < 10; ++i) {
        if (moved(node->getTransformControl(i), i < 6 ? 0.0f : 1.0f))
            return false;
    }
    return true;
}

// Reads a control at rising times. Keys on the frames being written are
// found by walking forward instead of searching the whole track each time,
// which keeps long recordings linear.
class ControlReader
{
public:
    explicit ControlReader(const KxFloatProperty *p = nullptr) : m_property(p) {}

    float value(KxTime t)
    {
        if (!m_property)
            return 0.0f;  // a position or rotation control that is gone: at rest
        const std::vector<KxFloatProperty::Key> &keys = m_property->keys();
        while (m_next < keys.size() && keys[m_next].time < t)
            ++m_next;
        if (m_next < keys.size() && keys[m_next].time == t)
            return keys[m_next].value;
        return m_property->getValue(t);
    }

private:
    const KxFloatProperty *m_property;
    size_t m_next = 0;
};

// The position and rotation controls of one node.
class TransformReader
{
public:
    explicit TransformReader(const KxNode *node)
    {
        for (int i = 0; i < 6; ++i)
            m_controls[i] = ControlReader(node->getTransformControl(i));
    }
    KxVec3 position(KxTime t) { return KxVec3(m_controls[0].value(t), m_controls[1].value(t), m_controls[2].value(t)); }
    KxVec3 angles(KxTime t) { return KxVec3(m_controls[3].value(t), m_controls[4].value(t), m_controls[5].value(t)); }

private:
    ControlReader m_controls[6];
};

KxQuat rotation(KxRotationOrder order, const KxVec3 &degrees)
{
    KxVec3 radians;
    for (int i = 0; i < 3; ++i)
        radians[i] = float(double(degrees[i]) / kDegreesPerRadian);
    KxQuat q;
    q.setValue(order, radians);
    return q;
}

QByteArray fileName(const QString &name, int index, QSet<QByteArray> *taken)
{
    // Readers split on white space: a name must stay one word.
    QByteArray base = name.toUtf8();
    for (char &c : base) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
            c = '_';
    }
    if (base.isEmpty())
        base = "Bone" + QByteArray::number(index + 1);
    QByteArray unique = base;
    for (int n = 2; taken->contains(unique); ++n)
        unique = base + '_' + QByteArray::number(n);
    taken->insert(unique);
    return unique;
}

// Bones depth first, children in the figure's order; no recursion, so a
// long chain cannot exhaust the stack.
std::vector<BoneEntry> fileOrder(const KxSkeleton *figure)
{
    const QList<KxBone *> bones = figure->getAllBones();
    QHash<const KxBone *, QVector<const KxBone *>> children;
    QVector<const KxBone *> roots;
    for (const KxBone *bone : bones) {
        if (bone->getParentBone() && bones.contains(bone->getParentBone()))
            children[bone->getParentBone()].append(bone);
        else
            roots.append(bone);
    }
    std::vector<BoneEntry> order;
    std::vector<std::pair<const KxBone *, int>> stack;
    for (int i = roots.size() - 1; i >= 0; --i)
        stack.emplace_back(roots[i], 0);
    QSet<QByteArray> taken;
    while (!stack.empty()) {
        const auto [bone, depth] = stack.back();
        stack.pop_back();
        BoneEntry e{bone, depth, depth == 0, depth == 0, {0, 0, 0}, fileName(bone->getName(), int(order.size()), &taken)};
        e.position = e.root || moved(bone->getXPosControl(), 0.0f) || moved(bone->getYPosControl(), 0.0f)
                     || moved(bone->getZPosControl(), 0.0f);
        for (int step = 0; step < 3; ++step)
            e.axes[step] = bone->getRotationOrder().axis(2 - step);
        order.push_back(e);
        const QVector<const KxBone *> kids = children.value(bone);
        for (int i = kids.size() - 1; i >= 0; --i)
            stack.emplace_back(kids[i], depth + 1);
    }
    for (size_t i = 0; i + 1 < order.size(); ++i)
        order[i].leaf = order[i + 1].depth <= order[i].depth;
    return order;
}

void writeHierarchy(QByteArray &out, const KxSkeleton *figure, const std::vector<BoneEntry> &order, double scale)
{
    static const char *const positions = " Xposition Yposition Zposition";
    static const char *const rotations[3] = {" Xrotation", " Yrotation", " Zrotation"};
    out += "HIERARCHY\n";
    std::vector<const BoneEntry *> open;
    auto close = [&]() {
        const BoneEntry *e = open.back();
        open.pop_back();
        const QByteArray inner(e->depth + 1, '\t');
        QVector<KxVec3> ends = e->bone->getEnds();
        // Readers expect every branch to end in an End Site.
        if (ends.isEmpty() && e->leaf)
            ends.append(KxVec3());
        for (const KxVec3 &end : qAsConst(ends)) {
            out += inner + "End Site\n" + inner + "{\n" + inner + "\tOFFSET";
            appendVector(out, end, scale);
            out += '\n' + inner + "}\n";
        }
        out += QByteArray(e->depth, '\t') + "}\n";
    };
    for (const BoneEntry &e : order) {
        while (int(open.size()) > e.depth)
            close();
        const QByteArray indent(e.depth, '\t');
        out += indent + (e.root ? "ROOT " : "JOINT ") + e.name + '\n' + indent + "{\n" + indent + "\tOFFSET";
        // A root's rest place includes the figure's own origin.
        appendVector(out, e.bone->getOrigin() + (e.root ? figure->getOrigin() : KxVec3()), scale);
        out += '\n' + indent + "\tCHANNELS " + QByteArray::number(e.position ? 6 : 3);
        if (e.position)
            out += positions;
        for (int axis : e.axes)
            out += rotations[axis];
        out += '\n';
        open.push_back(&e);
    }
    while (!open.empty())
        close();
}

}

KxBvhExporter::KxBvhExporter(const KxSkeleton *figure)
    : m_figure(figure), m_range(kxScene->getPlayRange()), m_timeStep(kxScene->getTimeStep())
{
}

bool KxBvhExporter::write(QIODevice *device)
{
    m_error.clear();
    if (!m_figure || m_figure->getNumBones() == 0) {
        m_error = QStringLiteral("the figure has no bones to write");
        return false;
    }
    if (m_timeStep <= 0 || !std::isfinite(m_scale) || m_scale <= 0.0) {
        m_error = m_timeStep <= 0 ? QStringLiteral("the time step must be positive")
                                  : QStringLiteral("the length scale must be a positive number");
        return false;
    }
    const std::vector<BoneEntry> order = fileOrder(m_figure);
    QByteArray out;
    writeHierarchy(out, m_figure, order, m_scale);

    const qint64 frames = (qint64(m_range.end) - m_range.start) / m_timeStep + 1;
    out += "MOTION\nFrames: " + QByteArray::number(frames) + "\nFrame Time: "
           + QByteArray::number(double(m_timeStep) / KxTicksPerSecond, 'g', 12) + '\n';

    const bool figureAtRest = atRest(m_figure);
    std::vector<TransformReader> readers;
    for (const BoneEntry &e : order)
        readers.emplace_back(e.bone);
    TransformReader figureReader(m_figure);
    auto flush = [&]() {
        if (device->write(out) != out.size()) {
            m_error = QStringLiteral("writing failed: %1").arg(device->errorString());
            return false;
        }
        out.clear();
        return true;
    };
    for (qint64 frame = 0; frame < frames; ++frame) {
        const KxTime t = KxTime(m_range.start + frame * m_timeStep);
        bool first = true;
        for (size_t b = 0; b < order.size(); ++b) {
            const BoneEntry &e = order[b];
            KxVec3 position = e.bone->getOrigin() + readers[b].position(t);
            KxVec3 angles = readers[b].angles(t);
            if (e.bone->hasRestTransform()) {
                // BVH has no rest rotation: it goes into the channels, near
                // the controls' own angles.
                const KxQuat q = e.bone->getRestRotation() * rotation(e.bone->getRotationOrder(), angles);
                KxVec3 turned;
                q.getValue(e.bone->getRotationOrder(), turned);
                for (int i = 0; i < 3; ++i) {
                    const double degrees = double(turned[i]) * kDegreesPerRadian;
                    angles[i] = float(degrees + 360.0 * std::round((double(angles[i]) - degrees) / 360.0));
                }
            }
            if (e.root && figureAtRest) {
                position += m_figure->getOrigin();
            } else if (e.root) {
                // The figure's motion becomes the root's: same place and
                // turn in the world, angles kept near the bone's own.
                position = m_figure->getLocalTransform(t).transformPoint(position);
                const KxQuat q = rotation(m_figure->getRotationOrder(), figureReader.angles(t))
                                 * rotation(e.bone->getRotationOrder(), angles);
                KxVec3 world;
                q.getValue(e.bone->getRotationOrder(), world);
                for (int i = 0; i < 3; ++i) {
                    const double degrees = double(world[i]) * kDegreesPerRadian;
                    angles[i] = float(degrees + 360.0 * std::round((double(angles[i]) - degrees) / 360.0));
                }
            }
            if (e.position) {
                for (int i = 0; i < 3; ++i) {
                    if (!first)
                        out += ' ';
                    first = false;
                    appendNumber(out, double(position[i]) * m_scale);
                }
            }
            for (int axis : e.axes) {
                if (!first)
                    out += ' ';
                first = false;
                appendNumber(out, double(angles[axis]));
            }
        }
        out += '\n';
        if (out.size() > kFlushSize && !flush())
            return false;
    }
    return flush();
}

bool KxBvhExporter::save(const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("%1: cannot be written: %2").arg(fileName, file.errorString());
        return false;
    }
    if (!write(&file)) {
        m_error = QStringLiteral("%1: %2").arg(fileName, m_error);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        m_error = QStringLiteral("%1: cannot be written: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

bool KxBvhExporter::exportSelection(const QString &fileName, double scale, QString *error)
{
    KxNode *selected = kxScene->getPrimarySelection();
    const KxSkeleton *figure = selected ? selected->getSkeleton() : nullptr;
    if (!figure) {
        if (error)
            *error = QStringLiteral("select a figure to export");
        return false;
    }
    KxBvhExporter exporter(figure);
    exporter.setScale(scale);
    const bool ok = exporter.save(fileName);
    if (error)
        *error = exporter.errorString();
    return ok;
}
