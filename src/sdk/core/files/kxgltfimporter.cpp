/*
 * Turns a glTF or GLB file into a KxSkeleton with bones, meshes, morphs and one baked animation
 * clip. read() parses the bytes with tinygltf, then drives a Builder through checkStructure(),
 * buildBones(), buildMeshes() and, if wanted, buildClip(); that order matters, since each step
 * fills per-node tables that the later ones index. Bad input is reported by throwing a Failure,
 * which read() turns into an error text while the half-built figure is freed. The static functions
 * at the end wrap this for listing clips, importing a figure, and giving an existing figure its
 * meshes again.
 */
#include "kxgltfimporter.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmesh.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QScopeGuard>
#include <QSet>

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Far beyond any character, well below what would exhaust memory; a joint
// index must also fit the mesh's 16-bit joint sets.
const size_t kMaxNodes = 65535;
// Limit on the frames of one baked clip. buildClip() compares it in double, before the frame count
// is cast to int.
const size_t kMaxFrames = 1000000;
// load() tests this before it reads the file into memory. 2 GiB also fits the unsigned length that
// read() passes to tinygltf.
const qint64 kMaxFileSize = qint64(2) << 30;

// Thrown by refuse() and caught in read(). It is not a std::exception, so it needs its own catch
// clause.
struct Failure
{
    // Holds the reason without the file name, which read() puts in front.
    QString why;
};

// Being noreturn, it lets the checks below read as plain guards: code after a refuse() can rely on
// the tested condition.
[[noreturn]] void refuse(const QString &why)
{
    throw Failure{why};
}

// Images are decoded by Qt; the importer keeps the pixels as RGBA.
bool loadImage(tinygltf::Image *image, const int, std::string *err, std::string *, int, int,
               const unsigned char *bytes, int size, void *)
{
    // Qt works out the image format from the bytes themselves; the size and type hints tinygltf
    // passes are ignored.
    QImage decoded = QImage::fromData(bytes, size);
    if (decoded.isNull()) {
        // The note lands in the loader's error text, which read() shows just when the load as a
        // whole fails.
        if (err)
            *err += "an image cannot be decoded";
        // A texture that cannot be read leaves the mesh untextured.
        return true;
    }
    // One fixed format means buildMeshes() has a single layout to accept: four components of eight
    // bits.
    decoded = decoded.convertToFormat(QImage::Format_RGBA8888);
    image->width = decoded.width();
    image->height = decoded.height();
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image.resize(size_t(decoded.sizeInBytes()));
    // Copied row by row so that the result is packed at width * 4 bytes per row, whatever line
    // length QImage uses. buildMeshes() later requires exactly width * height * 4 bytes.
    for (int y = 0; y < decoded.height(); ++y)
        memcpy(image->image.data() + size_t(y) * size_t(decoded.width()) * 4, decoded.constScanLine(y),
               size_t(decoded.width()) * 4);
    return true;
}

bool isFiniteNumber(double v) { return std::isfinite(v); }

// Equals the inverse only for a quaternion of unit length, so callers must pass a normalised one.
KxQuat conjugate(const KxQuat &q) { return KxQuat(-q.x(), -q.y(), -q.z(), q.w()); }

// The Euler angles (degrees) for q in the order, nearest to the previous
// frame's, so a clip never jumps by a full turn between frames.
KxVec3 nearestAngles(const KxQuat &q, KxRotationOrder order, const KxVec3 *previous)
{
    // The first frame of a clip has no predecessor and takes the plain conversion below, which
    // comes in radians and is turned into degrees.
    if (previous)
        return q.getDegreesNear(order, *previous);
    KxVec3 radians;
    q.getValue(order, radians);
    return radians * float(180.0 / M_PI);
}

