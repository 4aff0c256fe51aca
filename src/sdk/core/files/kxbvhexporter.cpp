#include "kxbvhexporter.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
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
    bool renamed = false;
    KxVec3 rest;  // where the bone sits at rest from its parent
};

// Decimal digits d1 d2 ... times 10^(exponent - digits + 1), in fixed
// notation.
// A float's exponent stays within -46..39: 64 characters hold any.
int fixedText(char *out, bool negative, const char *digits, int count, int exponent)
{
    char *p = out;
    if (negative)
        *p++ = '-';
    if (exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, -exponent - 1, '0');
        return int(std::copy(digits, digits + count, p) - out);
    }
    for (int i = 0; i <= exponent; ++i)
        *p++ = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
        *p++ = '.';
        p = std::copy(digits + exponent + 1, digits + count, p);
    }
    return int(p - out);
}

void appendNumber(QByteArray &out, double value)
{
    // Plain decimals without an exponent, which some readers do not parse:
    // the shortest text that reads back as the same float, or as a near
    // neighbour when that is shorter (four units in the last place, or the
    // float step at 1.0, at most): 0.08, not the 0.08000004 that a
    // difference of two floats near 1.5 leaves.
    const float f = float(value);
    const double tolerance = qMax(4.0 * std::fabs(double(std::nextafter(f, HUGE_VALF)) - double(f)),
                                  double(std::numeric_limits<float>::epsilon()));
    // No "-0" either.
    if (!std::isfinite(f) || std::fabs(double(f)) <= tolerance) {
        out += '0';
        return;
    }
    // The shortest digits of f, as d.ddde+XX.
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, f, std::chars_format::scientific);
    const bool negative = text[0] == '-';
    const char *p = text + negative;
    char digits[16];
    int count = 0;
    const char *e = p;
    for (; *e != 'e'; ++e) {
        if (*e != '.')
            digits[count++] = *e;
    }
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
    // Fewer digits, rounded, as long as they read back near enough.
    for (int keep = 1; keep < count && keep <= 7; ++keep) {
        char rounded[16];
        std::copy(digits, digits + keep, rounded);
        int roundedExponent = exponent;
        if (digits[keep] >= '5') {
            int i = keep - 1;
            while (i >= 0 && rounded[i] == '9')
                rounded[i--] = '0';
            if (i >= 0) {
                ++rounded[i];
            } else {
                rounded[0] = '1';
                std::fill(rounded + 1, rounded + keep, '0');
                ++roundedExponent;
            }
        }
        int length = keep;
        while (length > 1 && rounded[length - 1] == '0')
            --length;
        char candidate[64];
        const int size = fixedText(candidate, negative, rounded, length, roundedExponent);
        float back = 0.0f;
        std::from_chars(candidate, candidate + size, back);
        if (std::fabs(double(back) - double(f)) <= tolerance) {
            out.append(candidate, size);
            return;
        }
    }
    char exact[64];
    out.append(exact, fixedText(exact, negative, digits, count, exponent));
}

// The same for a double, for the Frame Time a file gave.
QByteArray exactNumber(double value)
{
    char text[400];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return QByteArray(text, int(r.ptr - text));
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

// Readers split on white space and braces, and C readers stop at NUL: a
// written name is one word without them.
QByteArray bvhWord(const QString &name)
{
    QByteArray word = name.toUtf8();
    for (char &c : word) {
        if (uchar(c) <= ' ' || c == '{' || c == '}' || c == 0x7f)
            c = '_';
    }
    return word;
}

bool keyedPosition(const KxBone *bone)
{
    for (const KxFloatProperty *p : {bone->getXPosControl(), bone->getYPosControl(), bone->getZPosControl()}) {
        if (p && p->hasKeys())
            return true;
    }
    return false;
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
    while (!stack.empty()) {
        const auto [bone, depth] = stack.back();
        stack.pop_back();
        BoneEntry e{bone, depth, depth == 0, depth == 0, {0, 0, 0}, QByteArray(), true, false, KxVec3()};
        e.position = e.root || keyedPosition(bone);
        for (int step = 0; step < 3; ++step)
            e.axes[step] = bone->getRotationOrder().axis(2 - step);
        order.push_back(e);
        const QVector<const KxBone *> kids = children.value(bone);
        for (int i = kids.size() - 1; i >= 0; --i)
            stack.emplace_back(kids[i], depth + 1);
    }
    for (size_t i = 0; i + 1 < order.size(); ++i)
        order[i].leaf = order[i + 1].depth <= order[i].depth;

    // Names BVH can hold keep them; the others, and repeats, get a word
    // that clashes with none of those.
    QSet<QByteArray> taken;
    std::vector<size_t> renamed;
    for (size_t i = 0; i < order.size(); ++i) {
        const QByteArray word = bvhWord(order[i].bone->getName());
        if (!word.isEmpty() && word == order[i].bone->getName().toUtf8() && !taken.contains(word)) {
            order[i].name = word;
            taken.insert(word);
        } else {
            renamed.push_back(i);
        }
    }
    for (size_t i : renamed) {
        QByteArray base = bvhWord(order[i].bone->getName());
        if (base.isEmpty())
            base = "Bone" + QByteArray::number(qulonglong(i + 1));
        QByteArray unique = base;
        for (int n = 2; taken.contains(unique); ++n)
            unique = base + '_' + QByteArray::number(n);
        taken.insert(unique);
        order[i].name = unique;
        order[i].renamed = true;
    }
    return order;
}

void writeHierarchy(QByteArray &out, const std::vector<BoneEntry> &order, double scale)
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
        // Position channels carry the full place, so that readers which add
        // the OFFSET to them and readers which do not agree; the rest
        // place goes into a note.
        appendVector(out, e.position ? KxVec3() : e.rest, scale);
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

QByteArray noteWord(const QByteArray &utf8)
{
    return utf8.toPercentEncoding();
}

// Comment lines after the frames, which readers skip and our own reads
// back: the names BVH could not hold and the rest places of joints written
// at OFFSET 0 0 0.
void writeNotes(QByteArray &out, const std::vector<BoneEntry> &order, double scale)
{
    for (const BoneEntry &e : order) {
        if (e.renamed)
            out += "# sway name " + noteWord(e.name) + ' ' + noteWord(e.bone->getName().toUtf8()) + '\n';
    }
    for (const BoneEntry &e : order) {
        if (e.position && !(e.rest == KxVec3())) {
            out += "# sway rest " + noteWord(e.name);
            appendVector(out, e.rest, scale);
            out += '\n';
        }
    }
}

}

