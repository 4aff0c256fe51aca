/*
 * Turns a figure's bones, meshes, morphs and motion into one glTF 2.0 model and stores it as
 * binary or JSON. exportSelection finds the figure, save picks the form from the file suffix and
 * puts the bytes on disk, and write builds the model in memory. Bone nodes come first, because
 * meshes, skins and animation channels refer to nodes by the index noted then; meshes and
 * materials follow, and last a clip sampled at each time step. Geometry, images and clip data go
 * through one BufferWriter into buffer 0. The play range and time step are taken from the scene
 * when the exporter is made.
 */
#include "kxgltfexporter.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmesh.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <tiny_gltf.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

const double kDegToRad = 0.017453292519943295;

// Collects the binary data and makes accessors onto it.
class BufferWriter
{
public:
    // The model is borrowed and must outlive the writer. Buffer 0 has to exist before the first
    // view() call.
    explicit BufferWriter(tinygltf::Model *model) : m(model)
    {
        m->buffers.resize(1);
    }

    // Copies the bytes to the end of buffer 0 and returns the index of the new view, so the caller
    // may reuse its array at once. A target of 0 stands for data that is neither vertices nor
    // indices.
    int view(const void *data, size_t bytes, int target)
    {
        std::vector<unsigned char> &out = m->buffers[0].data;
        // The padding goes in before the offset is taken, so that floats and 32-bit indices are
        // aligned as the format demands. With 10 bytes in the buffer, two zeros are added and the
        // view starts at 12.
        while (out.size() % 4)
            out.push_back(0);
        tinygltf::BufferView v;
        v.buffer = 0;
        v.byteOffset = out.size();
        v.byteLength = bytes;
        v.target = target;
        const auto *p = static_cast<const unsigned char *>(data);
        out.insert(out.end(), p, p + bytes);
        m->bufferViews.push_back(v);
        return int(m->bufferViews.size() - 1);
    }

    // Floats, components per element; bounds are written when asked (the
    // format wants them on positions and clip times).
    int floats(const std::vector<float> &values, int type, int components, bool bounds, int target)
    {
        tinygltf::Accessor a;
        a.bufferView = view(values.data(), values.size() * sizeof(float), target);
        a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        a.type = type;
        // Elements, not floats: 12 floats with 3 components make 4 elements.
        a.count = values.size() / size_t(components);
        if (bounds && a.count > 0) {
            // Starting from the opposite extremes lets the first element replace both bounds. The
            // remainder below picks the component: value 4 of a VEC3 array is 4 % 3 = 1, the y of
            // the second element.
            a.minValues.assign(size_t(components), std::numeric_limits<double>::max());
            a.maxValues.assign(size_t(components), -std::numeric_limits<double>::max());
            for (size_t i = 0; i < values.size(); ++i) {
                const size_t c = i % size_t(components);
                a.minValues[c] = std::min(a.minValues[c], double(values[i]));
                a.maxValues[c] = std::max(a.maxValues[c], double(values[i]));
            }
        }
        m->accessors.push_back(a);
        return int(m->accessors.size() - 1);
    }

    // componentType has to describe T, since the byte length comes from sizeof(T) and nothing here
    // compares the two.
    template<typename T>
    int integers(const std::vector<T> &values, int componentType, int type, int components, int target)
    {
        tinygltf::Accessor a;
        a.bufferView = view(values.data(), values.size() * sizeof(T), target);
        a.componentType = componentType;
        a.type = type;
        a.count = values.size() / size_t(components);
        m->accessors.push_back(a);
        return int(m->accessors.size() - 1);
    }

private:
    tinygltf::Model *m;
};

std::vector<double> quatValues(const KxQuat &q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Controls 3 to 5 hold the angles in degrees; a missing one counts as 0. The rest rotation is
// multiplied in because a glTF rotation channel replaces the node's own rotation instead of adding
// to it.
KxQuat controlRotation(const KxNode *node, KxTime t)
{
    KxVec3 angles;
    for (int a = 0; a < 3; ++a) {
        const KxFloatProperty *c = node->getTransformControl(3 + a);
        angles[a] = float(double(c ? c->getValue(t) : 0.0f) * kDegToRad);
    }
    KxQuat q;
    q.setValue(node->getRotationOrder(), angles);
    return node->getRestRotation() * q;
}

// rest is what the caller wants for a control the node lacks: 0 for offsets, 1 for scale factors.
float controlValue(const KxNode *node, int index, KxTime t, float rest)
{
    const KxFloatProperty *c = node->getTransformControl(index);
    return c ? c->getValue(t) : rest;
}

// Looks at controls first to first + count - 1 and asks for keys only; a changed but unkeyed value
// does not count here.
bool keyed(const KxNode *node, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        const KxFloatProperty *c = node->getTransformControl(i);
        if (c && c->hasKeys())
            return true;
    }
    return false;
}