// Interpolates between two unit quaternions at constant angular speed, t running from 0 (a) to 1
// (b). b is taken by value because its sign may be flipped.
KxQuat slerp(const KxQuat &a, KxQuat b, double t)
{
    double dot = a.x() * b.x() + a.y() * b.y() + a.z() * b.z() + a.w() * b.w();
    // q and -q are the same rotation. Flipping b when the dot product is negative makes the blend
    // take the shorter way round.
    if (dot < 0.0) {
        b = KxQuat(-b.x(), -b.y(), -b.z(), -b.w());
        dot = -dot;
    }
    // These linear weights stay in use when the two rotations are nearly equal, where sin(angle)
    // is close to zero and the division below would lose precision.
    double wa = 1.0 - t, wb = t;
    if (dot < 0.9995) {
        const double angle = std::acos(std::min(dot, 1.0));
        const double s = std::sin(angle);
        // With dot 0.5 the angle is 60 degrees, and t = 0.5 gives both weights sin(30) / sin(60) =
        // 0.577, whose blend has length one again.
        wa = std::sin((1.0 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    KxQuat r(wa * a.x() + wb * b.x(), wa * a.y() + wb * b.y(), wa * a.z() + wb * b.z(), wa * a.w() + wb * b.w());
    // Removes the small loss of length left by the linear weights and by rounding.
    r.normalize();
    return r;
}

}

// Reads one tinygltf model into a figure, checking every index and range
// before it is followed.
class KxGltfImporter::Builder
{
public:
    // Keeps a reference to the model, so the model must outlive the Builder.
    Builder(const tinygltf::Model &model, double scale) : m(model), m_scale(float(scale)) {}

    // Must run first: it fills m_parent and proves the node, mesh, skin and joint indices that the
    // other steps follow without testing them again.
    void checkStructure();
    // Needs m_parent; fills m_bones and m_inScene.
    void buildBones(KxSkeleton *figure);
    // Needs m_bones and m_inScene; fills m_nodeMorphs.
    void buildMeshes(KxSkeleton *figure);
    // Bakes one animation into keys, one per step of time, and returns the number of frames, or 0
    // if no channel applies to the figure. The animation index must be valid, as it is not tested
    // here.
    int buildClip(int animation, KxTime step);

    // Floats of an accessor, components per element as given by its type;
    // integer components are converted (normalised ones to 0..1).
    std::vector<float> floats(int accessor, int components, const char *what) const;
    // The counterpart of floats() for indices: float, normalised and negative data is refused
    // instead of converted.
    std::vector<quint32> integers(int accessor, int components, const char *what) const;

private:
    const tinygltf::Accessor &accessor(int index, const char *what) const;
    // The accessor's bytes checked against its buffer: element i's
    // component c is at base + i * stride + c * componentSize.
    const unsigned char *elements(const tinygltf::Accessor &a, int components, size_t *stride, const char *what) const;
    // Calls sink once per component, element after element, with the value as a double. The double
    // holds each accepted component type exactly, up to 32-bit unsigned integers.
    template<typename Sink>
    void readComponents(int index, int components, const char *what, Sink sink) const;
    // Evaluates one channel at time t (seconds) into result, which must have room for the given
    // components. The key times must be non-empty and strictly increasing, and out must hold one
    // element per key, or three for cubic splines; buildClip() checks both.
    void sample(const tinygltf::AnimationSampler &sampler, int components, double t, const std::vector<float> &in,
                const std::vector<float> &out, float *result, bool rotation) const;

    const tinygltf::Model &m;
    // Applied to lengths: vertex positions, bone origins, translation keys, bind translations and
    // morph position offsets. Rotations, scales and normals are left as they are.
    const float m_scale;
    // Parent node index per node, -1 for a root.
    std::vector<int> m_parent;
    std::vector<KxBone *> m_bones;  // per node, null for nodes that are not bones
    // Per node, 1 if it can be reached from the roots of the scene shown. Meshes on other nodes
    // are skipped.
    std::vector<char> m_inScene;
    std::vector<QVector<KxMorph *>> m_nodeMorphs;  // per node, its mesh's morphs
    KxSkeleton *m_figure = nullptr;
};

const tinygltf::Accessor &KxGltfImporter::Builder::accessor(int index, const char *what) const
{
    // tinygltf uses -1 for a reference that is not given, so this also catches a missing accessor.
    // The text in what only serves the message.
    if (index < 0 || size_t(index) >= m.accessors.size())
        refuse(QStringLiteral("%1 names accessor %2, which does not exist").arg(QLatin1String(what)).arg(index));
    return m.accessors[size_t(index)];
}

const unsigned char *KxGltfImporter::Builder::elements(const tinygltf::Accessor &a, int components, size_t *stride,
                                                       const char *what) const
{
    const QString where = QLatin1String(what);
    // tinygltf answers -1 for types it does not know, hence the test for values of zero or less.
    const int size = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
    const int count = tinygltf::GetNumComponentsInType(uint32_t(a.type));
    if (size <= 0 || count <= 0)
        refuse(QStringLiteral("%1 has an unknown component or element type").arg(where));
    if (count != components)
        refuse(QStringLiteral("%1 has %2 components per element, not %3").arg(where).arg(count).arg(components));
    if (a.sparse.isSparse)
        refuse(QStringLiteral("%1 is a sparse accessor, which is not supported").arg(where));
    if (a.bufferView < 0 || size_t(a.bufferView) >= m.bufferViews.size())
        refuse(QStringLiteral("%1 has no buffer view").arg(where));
    const tinygltf::BufferView &view = m.bufferViews[size_t(a.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= m.buffers.size())
        refuse(QStringLiteral("%1: its buffer view names a buffer that does not exist").arg(where));
    const std::vector<unsigned char> &data = m.buffers[size_t(view.buffer)].data;
    // Subtracting from the known size, after the offset has been tested, avoids the overflow that
    // adding offset and length could cause.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
        refuse(QStringLiteral("%1: its buffer view reaches past the end of the buffer (truncated buffer?)").arg(where));
    // Size of one element. A view without a stride is tightly packed, so the stride then equals
    // this size.
    const size_t element = size_t(size) * size_t(count);
    *stride = view.byteStride ? view.byteStride : element;
    // From here on stride >= element > 0, which the division in the range check depends on.
    if (*stride < element)
        refuse(QStringLiteral("%1: its elements overlap (stride %2)").arg(where).arg(*stride));
    // An empty accessor has no first byte to point at. Returning here also keeps count - 1 below
    // from wrapping round; readers loop over count and so leave the null pointer alone.
    if (a.count == 0)
        return nullptr;
    // offset + (count - 1) * stride + element <= length, without overflow.
    const size_t length = view.byteLength;
    // For a view of 40 bytes, offset 4, element and stride 12: 40 - 4 - 12 leaves 24, and 24 / 12
    // = 2, so count - 1 may be at most 2. Three elements end exactly at byte 40; a fourth is
    // refused.
    if (a.byteOffset > length || element > length - a.byteOffset
        || (a.count - 1) > (length - a.byteOffset - element) / *stride)
        refuse(QStringLiteral("%1 reaches past the end of its buffer view").arg(where));
    return data.data() + view.byteOffset + a.byteOffset;
}

template<typename Sink>
void KxGltfImporter::Builder::readComponents(int index, int components, const char *what, Sink sink) const
{
    const tinygltf::Accessor &a = accessor(index, what);
    size_t stride = 0;
    const unsigned char *base = elements(a, components, &stride, what);
    const int type = a.componentType;
    for (size_t i = 0; i < a.count; ++i) {
        const unsigned char *e = base + i * stride;
        for (int c = 0; c < components; ++c) {
            double v = 0.0;
            switch (type) {
            // Values wider than a byte are fetched with memcpy because the offset and stride come
            // from the file and may leave them unaligned.
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                memcpy(&f, e + 4 * c, 4);
                v = f;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                v = e[c];
                if (a.normalized)
                    v /= 255.0;
                break;
            case TINYGLTF_COMPONENT_TYPE_BYTE:
                v = double(static_cast<signed char>(e[c]));
                // Signed bytes reach from -128 to 127, so dividing by 127 would give a little less
                // than -1 for -128; the clamp maps both -128 and -127 to -1.
                if (a.normalized)
                    v = std::max(v / 127.0, -1.0);
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                quint16 s;
                memcpy(&s, e + 2 * c, 2);
                v = s;
                if (a.normalized)
                    v /= 65535.0;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                qint16 s;
                memcpy(&s, e + 2 * c, 2);
                v = s;
                // Same rule as for signed bytes: -32768 and -32767 both become -1.
                if (a.normalized)
                    v = std::max(v / 32767.0, -1.0);
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                quint32 u;
                memcpy(&u, e + 4 * c, 4);
                v = u;
                break;
            }
            // Reached by types whose size tinygltf knows but which are not read here, such as
            // signed 32-bit integers and doubles.
            default:
                refuse(QStringLiteral("%1 has an unsupported component type").arg(QLatin1String(what)));
            }
            sink(v);
        }
    }
}

// Returns a flat list: component c of element i is at i * components + c. An empty accessor gives
// an empty list.
std::vector<float> KxGltfImporter::Builder::floats(int index, int components, const char *what) const
{
    // Checked against its buffer before anything is allocated for it.
    const tinygltf::Accessor &a = accessor(index, what);
    size_t stride = 0;
    // Called for its checks alone; the pointer is fetched again in readComponents().
    elements(a, components, &stride, what);
    std::vector<float> out;
    // The check bounds the count by the bytes really present. As a component takes at least one
    // byte, this reserves at most four bytes per byte of data.
    out.reserve(a.count * size_t(components));
    readComponents(index, components, what, [&](double v) {
        // Refusing NaN and infinity here means that code using these lists need not test each
        // number again.
        if (!isFiniteNumber(v))
            refuse(QStringLiteral("%1 holds a number that is not finite").arg(QLatin1String(what)));
        out.push_back(float(v));
    });
    return out;
}

std::vector<quint32> KxGltfImporter::Builder::integers(int index, int components, const char *what) const
{
    const tinygltf::Accessor &a = accessor(index, what);
    // Tested before reading, because the conversion to quint32 below would silently drop the
    // fraction of such values.
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT || a.normalized)
        refuse(QStringLiteral("%1 must hold integers").arg(QLatin1String(what)));
    size_t stride = 0;
    elements(a, components, &stride, what);
    std::vector<quint32> out;
    out.reserve(a.count * size_t(components));
    readComponents(index, components, what, [&](double v) {
        // Signed component types are accepted as long as their values are not negative.
        if (v < 0.0)
            refuse(QStringLiteral("%1 holds a negative index").arg(QLatin1String(what)));
        out.push_back(quint32(v));
    });
    return out;
}

void KxGltfImporter::Builder::checkStructure()
{
    // Also makes the cast of the node count to int below valid.
    if (m.nodes.size() > kMaxNodes)
        refuse(QStringLiteral("%1 nodes are more than a figure can have (%2)").arg(m.nodes.size()).arg(kMaxNodes));
    const int nodes = int(m.nodes.size());
    m_parent.assign(size_t(nodes), -1);
    for (int n = 0; n < nodes; ++n) {
        const tinygltf::Node &node = m.nodes[size_t(n)];
        for (int child : node.children) {
            if (child < 0 || child >= nodes)
                refuse(QStringLiteral("node %1 has child %2, which does not exist").arg(n).arg(child));
            // Catches a child listed by two parents and one listed twice by the same parent, since
            // its entry is already set in both cases. buildBones() relies on this to visit a node
            // once.
            if (m_parent[size_t(child)] != -1 || child == n)
                refuse(QStringLiteral("node %1 has more than one parent, or is its own").arg(child));
            m_parent[size_t(child)] = n;
        }
        // An empty list means the property is not given and passes; otherwise the length must
        // match and the numbers must be finite.
        const auto bad = [](const std::vector<double> &v, size_t size) {
            return (!v.empty() && v.size() != size) || std::any_of(v.begin(), v.end(), [](double d) { return !isFiniteNumber(d); });
        };
        // The weights are compared with their own length, so for them only the finite test counts.
        // How many there are is dealt with in buildMeshes().
        if (bad(node.translation, 3) || bad(node.rotation, 4) || bad(node.scale, 3) || bad(node.matrix, 16)
            || bad(node.weights, node.weights.size()))
            refuse(QStringLiteral("node %1 has a transform that is not a set of finite numbers").arg(n));
        // -1, meaning none, passes this test; later code checks for negative values before it uses
        // either index.
        if (node.mesh >= int(m.meshes.size()) || node.skin >= int(m.skins.size()))
            refuse(QStringLiteral("node %1 names a mesh or skin that does not exist").arg(n));
    }
    // With one parent each, a loop is a chain that never reaches a root.
    for (int n = 0; n < nodes; ++n) {
        // With nodes 0 and 1 as each other's child, the walk from 0 goes 0, 1, 0: the third step
        // exceeds the two nodes and is refused.
        int steps = 0;
        for (int at = n; at >= 0; at = m_parent[size_t(at)]) {
            if (++steps > nodes)
                refuse(QStringLiteral("the nodes form a cycle (node %1)").arg(n));
        }
    }
    // buildBones() walks up from each joint and buildMeshes() indexes m_bones by it, both without
    // a range test of their own.
    for (const tinygltf::Skin &skin : m.skins) {
        for (int joint : skin.joints) {
            if (joint < 0 || joint >= nodes)
                refuse(QStringLiteral("skin \"%1\" names joint %2, which does not exist")
                           .arg(QString::fromStdString(skin.name)).arg(joint));
        }
    }
}

void KxGltfImporter::Builder::buildBones(KxSkeleton *figure)
{
    m_figure = figure;
    const int nodes = int(m.nodes.size());
    // The nodes of the scene shown, in hierarchy order (parents first).
    std::vector<int> roots;
    // A file that names no default scene gets its first one. If that scene does not exist either,
    // all nodes without a parent serve as roots.
    const int sceneIndex = m.defaultScene >= 0 ? m.defaultScene : 0;
    if (size_t(sceneIndex) < m.scenes.size()) {
        for (int n : m.scenes[size_t(sceneIndex)].nodes) {
            if (n < 0 || n >= nodes)
                refuse(QStringLiteral("the scene names node %1, which does not exist").arg(n));
            // A listed node that has a parent is not a root and is reached through that parent, if
            // at all. Repeated entries are dropped, as each would otherwise yield a second bone
            // for the same node.
            if (m_parent[size_t(n)] == -1 && std::find(roots.begin(), roots.end(), n) == roots.end())
                roots.push_back(n);
        }
    } else {
        for (int n = 0; n < nodes; ++n) {
            if (m_parent[size_t(n)] == -1)
                roots.push_back(n);
        }
    }
    std::vector<int> order;
    // Pushed in reverse so that the first root is popped first; children are pushed the same way
    // below. The result is a depth-first order that keeps the file's order among siblings. An
    // explicit stack also copes with very deep chains.
    std::vector<int> stack(roots.rbegin(), roots.rend());
    m_inScene.assign(size_t(nodes), 0);
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        order.push_back(n);
        m_inScene[size_t(n)] = 1;
        const std::vector<int> &children = m.nodes[size_t(n)].children;
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }

    // Bones: every joint, every node with an unskinned mesh, and the nodes
    // above them; without skins the whole hierarchy.
    std::vector<char> wanted(size_t(nodes), m.skins.empty() ? 1 : 0);
    // Marks n and its ancestors. It can stop at the first marked node, because a marked node's
    // ancestors are already marked.
    const auto want = [&](int n) {
        for (int at = n; at >= 0 && !wanted[size_t(at)]; at = m_parent[size_t(at)])
            wanted[size_t(at)] = 1;
    };
    // Joints outside the scene shown are marked too, but get no bone, as bones are made from order
    // alone. Their entries in m_bones stay null.
    for (const tinygltf::Skin &skin : m.skins) {
        for (int joint : skin.joints)
            want(joint);
    }
    // An unskinned mesh needs a bone to hang on: buildMeshes() attaches it to the bone of its own
    // node.
    for (int n : order) {
        const tinygltf::Node &node = m.nodes[size_t(n)];
        if (node.mesh >= 0 && node.skin < 0)
            want(n);
    }

    m_bones.assign(size_t(nodes), nullptr);
    // Bone names are kept unique because attachMeshes() later finds bones by name. They depend
    // only on the file, so reading it again gives the same names.
    QSet<QString> names;
    for (int n : order) {
        if (!wanted[size_t(n)])
            continue;
        const tinygltf::Node &node = m.nodes[size_t(n)];
        QString name = QString::fromStdString(node.name).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("node %1").arg(n);
        // If nodes 3 and 7 are both called "arm", the one visited second gets its index: "arm" and
        // "arm 7".
        if (names.contains(name))
            name = QStringLiteral("%1 %2").arg(name).arg(n);
        // Covers a file where "arm 7" is itself taken: node 7 then tries "node 7 2", "node 7 3"
        // and so on until a name is free.
        for (int k = 2; names.contains(name); ++k)
            name = QStringLiteral("node %1 %2").arg(n).arg(k);
        names.insert(name);

        // Translation 0 and scale 1 stand for a node that does not give them.
        KxVec3 t(0.0f, 0.0f, 0.0f), s(1.0f, 1.0f, 1.0f);
        KxQuat r;
        // A full matrix takes precedence; the separate translation, rotation and scale are read
        // only without one.
        if (node.matrix.size() == 16) {
            // Column-major; taken apart as translation, rotation, scale.
            KxVec3 col[3];
            for (int c = 0; c < 3; ++c) {
                col[c] = KxVec3(float(node.matrix[size_t(c * 4)]), float(node.matrix[size_t(c * 4 + 1)]),
                                float(node.matrix[size_t(c * 4 + 2)]));
                // The length of a column is the scale along that axis; dividing by it leaves the
                // column of the rotation.
                s[c] = col[c].length();
                // A zero column has no direction to recover. Written negated so that NaN is
                // refused as well.
                if (!(s[c] > 0.0f))
                    refuse(QStringLiteral("node %1 has a matrix that cannot be taken apart").arg(n));
                col[c] *= 1.0f / s[c];
            }
            // A negative determinant means the matrix mirrors, which no rotation can express. The
            // mirroring is moved into the x scale: columns (-1,0,0), (0,1,0), (0,0,1) become scale
            // (-1,1,1) with an unrotated basis.
            if (col[0].cross(col[1]).dot(col[2]) < 0.0f) {
                s[0] = -s[0];
                col[0] = -col[0];
            }
            KxMatrix4 rm;
            for (int c = 0; c < 3; ++c) {
                for (int row = 0; row < 3; ++row)
                    rm.setValue(row, c, col[c][row]);
            }
            r.setValue(rm);
            // The fourth column of the column-major matrix holds the translation.
            t = KxVec3(float(node.matrix[12]), float(node.matrix[13]), float(node.matrix[14]));
        } else {
            if (node.translation.size() == 3)
                t = KxVec3(float(node.translation[0]), float(node.translation[1]), float(node.translation[2]));
            if (node.rotation.size() == 4) {
                r = KxQuat(node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]);
                // A quaternion close to zero has no direction, and normalising it would divide by
                // almost nothing. Other lengths are accepted and normalised.
                const double len = std::sqrt(r.x() * r.x() + r.y() * r.y() + r.z() * r.z() + r.w() * r.w());
                if (!(len > 1e-6))
                    refuse(QStringLiteral("node %1 has a rotation of zero length").arg(n));
                r.normalize();
            }
            if (node.scale.size() == 3)
                s = KxVec3(float(node.scale[0]), float(node.scale[1]), float(node.scale[2]));
        }
        auto *bone = new KxBone(name);
        bone->setOrigin(t * m_scale);
        bone->setRestRotation(r);
        bone->setRestScale(s);
        const int parent = m_parent[size_t(n)];
        // order puts parents first and a wanted node's parent is wanted too, so the parent's bone
        // already exists here. Creating bones in another order would lose this link.
        bone->setParentBone(parent >= 0 ? m_bones[size_t(parent)] : nullptr);
        figure->addBone(bone);
        m_bones[size_t(n)] = bone;
    }
}