KxBvhExporter::KxBvhExporter(const KxSkeleton *figure)
    : m_figure(figure), m_range(kxScene->getPlayRange()), m_timeStep(kxScene->getTimeStep()),
      m_frameTime(kxScene->getFrameTime())
{
    // A scene whose rate came as a step alone (setTimeStep()) keeps only the
    // rounded figure; the figure still knows the rate its file gave.
    const double source = figure ? figure->getSourceFrameTime() : 0.0;
    if (source > 0.0 && m_frameTime == double(m_timeStep) / KxTicksPerSecond
        && std::llround(source * KxTicksPerSecond) == m_timeStep)
        m_frameTime = source;
}

void KxBvhExporter::setTimeStep(KxTime step)
{
    m_timeStep = step;
    m_frameTime = double(step) / KxTicksPerSecond;
}

void KxBvhExporter::setFrameTime(double seconds)
{
    m_frameTime = seconds;
    m_timeStep = KxTime(qBound<double>(0.0, std::round(seconds * KxTicksPerSecond), 2147483647.0));
}

bool KxBvhExporter::write(QIODevice *device)
{
    m_error.clear();
    if (!m_figure || m_figure->getNumBones() == 0) {
        m_error = QStringLiteral("the figure has no bones to write");
        return false;
    }
    const double ticks = m_frameTime * KxTicksPerSecond;
    if (m_timeStep <= 0 || !(ticks >= 1.0 && ticks <= 2147483647.0) || !std::isfinite(m_scale) || m_scale <= 0.0) {
        m_error = m_timeStep <= 0 || !(ticks >= 1.0 && ticks <= 2147483647.0)
                      ? QStringLiteral("the time step must be positive")
                      : QStringLiteral("the length scale must be a positive number");
        return false;
    }
    std::vector<BoneEntry> order = fileOrder(m_figure);
    const bool figureAtRest = atRest(m_figure);
    for (BoneEntry &e : order) {
        // A root's rest place includes the figure's own origin; a bone
        // moved without keys is written where it stands.
        e.rest = e.bone->getOrigin();
        if (e.root)
            e.rest += m_figure->getOrigin();
        else if (!e.position)
            e.rest += TransformReader(e.bone).position(m_range.start);
    }
    QByteArray out;
    writeHierarchy(out, order, m_scale);

    // Frame i at round(i * frame time) from the start, as the importer keys it.
    auto frameTime = [&](qint64 i) { return qint64(m_range.start) + std::llround(double(i) * ticks); };
    qint64 frames = qint64(double(qint64(m_range.end) - m_range.start) / ticks) + 1;
    while (frames > 1 && frameTime(frames - 1) > m_range.end)
        --frames;
    while (frameTime(frames) <= m_range.end)
        ++frames;
    out += "MOTION\nFrames: " + QByteArray::number(frames) + "\nFrame Time: " + exactNumber(m_frameTime) + '\n';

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
        const KxTime t = KxTime(frameTime(frame));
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
    writeNotes(out, order, m_scale);
    return flush();
}

bool KxBvhExporter::save(const QString &fileName)
{
    // Unbuffered: a buffered QSaveFile loses a write that fails only when
    // flushed at commit(), and reports success with an empty file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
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