// Unlike keyed(), this also counts a fixed value that differs from rest, so that a pose without
// keys still reaches the clip. A missing control counts as unmoved.
bool moved(const KxNode *node, int first, int count, float rest)
{
    for (int i = first; i < first + count; ++i) {
        const KxFloatProperty *c = node->getTransformControl(i);
        if (c && (c->hasKeys() || c->getStaticValue() != rest))
            return true;
    }
    return false;
}

}

KxGltfExporter::KxGltfExporter(const KxSkeleton *figure)
    : m_figure(figure), m_range(kxScene->getPlayRange()), m_timeStep(kxScene->getTimeStep())
{
}

// *out is assigned only at the very end, so a false return leaves it as it was and puts the reason
// in m_error.
bool KxGltfExporter::write(QByteArray *out, bool binary)
{
    m_error.clear();
    // The skin code falls back on bones.first(), so a figure without bones has to stop here.
    if (!m_figure || m_figure->getNumBones() == 0) {
        m_error = QStringLiteral("the figure has no bones to export");
        return false;
    }
    // The frame count divides by the step, so it must be above zero. A range whose end equals its
    // start is accepted and gives one frame.
    if (m_timeStep <= 0 || m_range.end < m_range.start) {
        m_error = QStringLiteral("the range or the time step is empty");
        return false;
    }
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "Posewright";
    BufferWriter buffer(&model);
    model.scenes.resize(1);
    model.defaultScene = 0;
    tinygltf::Scene &scene = model.scenes[0];

    // The figure's own node only when it is moved or keyed, so that an
    // unmoved figure comes back with the same bones.
    const bool figureNode = m_figure->getOrigin() != KxVec3() || m_figure->hasRestTransform()
                            || moved(m_figure, 0, 6, 0.0f) || moved(m_figure, 6, 4, 1.0f);
    // Maps each written node to its place in model.nodes. Indices are kept instead of references
    // because push_back may move the array.
    QHash<const KxNode *, int> index;
    // Writes the rest transform alone, leaving out parts that equal the format's defaults; the
    // values of the controls arrive later through the clip.
    const auto addNode = [&](const KxNode *node) {
        tinygltf::Node n;
        n.name = node->getName().toStdString();
        const KxVec3 o = node->getOrigin();
        if (o != KxVec3())
            n.translation = {o.x(), o.y(), o.z()};
        if (!(node->getRestRotation() == KxQuat()))
            n.rotation = quatValues(node->getRestRotation());
        const KxVec3 s = node->getRestScale();
        if (s != KxVec3(1.0f, 1.0f, 1.0f))
            n.scale = {s.x(), s.y(), s.z()};
        model.nodes.push_back(n);
        index.insert(node, int(model.nodes.size() - 1));
        return int(model.nodes.size() - 1);
    };
    if (figureNode)
        scene.nodes.push_back(addNode(m_figure));
    const QList<KxBone *> bones = m_figure->getAllBones();
    for (const KxBone *bone : bones) {
        const int n = addNode(bone);
        // The parent is found only if it came earlier in the list. Otherwise the bone hangs under
        // the figure's node, or at the scene root when that node was not written.
        const KxBone *parent = bone->getParentBone();
        if (parent && index.contains(parent))
            model.nodes[size_t(index.value(parent))].children.push_back(n);
        else if (figureNode)
            model.nodes[size_t(index.value(m_figure))].children.push_back(n);
        else
            scene.nodes.push_back(n);
    }

    // Meshes: a skinned one on a root node of its own with its skin, a
    // rigid one on its bone.
    struct MorphUse
    {
        int node;
        // One entry per written target, null where the target has no morph, because the weights
        // channel needs a value for each target in each frame.
        QVector<const KxMorph *> morphs;
    };
    std::vector<MorphUse> morphUses;
    const KxObject *object = m_figure->getObject();
    for (int i = 0; object && i < object->getNumMeshes(); ++i) {
        const KxMesh *mesh = object->getMesh(i);
        const int count = mesh->getNumVertices();
        // glTF allows no empty accessors, so a mesh without vertices or indices is left out.
        if (count == 0 || mesh->indices.isEmpty())
            continue;
        tinygltf::Primitive p;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        std::vector<float> values;
        values.reserve(size_t(count) * 3);
        for (const KxVec3 &v : mesh->positions)
            values.insert(values.end(), {v.x(), v.y(), v.z()});
        p.attributes["POSITION"] = buffer.floats(values, TINYGLTF_TYPE_VEC3, 3, true, TINYGLTF_TARGET_ARRAY_BUFFER);
        // The attributes of one primitive must have equal counts, so normals, like the texture
        // coordinates below, are written only when there is one per vertex.
        if (mesh->normals.size() == count) {
            values.clear();
            for (KxVec3 v : mesh->normals) {
                // The format wants unit normals.
                if (v.normalize() == 0.0f)
                    v = KxVec3(0.0f, 1.0f, 0.0f);
                values.insert(values.end(), {v.x(), v.y(), v.z()});
            }
            p.attributes["NORMAL"] = buffer.floats(values, TINYGLTF_TYPE_VEC3, 3, false, TINYGLTF_TARGET_ARRAY_BUFFER);
        }
        if (mesh->texCoords.size() == count) {
            values.clear();
            for (const QVector2D &uv : mesh->texCoords)
                values.insert(values.end(), {uv.x(), uv.y()});
            p.attributes["TEXCOORD_0"] = buffer.floats(values, TINYGLTF_TYPE_VEC2, 2, false, TINYGLTF_TARGET_ARRAY_BUFFER);
        }
        std::vector<quint32> indices(mesh->indices.begin(), mesh->indices.end());
        // An index past the last vertex would make the file invalid. Pointing it at vertex 0 keeps
        // the number of indices, so the triangles after it stay in step.
        for (quint32 &k : indices) {
            if (k >= quint32(count))
                k = 0;
        }
        p.indices = buffer.integers(indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, 1,
                                    TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);

        const bool skinned = mesh->isSkinned();
        int skin = -1;
        if (skinned) {
            tinygltf::Skin s;
            std::vector<float> ibm;
            // A joint that is gone still gets an entry; dropping it would shift the numbers that
            // jointIndices uses and the matrices that go with them.
            for (int j = 0; j < mesh->joints.size(); ++j) {
                const KxNode *joint = mesh->joints.at(j).data();
                // A joint that is gone stands at the figure's first bone.
                s.joints.push_back(index.value(joint, index.value(bones.first())));
                const KxMatrix4 mat = j < mesh->inverseBindMatrices.size() ? mesh->inverseBindMatrices.at(j) : KxMatrix4();
                // glTF stores matrices column by column, so the column is the outer loop. The
                // bottom row is forced to 0 0 0 1, as the format requires for inverse bind
                // matrices; the fourth column's first three values land at places 12 to 14.
                for (int c = 0; c < 4; ++c) {
                    for (int row = 0; row < 4; ++row)
                        ibm.push_back(row == 3 ? (c == 3 ? 1.0f : 0.0f) : mat.value(row, c));
                }
            }
            s.inverseBindMatrices = buffer.floats(ibm, TINYGLTF_TYPE_MAT4, 16, false, 0);
            model.skins.push_back(s);
            skin = int(model.skins.size() - 1);
            std::vector<quint16> ji;
            std::vector<float> jw;
            ji.reserve(size_t(count) * 4);
            jw.reserve(size_t(count) * 4);
            for (int v = 0; v < count; ++v) {
                const std::array<quint16, 4> &js = mesh->jointIndices.at(v);
                std::array<float, 4> ws = mesh->jointWeights.at(v);
                // Weights must add up to 1. Those on unknown joints, and those not above zero, NaN
                // included, are cleared, and the rest are divided by their sum: 0.5, 0.25, 0, 0
                // has the sum 0.75 and becomes about 0.667 and 0.333. Slots left without weight
                // get joint 0. If the sum is 0, the first slot takes weight 1, which also avoids
                // dividing by zero.
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    if (js[k] >= mesh->joints.size() || !(ws[k] > 0.0f))
                        ws[k] = 0.0f;
                    sum += ws[k];
                }
                for (int k = 0; k < 4; ++k) {
                    const bool used = sum > 0.0f ? ws[k] > 0.0f : k == 0;
                    ji.push_back(used ? js[k] : 0);
                    jw.push_back(sum > 0.0f ? ws[k] / sum : (k == 0 ? 1.0f : 0.0f));
                }
            }
            p.attributes["JOINTS_0"] = buffer.integers(ji, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, 4,
                                                       TINYGLTF_TARGET_ARRAY_BUFFER);
            p.attributes["WEIGHTS_0"] = buffer.floats(jw, TINYGLTF_TYPE_VEC4, 4, false, TINYGLTF_TARGET_ARRAY_BUFFER);
        }

        tinygltf::Mesh gm;
        gm.name = mesh->name.toStdString();
        MorphUse use{-1, {}};
        std::vector<tinygltf::Value> names;
        for (const KxMeshMorphTarget &target : mesh->morphTargets) {
            // A target with the wrong number of offsets is skipped before anything is stored. The
            // targets, names, morphs and default weights below are appended together, so one
            // position means the same target in each list.
            if (target.positionOffsets.size() != count)
                continue;
            std::map<std::string, int> attributes;
            values.clear();
            for (const KxVec3 &d : target.positionOffsets)
                values.insert(values.end(), {d.x(), d.y(), d.z()});
            attributes["POSITION"] = buffer.floats(values, TINYGLTF_TYPE_VEC3, 3, true, TINYGLTF_TARGET_ARRAY_BUFFER);
            // A target may only displace attributes that the primitive has, so normal offsets need
            // base normals.
            if (target.normalOffsets.size() == count && p.attributes.count("NORMAL")) {
                values.clear();
                for (const KxVec3 &d : target.normalOffsets)
                    values.insert(values.end(), {d.x(), d.y(), d.z()});
                attributes["NORMAL"] = buffer.floats(values, TINYGLTF_TYPE_VEC3, 3, false, TINYGLTF_TARGET_ARRAY_BUFFER);
            }
            p.targets.push_back(attributes);
            names.emplace_back(target.name.toStdString());
            const KxMorph *morph = target.morph.data();
            use.morphs.append(morph);
            const KxFloatProperty *channel = morph ? morph->getValueChannel() : nullptr;
            gm.weights.push_back(channel ? double(channel->getStaticValue()) : 0.0);
        }
        if (!names.empty()) {
            // The format has no field for target names; "targetNames" in the mesh extras is the
            // customary place where importers look.
            tinygltf::Value::Object extras;
            extras["targetNames"] = tinygltf::Value(names);
            gm.extras = tinygltf::Value(extras);
        }

        tinygltf::Material material;
        material.name = gm.name;
        const QColor c = mesh->baseColor;
        material.pbrMetallicRoughness.baseColorFactor = {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
        // Must be set, since the format's default is 1, fully metallic.
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        // A texture needs coordinates to be drawn with.
        if (!mesh->baseColorTexture.isNull() && p.attributes.count("TEXCOORD_0")) {
            QByteArray png;
            QBuffer device(&png);
            device.open(QIODevice::WriteOnly);
            // If the image cannot be encoded, the material keeps its plain colour and the export
            // goes on.
            if (mesh->baseColorTexture.save(&device, "PNG")) {
                tinygltf::Image image;
                image.mimeType = "image/png";
                image.bufferView = buffer.view(png.constData(), size_t(png.size()), 0);
                model.images.push_back(image);
                tinygltf::Texture texture;
                texture.source = int(model.images.size() - 1);
                model.textures.push_back(texture);
                material.pbrMetallicRoughness.baseColorTexture.index = int(model.textures.size() - 1);
            }
        }
        model.materials.push_back(material);
        p.material = int(model.materials.size() - 1);
        gm.primitives.push_back(p);
        model.meshes.push_back(gm);
        const int meshIndex = int(model.meshes.size() - 1);

        int carrier = -1;
        const KxNode *attach = mesh->attachNode ? mesh->attachNode.data() : nullptr;
        // A glTF node carries at most one mesh. The first rigid mesh of a bone sits on the bone's
        // node itself; a second one finds mesh already set and gets a child node. A rigid mesh
        // with no known bone goes to the scene root, as skinned ones do.
        if (!skinned && attach && index.contains(attach) && model.nodes[size_t(index.value(attach))].mesh < 0) {
            carrier = index.value(attach);
        } else {
            tinygltf::Node n;
            n.name = (mesh->name.isEmpty() ? QStringLiteral("mesh %1").arg(i) : mesh->name).toStdString();
            model.nodes.push_back(n);
            carrier = int(model.nodes.size() - 1);
            if (!skinned && attach && index.contains(attach))
                model.nodes[size_t(index.value(attach))].children.push_back(carrier);
            else
                scene.nodes.push_back(carrier);
        }
        model.nodes[size_t(carrier)].mesh = meshIndex;
        // skin is still -1 for a rigid mesh, which means no skin.
        model.nodes[size_t(carrier)].skin = skin;
        if (!use.morphs.isEmpty()) {
            use.node = carrier;
            morphUses.push_back(use);
        }
    }

    // The clip: every frame of the range.
    const qint64 frames = (qint64(m_range.end) - m_range.start) / m_timeStep + 1;
    // Both ends count: a range of 0 to 480 with a step of 160 gives 480 / 160 + 1 = 4 frames. A
    // remainder is dropped, so the last frame never lies past the end. The limit is tested before
    // the arrays below are allocated.
    if (frames > 1000000) {
        m_error = QStringLiteral("the range has too many frames to export");
        return false;
    }
    std::vector<float> times(static_cast<size_t>(frames));
    std::vector<KxTime> ticks(static_cast<size_t>(frames));
    // ticks keep scene time, at which the controls are read, while times are seconds from the
    // start of the range, so the clip begins at 0 wherever the range lies.
    for (qint64 f = 0; f < frames; ++f) {
        ticks[size_t(f)] = KxTime(m_range.start + f * m_timeStep);
        times[size_t(f)] = float(double(f * m_timeStep) / KxTicksPerSecond);
    }
    tinygltf::Animation anim;
    anim.name = "Sway";
    // The samplers share this one time accessor, so each channel has to supply values for every
    // frame, even when nothing changes.
    const int input = buffer.floats(times, TINYGLTF_TYPE_SCALAR, 1, true, 0);
    // Adds a sampler and the channel that uses it. values must hold frames times components
    // numbers, in frame order; for weights it is frames times targets.
    const auto channel = [&](int node, const char *path, const std::vector<float> &values, int type, int components) {
        tinygltf::AnimationSampler s;
        s.input = input;
        s.output = buffer.floats(values, type, components, false, 0);
        s.interpolation = "LINEAR";
        anim.samplers.push_back(s);
        tinygltf::AnimationChannel c;
        c.sampler = int(anim.samplers.size() - 1);
        c.target_node = node;
        c.target_path = path;
        anim.channels.push_back(c);
    };
    std::vector<const KxNode *> animated;
    if (figureNode)
        animated.push_back(m_figure);
    animated.insert(animated.end(), bones.begin(), bones.end());
    std::vector<float> values;
    for (const KxNode *node : animated) {
        const int n = index.value(node);
        values.clear();
        // Starts as no rotation and anew for each node, so the first frame too is written with the
        // sign nearer to that.
        KxQuat previous;
        for (KxTime t : ticks) {
            KxQuat q = controlRotation(node, t);
            // The format wants unit quaternions. Negating all four parts leaves the turn
            // unchanged: after (0, 0, 0, 1), a result of (0, 0, 0, -1) has the dot product -1 and
            // is written as (0, 0, 0, 1).
            q.normalize();
            // The same turn as the frame before on the near side, so that
            // linear blending between frames takes the short way.
            if (q.x() * previous.x() + q.y() * previous.y() + q.z() * previous.z() + q.w() * previous.w() < 0.0)
                q = KxQuat(-q.x(), -q.y(), -q.z(), -q.w());
            previous = q;
            values.insert(values.end(), {float(q.x()), float(q.y()), float(q.z()), float(q.w())});
        }
        // Written for each animated node, moved or not, whereas translation and scale appear only
        // where the controls differ from rest.
        channel(n, "rotation", values, TINYGLTF_TYPE_VEC4, 4);
        if (moved(node, 0, 3, 0.0f)) {
            values.clear();
            // The channel replaces the node's translation, so the origin is added to each sample;
            // without it the bone would jump to its parent's origin.
            const KxVec3 o = node->getOrigin();
            for (KxTime t : ticks)
                values.insert(values.end(), {o.x() + controlValue(node, 0, t, 0.0f), o.y() + controlValue(node, 1, t, 0.0f),
                                             o.z() + controlValue(node, 2, t, 0.0f)});
            channel(n, "translation", values, TINYGLTF_TYPE_VEC3, 3);
        }
        if (keyed(node, 6, 4) || moved(node, 6, 4, 1.0f)) {
            values.clear();
            const KxVec3 rest = node->getRestScale();
            for (KxTime t : ticks) {
                // Control 9 scales the three axes together, on top of 6 to 8 and the rest scale:
                // rest 1, x factor 1.5 and control 9 at 2 give 3 for x.
                const float g = controlValue(node, 9, t, 1.0f);
                values.insert(values.end(), {rest.x() * controlValue(node, 6, t, 1.0f) * g,
                                             rest.y() * controlValue(node, 7, t, 1.0f) * g,
                                             rest.z() * controlValue(node, 8, t, 1.0f) * g});
            }
            channel(n, "scale", values, TINYGLTF_TYPE_VEC3, 3);
        }
    }
    // glTF expects the weights frame by frame, with the targets in mesh order inside each frame: 2
    // targets over 3 frames make 6 numbers. A target without a morph or channel writes 0 to hold
    // its place, and values are limited to 0 to 1.
    for (const MorphUse &use : morphUses) {
        values.clear();
        for (KxTime t : ticks) {
            for (const KxMorph *morph : use.morphs) {
                const KxFloatProperty *c = morph ? morph->getValueChannel() : nullptr;
                values.push_back(c ? qBound(0.0f, c->getValue(t), 1.0f) : 0.0f);
            }
        }
        channel(use.node, "weights", values, TINYGLTF_TYPE_SCALAR, 1);
    }
    model.animations.push_back(anim);

    tinygltf::TinyGLTF writer;
    std::ostringstream stream;
    // The last two arguments are pretty printing and binary form, so only the JSON text is
    // indented.
    if (!writer.WriteGltfSceneToStream(&model, stream, !binary, binary)) {
        m_error = QStringLiteral("the glTF data could not be written");
        return false;
    }
    // The length is passed on with the data because the binary form contains zero bytes, at which
    // a plain C string would end.
    const std::string bytes = stream.str();
    *out = QByteArray(bytes.data(), int(bytes.size()));
    return true;
}