// Makes one KxMesh per triangle primitive of each mesh node in the scene. A mesh used by several
// nodes is read once for each of them, as skin, bone and default weights belong to the node.
void KxGltfImporter::Builder::buildMeshes(KxSkeleton *figure)
{
    KxObject *object = figure->getObject();
    if (!object) {
        object = new KxObject(figure->getName());
        figure->setObject(object);
    }
    // Figures read for a scene file's meshes already have their morphs.
    const auto morphFor = [&](const QString &name, float weight) {
        // Primitives and meshes whose targets have the same name share one morph, so a single
        // value drives them all. The starting weight is the one given when the morph was first
        // made.
        if (auto *existing = qobject_cast<KxMorph *>(object->findModifier(name)))
            return existing;
        auto *morph = new KxMorph(name);
        morph->getValueChannel()->setStaticValue(weight);
        object->addModifier(morph);
        return morph;
    };

    m_nodeMorphs.assign(m.nodes.size(), {});
    for (size_t n = 0; n < m.nodes.size(); ++n) {
        const tinygltf::Node &node = m.nodes[n];
        if (node.mesh < 0 || !m_inScene[n])
            continue;
        const bool skinned = node.skin >= 0;
        const tinygltf::Mesh &gm = m.meshes[size_t(node.mesh)];
        const QString meshName = gm.name.empty() ? QStringLiteral("mesh %1").arg(node.mesh)
                                                 : QString::fromStdString(gm.name);
        // The names come from the mesh's extras, a common convention among exporters. Entries that
        // are not strings stay as empty names, so that position i still belongs to target i.
        QStringList targetNames;
        if (gm.extras.Has("targetNames") && gm.extras.Get("targetNames").IsArray()) {
            const tinygltf::Value &list = gm.extras.Get("targetNames");
            for (size_t i = 0; i < list.ArrayLen(); ++i)
                targetNames.append(list.Get(int(i)).IsString() ? QString::fromStdString(list.Get(int(i)).Get<std::string>())
                                                               : QString());
        }
        // Weights on the node override those of its mesh.
        const std::vector<double> &defaults = node.weights.empty() ? gm.weights : node.weights;

        // Both lists run parallel to the skin's joint list, which is what the JOINTS attributes
        // index into.
        QVector<QPointer<KxNode>> joints;
        QVector<KxMatrix4> inverseBind;
        if (skinned) {
            const tinygltf::Skin &skin = m.skins[size_t(node.skin)];
            for (int j : skin.joints)
                joints.append(m_bones[size_t(j)]);
            if (skin.inverseBindMatrices >= 0) {
                const std::vector<float> ibm = floats(skin.inverseBindMatrices, 16, "the inverse bind matrices");
                // Surplus matrices are tolerated and ignored; too few would leave joints without
                // one.
                if (ibm.size() < size_t(joints.size()) * 16)
                    refuse(QStringLiteral("skin \"%1\" has fewer inverse bind matrices than joints")
                               .arg(QString::fromStdString(skin.name)));
                for (int j = 0; j < joints.size(); ++j) {
                    KxMatrix4 mat;
                    // Stored column by column, 16 floats per joint: for joint 1, row 2, column 3
                    // the index is 16 + 3 * 4 + 2 = 30.
                    for (int c = 0; c < 4; ++c) {
                        for (int row = 0; row < 4; ++row)
                            mat.setValue(row, c, ibm[size_t(j) * 16 + size_t(c * 4 + row)]);
                    }
                    // Vertices and bone origins are scaled, so the bind translation must be too,
                    // while its rotation part stays valid. At scale 100, an offset of -0.5 becomes
                    // -50.
                    mat.setTranslation(mat.translation() * m_scale);
                    inverseBind.append(mat);
                }
            } else {
                // Without matrices in the file, each joint gets a default one, keeping the list as
                // long as joints.
                inverseBind.fill(KxMatrix4(), joints.size());
            }
        }

        for (const tinygltf::Primitive &p : gm.primitives) {
            // Mode -1 is tinygltf's value for not given and counts as triangles. Strips and fans
            // are passed over as well.
            if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES)
                continue;  // points and lines are not drawn as surfaces
            const auto position = p.attributes.find("POSITION");
            if (position == p.attributes.end())
                refuse(QStringLiteral("mesh \"%1\" has a primitive without positions").arg(meshName));
            // Held by a unique_ptr because the checks below may throw; the mesh is handed over
            // only when complete.
            auto mesh = std::make_unique<KxMesh>();
            mesh->name = meshName;
            const std::vector<float> pos = floats(position->second, 3, "POSITION");
            const size_t count = pos.size() / 3;
            // Keeps the int casts of the count valid, with room for four values per vertex.
            if (count > size_t(std::numeric_limits<int>::max() / 4))
                refuse(QStringLiteral("mesh \"%1\" has too many vertices").arg(meshName));
            mesh->positions.resize(int(count));
            for (size_t v = 0; v < count; ++v)
                mesh->positions[int(v)] = KxVec3(pos[v * 3], pos[v * 3 + 1], pos[v * 3 + 2]) * m_scale;
            // Reads an optional attribute. A missing one gives an empty list, which leaves that
            // part of the mesh unset; one of the wrong length is refused, as the loops below index
            // it by vertex.
            const auto attribute = [&](const char *key, int components) -> std::vector<float> {
                const auto it = p.attributes.find(key);
                if (it == p.attributes.end())
                    return {};
                std::vector<float> values = floats(it->second, components, key);
                if (values.size() != count * size_t(components))
                    refuse(QStringLiteral("mesh \"%1\": %2 has not one element per vertex")
                               .arg(meshName, QLatin1String(key)));
                return values;
            };
            const std::vector<float> normals = attribute("NORMAL", 3);
            if (!normals.empty()) {
                mesh->normals.resize(int(count));
                for (size_t v = 0; v < count; ++v)
                    mesh->normals[int(v)] = KxVec3(normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]);
            }
            const std::vector<float> uv = attribute("TEXCOORD_0", 2);
            if (!uv.empty()) {
                mesh->texCoords.resize(int(count));
                for (size_t v = 0; v < count; ++v)
                    mesh->texCoords[int(v)] = QVector2D(uv[v * 2], uv[v * 2 + 1]);
            }
            if (p.indices >= 0) {
                const std::vector<quint32> idx = integers(p.indices, 1, "the indices");
                if (idx.size() % 3 != 0)
                    refuse(QStringLiteral("mesh \"%1\" has %2 indices, not whole triangles").arg(meshName).arg(idx.size()));
                // Checked once here, so that users of the mesh can follow its indices into the
                // vertex lists.
                if (std::any_of(idx.begin(), idx.end(), [&](quint32 i) { return i >= count; }))
                    refuse(QStringLiteral("mesh \"%1\" has an index out of range").arg(meshName));
                mesh->indices = QVector<quint32>(idx.begin(), idx.end());
            } else {
                // Without indices, each three vertices in a row form a triangle: 0 1 2, then 3 4
                // 5.
                if (count % 3 != 0)
                    refuse(QStringLiteral("mesh \"%1\" has %2 vertices, not whole triangles").arg(meshName).arg(count));
                mesh->indices.resize(int(count));
                for (size_t v = 0; v < count; ++v)
                    mesh->indices[int(v)] = quint32(v);
            }

            if (skinned) {
                // Every set's influences, folded to the four strongest.
                std::vector<std::vector<std::pair<float, quint32>>> influence(count);
                // Sets are numbered from 0 without gaps; the first number lacking either its
                // joints or its weights ends the search.
                for (int set = 0;; ++set) {
                    const auto ji = p.attributes.find("JOINTS_" + std::to_string(set));
                    const auto wi = p.attributes.find("WEIGHTS_" + std::to_string(set));
                    if (ji == p.attributes.end() || wi == p.attributes.end())
                        break;
                    const std::vector<quint32> js = integers(ji->second, 4, "JOINTS");
                    const std::vector<float> ws = floats(wi->second, 4, "WEIGHTS");
                    if (js.size() != count * 4 || ws.size() != count * 4)
                        refuse(QStringLiteral("mesh \"%1\": a joint set has not one element per vertex").arg(meshName));
                    for (size_t k = 0; k < js.size(); ++k) {
                        // Skipped before the joint is checked, so unused slots may hold any index.
                        if (ws[k] <= 0.0f)
                            continue;
                        if (js[k] >= quint32(joints.size()))
                            refuse(QStringLiteral("mesh \"%1\" names joint %2 of a skin with %3")
                                       .arg(meshName).arg(js[k]).arg(joints.size()));
                        // Four entries belong to a vertex, so entry 9 is the second influence of
                        // vertex 2.
                        influence[k / 4].push_back({ws[k], js[k]});
                    }
                }
                mesh->joints = joints;
                mesh->inverseBindMatrices = inverseBind;
                mesh->jointIndices.resize(int(count));
                mesh->jointWeights.resize(int(count));
                for (size_t v = 0; v < count; ++v) {
                    auto &list = influence[v];
                    // Strongest first, so that cutting the list at four drops the weakest.
                    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
                    if (list.size() > 4)
                        list.resize(4);
                    // The kept weights are divided by their sum so that they add up to one again.
                    // From 0.4, 0.2, 0.1, 0.1 and 0.05 the last is dropped, the sum is 0.8, and
                    // the result is 0.5, 0.25, 0.125, 0.125.
                    float sum = 0.0f;
                    for (const auto &e : list)
                        sum += e.first;
                    std::array<quint16, 4> ji{{0, 0, 0, 0}};
                    std::array<float, 4> jw{{0.0f, 0.0f, 0.0f, 0.0f}};
                    if (sum > 0.0f) {
                        for (size_t k = 0; k < list.size(); ++k) {
                            ji[k] = quint16(list[k].second);
                            jw[k] = list[k].first / sum;
                        }
                    } else {
                        jw[0] = 1.0f;  // an unweighted vertex follows the first joint
                    }
                    mesh->jointIndices[int(v)] = ji;
                    mesh->jointWeights[int(v)] = jw;
                }
            } else {
                // Not null: buildBones() makes a bone for each node in the scene that has an
                // unskinned mesh.
                mesh->attachNode = m_bones[n];
            }

            for (size_t k = 0; k < p.targets.size(); ++k) {
                KxMeshMorphTarget target;
                // The name decides which morph drives the target. Unnamed targets are numbered per
                // mesh, so primitives of the same mesh still agree on it.
                target.name = int(k) < targetNames.size() && !targetNames.at(int(k)).isEmpty()
                                  ? targetNames.at(int(k))
                                  : QStringLiteral("%1 %2").arg(meshName).arg(k);
                // A target may lack positions or normals; the offsets then stay empty.
                const auto grab = [&](const char *key, QVector<KxVec3> *out, float scale) {
                    const auto it = p.targets[k].find(key);
                    if (it == p.targets[k].end())
                        return;
                    const std::vector<float> d = floats(it->second, 3, "a morph target");
                    if (d.size() != count * 3)
                        refuse(QStringLiteral("mesh \"%1\": morph target \"%2\" has not one offset per vertex")
                                   .arg(meshName, target.name));
                    out->resize(int(count));
                    for (size_t v = 0; v < count; ++v)
                        (*out)[int(v)] = KxVec3(d[v * 3], d[v * 3 + 1], d[v * 3 + 2]) * scale;
                };
                // Position offsets are lengths and take the scale; normal offsets do not.
                grab("POSITION", &target.positionOffsets, m_scale);
                grab("NORMAL", &target.normalOffsets, 1.0f);
                // A target without a default weight starts at 0; others are limited to the range 0
                // to 1.
                const float weight = k < defaults.size() ? float(qBound(0.0, defaults[k], 1.0)) : 0.0f;
                target.morph = morphFor(target.name, weight);
                // Records each target once per node, although its primitives repeat them. With two
                // targets the first primitive appends at sizes 0 and 1; the second finds size 2
                // and adds nothing. Entry k thus matches weight k of an animation channel.
                if (m_nodeMorphs[n].size() == int(k))
                    m_nodeMorphs[n].append(target.morph.data());
                mesh->morphTargets.append(target);
            }

            if (p.material >= 0 && size_t(p.material) < m.materials.size()) {
                const tinygltf::PbrMetallicRoughness &pbr = m.materials[size_t(p.material)].pbrMetallicRoughness;
                if (pbr.baseColorFactor.size() == 4) {
                    // Clamped because QColor takes components from 0 to 1 only.
                    QColor c;
                    c.setRgbF(qBound(0.0, pbr.baseColorFactor[0], 1.0), qBound(0.0, pbr.baseColorFactor[1], 1.0),
                              qBound(0.0, pbr.baseColorFactor[2], 1.0), qBound(0.0, pbr.baseColorFactor[3], 1.0));
                    mesh->baseColor = c;
                }
                const int texture = pbr.baseColorTexture.index;
                if (texture >= 0 && size_t(texture) < m.textures.size()) {
                    const int source = m.textures[size_t(texture)].source;
                    if (source >= 0 && size_t(source) < m.images.size()) {
                        const tinygltf::Image &img = m.images[size_t(source)];
                        // Accepts exactly the layout loadImage() writes, so an image it could not
                        // decode is left out here. The QImage merely wraps the model's pixels, and
                        // copy() gives the mesh its own, since the model is gone once read()
                        // returns.
                        if (img.component == 4 && img.bits == 8 && img.width > 0 && img.height > 0
                            && img.image.size() == size_t(img.width) * size_t(img.height) * 4)
                            mesh->baseColorTexture = QImage(img.image.data(), img.width, img.height, img.width * 4,
                                                            QImage::Format_RGBA8888).copy();
                    }
                }
            }
            object->addMesh(mesh.release());
        }
    }
}

void KxGltfImporter::Builder::sample(const tinygltf::AnimationSampler &sampler, int components, double t,
                                     const std::vector<float> &in, const std::vector<float> &out, float *result,
                                     bool rotation) const
{
    // Cubic splines store three elements per key: incoming tangent, value, outgoing tangent. The
    // other modes store the value alone.
    const bool cubic = sampler.interpolation == "CUBICSPLINE";
    const size_t keys = in.size();
    // Element k's value (for cubic splines the middle of its three).
    const auto value = [&](size_t k, int c) { return out[(cubic ? k * 3 + 1 : k) * size_t(components) + size_t(c)]; };
    size_t k = 0;
    // Times before the first key hold its value, and times after the last hold the last. Past both
    // tests there are at least two keys, so keys - 2 below cannot wrap round.
    if (t <= in.front() || keys == 1) {
        for (int c = 0; c < components; ++c)
            result[c] = value(0, c);
        return;
    }
    if (t >= in.back()) {
        for (int c = 0; c < components; ++c)
            result[c] = value(keys - 1, c);
        return;
    }
    // The times are floats: t between the ends as a double may round onto
    // either end, so the key pair is kept inside the list.
    const size_t after = size_t(std::upper_bound(in.begin(), in.end(), float(t)) - in.begin());
    // With keys at 0, 1 and 2, t = 1.5 finds the key after it at index 2, so k = 1. If t rounds up
    // to 2 as a float, the search runs off the end and the limit still gives k = 1.
    k = std::min(after == 0 ? 0 : after - 1, keys - 2);
    const double dt = double(in[k + 1]) - double(in[k]);
    const double u = dt > 0.0 ? (t - double(in[k])) / dt : 0.0;
    // Holds the earlier key's value until the next key is reached.
    if (sampler.interpolation == "STEP") {
        for (int c = 0; c < components; ++c)
            result[c] = value(k, c);
        return;
    }
    if (cubic) {
        // Hermite basis. Halfway, at u = 0.5, the two values weigh 0.5 each and the tangents 0.125
        // and -0.125.
        const double u2 = u * u, u3 = u2 * u;
        const double h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
        for (int c = 0; c < components; ++c) {
            const double p0 = value(k, c), p1 = value(k + 1, c);
            // The outgoing tangent of key k and the incoming one of key k + 1. They are slopes per
            // second, so they are multiplied by the seconds between the keys.
            const double m0 = out[(k * 3 + 2) * size_t(components) + size_t(c)] * dt;
            const double m1 = out[((k + 1) * 3) * size_t(components) + size_t(c)] * dt;
            result[c] = float(h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1);
        }
        // Blending the four components one by one does not keep unit length, so the result is
        // normalised.
        if (rotation) {
            KxQuat q(result[0], result[1], result[2], result[3]);
            q.normalize();
            for (int c = 0; c < 4; ++c)
                result[c] = float(q[c]);
        }
        return;
    }
    if (rotation) {
        const KxQuat q = slerp(KxQuat(value(k, 0), value(k, 1), value(k, 2), value(k, 3)),
                               KxQuat(value(k + 1, 0), value(k + 1, 1), value(k + 1, 2), value(k + 1, 3)), u);
        for (int c = 0; c < 4; ++c)
            result[c] = float(q[c]);
        return;
    }
    for (int c = 0; c < components; ++c)
        result[c] = float(double(value(k, c)) * (1.0 - u) + double(value(k + 1, c)) * u);
}