bool KxGltfExporter::save(const QString &fileName)
{
    // The suffix alone decides and its case does not matter: "walk.GLB" is binary. A name with
    // another suffix is refused before anything is built.
    const bool binary = QFileInfo(fileName).suffix().compare(QLatin1String("glb"), Qt::CaseInsensitive) == 0;
    if (!binary && QFileInfo(fileName).suffix().compare(QLatin1String("gltf"), Qt::CaseInsensitive) != 0) {
        m_error = QStringLiteral("%1: the name must end in .glb or .gltf").arg(fileName);
        return false;
    }
    QByteArray data;
    if (!write(&data, binary)) {
        // The two-argument arg() fills both places in one pass, so a "%2" within the file name is
        // not taken for a marker.
        m_error = QStringLiteral("%1: %2").arg(fileName, m_error);
        return false;
    }
    QSaveFile file(fileName);
    // The tests run in order and stop at the first failure. An existing file is replaced only by
    // commit(), so an open or write that fails leaves it as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        m_error = QStringLiteral("%1: cannot write: %2").arg(fileName, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

// error may be null. The selected node is asked for its skeleton, so the selection need not be the
// figure itself.
bool KxGltfExporter::exportSelection(const QString &fileName, QString *error)
{
    KxNode *selected = kxScene->getPrimarySelection();
    const KxSkeleton *figure = selected ? selected->getSkeleton() : nullptr;
    if (!figure) {
        if (error)
            *error = QStringLiteral("select a figure to export");
        return false;
    }
    KxGltfExporter exporter(figure);
    const bool ok = exporter.save(fileName);
    // Also done on success: write() has cleared m_error by then, so the caller gets an empty text
    // instead of an old message.
    if (error)
        *error = exporter.errorString();
    return ok;
}