int KxGltfImporter::Builder::buildClip(int index, KxTime step)
{
    // Works in two passes: the first reads and checks the channels and finds the time span, the
    // second samples them at each frame. The span must be known first so that all channels get the
    // same number of frames.
    const tinygltf::Animation &anim = m.animations[size_t(index)];
    const QString clip = QString::fromStdString(anim.name);
    struct Channel
    {
        const tinygltf::AnimationChannel *channel;
        const tinygltf::AnimationSampler *sampler;
        std::vector<float> in, out;
        int components;
    };
    std::vector<Channel> channels;
    // Start values that any key time replaces through min and max.
    double start = std::numeric_limits<double>::max(), end = -std::numeric_limits<double>::max();
    for (const tinygltf::AnimationChannel &c : anim.channels) {
        if (c.sampler < 0 || size_t(c.sampler) >= anim.samplers.size())
            refuse(QStringLiteral("clip \"%1\" names sampler %2, which does not exist").arg(clip).arg(c.sampler));
        if (c.target_node < 0 || size_t(c.target_node) >= m.nodes.size())
            refuse(QStringLiteral("clip \"%1\" names node %2, which does not exist").arg(clip).arg(c.target_node));
        // Weights are let through because they drive morphs, not a bone: the node of a skinned
        // mesh need not be a bone itself.
        if (!m_bones[size_t(c.target_node)] && c.target_path != "weights")
            continue;  // a node that is not part of the figure
        const tinygltf::AnimationSampler &s = anim.samplers[size_t(c.sampler)];
        if (s.interpolation != "LINEAR" && s.interpolation != "STEP" && s.interpolation != "CUBICSPLINE")
            refuse(QStringLiteral("clip \"%1\" has an unknown interpolation").arg(clip));
        Channel ch{&c, &s, {}, {}, 0};
        int targets = 0;
        if (c.target_path == "translation" || c.target_path == "scale")
            ch.components = 3;
        else if (c.target_path == "rotation")
            ch.components = 4;
        else if (c.target_path == "weights") {
            // The first primitive tells how many weights each key has.
            const int mesh = m.nodes[size_t(c.target_node)].mesh;
            targets = mesh >= 0 && !m.meshes[size_t(mesh)].primitives.empty()
                          ? int(m.meshes[size_t(mesh)].primitives.front().targets.size())
                          : 0;
            if (targets == 0)
                continue;
            ch.components = targets;
        } else {
            continue;
        }
        ch.in = floats(s.input, 1, "a clip's key times");
        if (ch.in.empty())
            refuse(QStringLiteral("clip \"%1\" has a channel without keys").arg(clip));
        // sample() searches the times by bisection and divides by their distance, so equal or
        // falling times cannot be used.
        for (size_t k = 1; k < ch.in.size(); ++k) {
            if (!(ch.in[k] > ch.in[k - 1]))
                refuse(QStringLiteral("clip \"%1\" has key times that do not increase").arg(clip));
        }
        // Weights are read as scalars, then grouped per key.
        const std::vector<float> raw = c.target_path == "weights" ? floats(s.output, 1, "a clip's values")
                                                                  : floats(s.output, ch.components, "a clip's values");
        // Five rotation keys need 5 * 4 = 20 values, or 60 as a cubic spline. This check is what
        // lets sample() index the values without testing.
        const size_t wanted = ch.in.size() * size_t(ch.components) * (s.interpolation == "CUBICSPLINE" ? 3 : 1);
        if (raw.size() != wanted)
            refuse(QStringLiteral("clip \"%1\" has %2 values where %3 are needed").arg(clip).arg(raw.size()).arg(wanted));
        ch.out = raw;
        start = std::min(start, double(ch.in.front()));
        end = std::max(end, double(ch.in.back()));
        channels.push_back(std::move(ch));
    }
    // 0 tells the caller there is nothing to play.
    if (channels.empty())
        return 0;
    // A clip whose first key comes after 0 keeps its lead-in; one with negative times starts at
    // the earliest of them.
    start = std::min(start, 0.0);
    const double seconds = double(step) / KxTicksPerSecond;
    // The small allowance stops rounding from adding a frame: 60.0000001 steps count as 60.
    // Rounding up otherwise makes sure the last key is covered.
    const double frames = std::ceil((end - start) / seconds - 1e-6);
    if (!(frames >= 0.0) || frames + 1 > double(kMaxFrames))
        refuse(QStringLiteral("clip \"%1\" is too long").arg(clip));
    // One more than the number of steps, as both ends get a frame: 2 seconds at 30 frames a second
    // give 61.
    const int count = int(frames) + 1;

    std::vector<float> value(16);
    for (const Channel &ch : channels) {
        const tinygltf::AnimationChannel &c = *ch.channel;
        KxBone *bone = m_bones[size_t(c.target_node)];
        if (c.target_path == "weights") {
            const QVector<KxMorph *> &morphs = m_nodeMorphs[size_t(c.target_node)];
            value.resize(size_t(ch.components));
            for (int f = 0; f < count; ++f) {
                // Sampled at the clip's own time but stored from tick 0 on, so a clip with
                // negative times is shifted to begin at 0. The same holds for the loops below.
                sample(*ch.sampler, ch.components, start + f * seconds, ch.in, ch.out, value.data(), false);
                for (int k = 0; k < morphs.size(); ++k) {
                    if (morphs[k] && morphs[k]->getValueChannel())
                        morphs[k]->getValueChannel()->setValue(qBound(0.0f, value[size_t(k)], 1.0f), KxTime(f) * step);
                }
            }
            continue;
        }
        value.resize(4);
        if (c.target_path == "translation") {
            // glTF keys replace the node's translation, while the bone's controls are offsets from
            // its origin. At scale 100 with an origin of 90, a key of 0.95 is stored as 5.
            const KxVec3 origin = bone->getOrigin();
            for (int f = 0; f < count; ++f) {
                sample(*ch.sampler, 3, start + f * seconds, ch.in, ch.out, value.data(), false);
                for (int a = 0; a < 3; ++a)
                    bone->getTransformControl(a)->setValue(value[size_t(a)] * m_scale - origin[a], KxTime(f) * step);
            }
        } else if (c.target_path == "scale") {
            // Stored as a factor of the rest scale: rest 2 and key 3 give 1.5. A rest scale of
            // zero cannot be divided by, so 1 is stored.
            const KxVec3 rest = bone->getRestScale();
            for (int f = 0; f < count; ++f) {
                sample(*ch.sampler, 3, start + f * seconds, ch.in, ch.out, value.data(), false);
                for (int a = 0; a < 3; ++a)
                    bone->getTransformControl(6 + a)->setValue(rest[a] != 0.0f ? value[size_t(a)] / rest[a] : 1.0f,
                                                               KxTime(f) * step);
            }
        } else {
            // Controls hold the rotation relative to the rest pose, so the rest rotation is taken
            // off from the left. The conjugate serves as inverse because buildBones() normalised
            // the rotation.
            const KxQuat restInverse = conjugate(bone->getRestRotation());
            KxVec3 previous;
            for (int f = 0; f < count; ++f) {
                sample(*ch.sampler, 4, start + f * seconds, ch.in, ch.out, value.data(), true);
                KxQuat q(value[0], value[1], value[2], value[3]);
                const double len = std::sqrt(q.x() * q.x() + q.y() * q.y() + q.z() * q.z() + q.w() * q.w());
                // A zero quaternion in the file reaches this point through sample(), so the length
                // is checked before normalising.
                if (!(len > 1e-6))
                    refuse(QStringLiteral("clip \"%1\" has a rotation of zero length").arg(clip));
                q.normalize();
                const KxVec3 angles = nearestAngles(restInverse * q, bone->getRotationOrder(), f > 0 ? &previous : nullptr);
                for (int a = 0; a < 3; ++a)
                    bone->getTransformControl(3 + a)->setValue(angles[a], KxTime(f) * step);
                // Each frame is matched to the one before it, so frames have to be baked in rising
                // order.
                previous = angles;
            }
        }
    }
    return count;
}

KxGltfImporter::KxGltfImporter() = default;
KxGltfImporter::~KxGltfImporter() = default;

// Passes ownership to the caller. A second call returns null until another file has been read.
KxSkeleton *KxGltfImporter::takeFigure()
{
    return m_figure.release();
}

// Goes by the suffix alone, in any case; read() looks at the content to tell the binary from the
// text form.
bool KxGltfImporter::isGltfFile(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.compare(QLatin1String("glb"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("gltf"), Qt::CaseInsensitive) == 0;
}

bool KxGltfImporter::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: cannot be read: %2").arg(fileName, file.errorString());
        return false;
    }
    if (file.size() > kMaxFileSize) {
        m_error = QStringLiteral("%1: the file is too large").arg(fileName);
        return false;
    }
    return read(file.readAll(), fileName);
}

// The data need not come from disk, but fileName still matters: its folder is where external
// buffers and images are looked up, and its base name becomes the figure's name.
bool KxGltfImporter::read(const QByteArray &data, const QString &fileName)
{
    // Clears the results of an earlier read, so that a failure below leaves no old figure or clips
    // behind.
    m_figure.reset();
    m_clips.clear();
    m_frameCount = 0;
    m_error.clear();
    // Written negated so that NaN is refused along with zero and negative scales.
    if (!(m_scale > 0.0) || !std::isfinite(m_scale)) {
        m_error = QStringLiteral("%1: the scale must be a positive number").arg(fileName);
        return false;
    }
    // buildClip() divides by the step to count frames.
    if (m_timeStep <= 0) {
        m_error = QStringLiteral("%1: the time step must be positive").arg(fileName);
        return false;
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(loadImage, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    const std::string baseDir = QFileInfo(fileName).absolutePath().toStdString();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    // Binary glTF starts with these four bytes; anything else is parsed as JSON text, whatever the
    // suffix says.
    const bool binary = data.startsWith("glTF");
    bool ok = false;
    try {
        ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes, unsigned(data.size()), baseDir)
                    : loader.LoadASCIIFromString(&model, &err, &warn, data.constData(), unsigned(data.size()), baseDir);
    } catch (const std::exception &e) {
        err = e.what();
        ok = false;
    }
    if (!ok) {
        QString why = QString::fromStdString(err).trimmed();
        // tinygltf puts separate errors on separate lines. They are joined and cut to 500
        // characters so that the message stays short.
        why.replace(QLatin1Char('\n'), QLatin1String("; "));
        m_error = QStringLiteral("%1: not a readable glTF file: %2")
                      .arg(fileName, why.isEmpty() ? QStringLiteral("unknown reason") : why.left(500));
        return false;
    }

    // Loading is not an edit: the keys make no undo steps.
    const bool undoWasEnabled = kxUndoStack->isEnabled();
    kxUndoStack->setEnabled(false);
    // Restores the earlier state on each way out, including the failure returns, and does not
    // enable an undo stack that was off before.
    const auto restoreUndo = qScopeGuard([undoWasEnabled] { kxUndoStack->setEnabled(undoWasEnabled); });

    // One entry per animation in the file's order, unnamed ones included, so that a position in
    // m_clips is also the animation's index for buildClip().
    for (size_t a = 0; a < model.animations.size(); ++a) {
        const QString name = QString::fromStdString(model.animations[a].name);
        m_clips.append(name.isEmpty() ? QStringLiteral("clip %1").arg(a) : name);
    }
    const QString figureName = QFileInfo(fileName).completeBaseName();
    // Owned here until all steps have succeeded; the failure returns below free it with whatever
    // was built so far.
    auto figure = std::make_unique<KxSkeleton>(figureName.isEmpty() ? QStringLiteral("figure") : figureName);
    try {
        Builder builder(model, m_scale);
        builder.checkStructure();
        builder.buildBones(figure.get());
        builder.buildMeshes(figure.get());
        if (m_readClip) {
            // Without a choice the first clip is taken. A chosen but empty name means no clip, and
            // an unknown name is an error. Where clips share a name, the first one wins.
            int clip = m_clips.isEmpty() ? -1 : 0;
            if (m_clipChosen) {
                clip = m_clipName.isEmpty() ? -1 : int(m_clips.indexOf(m_clipName));
                if (!m_clipName.isEmpty() && clip < 0)
                    refuse(QStringLiteral("has no clip named \"%1\"").arg(m_clipName));
            }
            if (clip >= 0)
                m_frameCount = builder.buildClip(clip, m_timeStep);
        }
    } catch (const Failure &f) {
        m_error = QStringLiteral("%1: %2").arg(fileName, f.why);
        m_clips.clear();
        return false;
    } catch (const std::bad_alloc &) {
        // Sizes taken from the file can still exceed the memory at hand; this reports it as a
        // failed read instead of letting the exception escape.
        m_error = QStringLiteral("%1: the file is too large to read").arg(fileName);
        m_clips.clear();
        return false;
    }
    if (figure->getNumBones() == 0) {
        m_error = QStringLiteral("%1: the file has no nodes to make a figure of").arg(fileName);
        m_clips.clear();
        return false;
    }
    // The absolute path and the scale are what attachMeshes() needs to read the same meshes again.
    figure->setMeshFile(QFileInfo(fileName).absoluteFilePath(), m_scale);
    m_figure = std::move(figure);
    return true;
}

QStringList KxGltfImporter::listClips(const QString &fileName, QString *error)
{
    KxGltfImporter importer;
    // Saves baking keys nobody asked for. The file is otherwise read in full, so one that could
    // not be imported fails here too.
    importer.setReadClip(false);
    if (!importer.load(fileName)) {
        if (error)
            *error = importer.errorString();
        return {};
    }
    // An empty list can also mean a readable file without clips; the cleared error text tells the
    // two apart.
    if (error)
        error->clear();
    return importer.clipNames();
}

KxSkeleton *KxGltfImporter::importFigure(const QString &fileName, double scale, const QString &clipName, QString *error)
{
    // Looked up before the import, since the scene's time ranges are set only for the first
    // figure. Later imports leave the ranges the user already works with.
    bool sceneHasFigure = false;
    for (KxNode *node : kxScene->getNodes())
        sceneHasFigure = sceneHasFigure || qobject_cast<KxSkeleton *>(node);

    KxGltfImporter importer;
    importer.setScale(scale);
    importer.setTimeStep(kxScene->getTimeStep());
    // A null name is not passed on, which differs from an empty one: read() takes a chosen empty
    // name to mean no clip.
    if (!clipName.isNull())
        importer.setClipName(clipName);
    if (!importer.load(fileName)) {
        if (error)
            *error = importer.errorString();
        return nullptr;
    }
    if (!sceneHasFigure && importer.getFrameCount() > 0) {
        // The last frame lies at count - 1 steps: 61 frames end at 60 steps. The product is formed
        // in 64 bits so that long clips do not overflow.
        const KxTimeRange range(0, KxTime((importer.getFrameCount() - 1) * qint64(kxScene->getTimeStep())));
        kxScene->setPlayRange(range);
        kxScene->setAnimRange(range);
    }
    if (error)
        error->clear();
    // The caller becomes the owner; the figure has not been added to the scene here.
    return importer.takeFigure();
}

// Reads the file into a temporary figure and copies its meshes to the given one, matching bones
// and morphs by name. If the file cannot be read, the figure is left unchanged.
bool KxGltfImporter::attachMeshes(KxSkeleton *figure, const QString &fileName, double scale, QString *error)
{
    KxGltfImporter importer;
    importer.setScale(scale);
    importer.setReadClip(false);
    if (!importer.load(fileName)) {
        if (error)
            *error = importer.errorString();
        return false;
    }
    // Deleted on return, so no pointer into it may remain in the copied meshes. The map below
    // translates them to the target's bones.
    std::unique_ptr<KxSkeleton> source(importer.takeFigure());
    QHash<const KxNode *, KxNode *> map;
    for (KxBone *bone : source->getAllBones()) {
        KxBone *target = figure->findBone(bone->getName());
        if (!target)
            continue;
        // The meshes belong to the file's rest pose, so a matched bone takes over its rest
        // rotation and scale. The origin is not touched.
        target->setRestRotation(bone->getRestRotation());
        target->setRestScale(bone->getRestScale());
        map.insert(bone, target);
    }
    KxObject *object = figure->getObject();
    if (!object) {
        object = new KxObject(figure->getName());
        figure->setObject(object);
    }
    // The old meshes go only once the new ones have been read successfully.
    object->deleteMeshes();
    KxObject *from = source->getObject();
    for (int i = 0; from && i < from->getNumMeshes(); ++i) {
        // Copied because the original stays with the temporary figure and is deleted with it.
        auto *mesh = new KxMesh(*from->getMesh(i));
        for (QPointer<KxNode> &joint : mesh->joints)
            joint = map.value(joint.data());
        // A bone without a namesake in the figure maps to null, here and for the joints above, and
        // so does a mesh that had no attach node.
        mesh->attachNode = map.value(mesh->attachNode.data());
        for (KxMeshMorphTarget &target : mesh->morphTargets) {
            // A morph already on the object is reused, so its values and keys are kept; only
            // missing ones are created.
            auto *morph = qobject_cast<KxMorph *>(object->findModifier(target.name));
            if (!morph) {
                morph = new KxMorph(target.name);
                object->addModifier(morph);
            }
            target.morph = morph;
        }
        object->addMesh(mesh);
    }
    figure->setMeshFile(QFileInfo(fileName).absoluteFilePath(), scale);
    if (error)
        error->clear();
    return true;
}
