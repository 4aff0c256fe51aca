/*
 * Loads a scene in two phases: the whole file is parsed and checked into objects held aside, and
 * only a complete success replaces the current scene. load() reads the bytes, loadFromData() hands
 * them to a SceneReader, whose read() builds and whose apply() installs. The parts of the file are
 * consumed in their stored order; object sections are loaded after that, and references between
 * objects are resolved last. Numbers in the file index the host objects first and the plug-in
 * objects after them. A failure keeps its first message, and the reader's destructor frees what
 * was built.
 */
#include "kxscenefile.h"
#include "kxscenefileformat_p.h"

#include "kxaudioclip.h"
#include "kxbase.h"
#include "kxbone.h"
#include "kxclassfactory.h"
#include "kxelementdata.h"
#include "kxfileencoding.h"
#include "kxfloatproperty.h"
#include "kxgltfimporter.h"
#include "kxinfile.h"
#include "kxmorph.h"
#include "kxnode.h"
#include "kxobject.h"
#include "kxquat.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QVector>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <zlib.h>

using namespace KxFileEncoding;
using namespace KxSceneFileFormat;

namespace {

// Values parsed from the file wait here until apply(), so a file that fails later leaves the
// current scene's timing and sound as they were.
struct SceneSettings
{
    qint32 time = 0, timeStep = 160, playStart = 0, playEnd = 0, animStart = 0, animEnd = 0, audioStartFrame = 0;
    double frameTime = 0.0;  // 0: the step alone (before version 4)
    std::unique_ptr<KxAudioClip> audio;
};

// One reader serves one file: call read() once, and apply() only if it returned true. Until
// apply() hands them over, the reader owns the top nodes through m_tops and the unattached plug-in
// objects through m_objects.
class SceneReader
{
public:
    SceneReader(const QByteArray &data, const QString &fileName) : m_data(data), m_fileName(fileName) {}
    ~SceneReader() { discard(); }
    bool read(QString *error);
    void apply();

private:
    bool fail(const QString &message);
    bool corrupt(const char *where);
    bool readChecked();
    bool readSettings(QDataStream &s);
    bool readProperty(QDataStream &s, KxFloatProperty *existing, KxBase *owner, KxNode *addTo);
    KxNode *readNodeBody(QDataStream &s, quint8 kind);
    bool readBones(QDataStream &s, KxSkeleton *skeleton);
    bool readEnds(QDataStream &s, KxBone *bone);
    bool readFigures(QDataStream &s);
    bool readMeshFile(QDataStream &s, KxSkeleton *figure);
    bool readObjects(QDataStream &s);
    bool readObjectEntries(QDataStream &s, quint32 objects, const QVector<KxClassFactory *> &factories, bool shared);
    bool inflateObjects(const QByteArray &packed, quint32 size);
    bool readDataItems(QDataStream &s);
    bool loadSections();
    bool resolveReferences();
    void discard();

    QByteArray m_data;
    QString m_fileName;
    QString m_error;
    SceneSettings m_settings;
    std::vector<std::unique_ptr<KxNode>> m_tops;
    // Pointers without ownership; an object's index here is its number in the file. They dangle
    // once m_tops is destroyed, so discard() clears them first.
    QVector<KxBase *> m_builtins;
    qint32 m_selection = -1;
    // Guarded pointers, because deleting one object can delete others that it owns; those entries
    // then read as null. Entry k has the file number m_builtins.size() + k.
    QVector<QPointer<KxBase>> m_objects;
    // Runs parallel to m_objects; true once a node has taken the object as a data item, so that
    // discard() does not delete it a second time.
    QVector<bool> m_attached;
    QByteArray m_inflated;  // the object entries of a packed file
    QVector<QByteArray> m_blobs;  // each object's sections until they are loaded
    quint32 m_version = 0;
    // Created by loadSections() and kept until apply(), since postLoadFile() still gets it.
    std::unique_ptr<KxInFile> m_file;
};

bool SceneReader::fail(const QString &message)
{
    // The first message wins, so a specific cause is not replaced by a more general one reported
    // further out. The constant false lets callers write "return fail(...)".
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

bool SceneReader::corrupt(const char *where)
{
    return fail(QStringLiteral("the file is damaged or truncated (%1)").arg(QLatin1String(where)));
}

// Reads one property into existing, if given, or else into a new one added to addTo. An existing
// property must have the stored name, because stored properties are matched to it by position.
// With both pointers null the read fails, which is the case for a morph that has no value channel.
bool SceneReader::readProperty(QDataStream &s, KxFloatProperty *existing, KxBase *owner, KxNode *addTo)
{
    const QString name = getString(s);
    const QString label = getString(s);
    quint8 flags = 0;
    qint32 xyz = 0;
    s >> flags >> xyz;
    const float min = getFloat(s);
    const float max = getFloat(s);
    const float value = getFloat(s);
    // A key takes 4 + 4 = 8 bytes, so with 40 bytes left a count above 5 cannot be genuine.
    const quint32 keys = getCount(s, KeyBytes);
    if (s.status() != QDataStream::Ok)
        return corrupt("property");
    KxFloatProperty *p = existing;
    if (p) {
        if (p->getName() != name)
            return fail(QStringLiteral("the file is damaged: property \"%1\" found where \"%2\" belongs").arg(name, p->getName()));
    } else {
        if (!addTo)
            return corrupt("property owner");
        p = new KxFloatProperty(owner, name, label, value);
        addTo->addProperty(p);
    }
    p->setLabel(label);
    // Bit 1 hides and bit 2 allows animation: flags 3 means hidden and animatable, flags 2 visible
    // and animatable.
    p->setHidden(flags & 1);
    // Keys go in while the property animates; the stored flag comes after.
    p->setCanAnimate(true);
    p->setXYZInterest(xyz);
    p->setRange(min, max);
    p->setStaticValue(value);
    qint64 lastTime = 0;
    for (quint32 k = 0; k < keys; ++k) {
        qint32 time = 0;
        s >> time;
        const float v = getFloat(s);
        if (s.status() != QDataStream::Ok)
            return corrupt("keys");
        // Times must rise strictly: 0, 160, 160 fails at the third key. The test on k lets the
        // first key lie at 0 or at a negative time, which the initial lastTime would otherwise
        // refuse.
        if (k > 0 && time <= lastTime)
            return fail(QStringLiteral("the file is damaged: keys of \"%1\" are out of order").arg(name));
        lastTime = time;
        p->setValue(v, time);
    }
    p->setCanAnimate(flags & 2);
    return true;
}

// Reads the part that plain nodes, figures and bones have in common. The caller owns the result;
// null means that the error is already set. The unique_ptr frees a half-built node on each early
// return. A kind that is neither SkeletonKind nor NodeKind makes a bone, so callers have to check
// a kind that comes from the file.
KxNode *SceneReader::readNodeBody(QDataStream &s, quint8 kind)
{
    const QString name = getString(s);
    const QString label = getString(s);
    quint8 hidden = 0;
    s >> hidden;
    const KxVec3 origin = getVec(s);
    quint8 order = 0;
    s >> order;
    if (s.status() != QDataStream::Ok) {
        corrupt("node");
        return nullptr;
    }
    // The byte is cast to the enumeration below, so a value beyond its last order has to be
    // stopped here.
    if (order > KxRotationOrder::ZYX) {
        fail(QStringLiteral("the file is damaged: node \"%1\" has rotation order %2").arg(name).arg(order));
        return nullptr;
    }
    if (!origin.isFinite()) {
        fail(QStringLiteral("the file is damaged: node \"%1\" has an origin that is not finite").arg(name));
        return nullptr;
    }
    std::unique_ptr<KxNode> node;
    if (kind == SkeletonKind)
        node.reset(new KxSkeleton(name));
    else if (kind == NodeKind)
        node.reset(new KxNode(name));
    else
        node.reset(new KxBone(name));
    node->setLabel(label);
    node->setHidden(hidden != 0);
    node->setOrigin(origin);
    node->setRotationOrder(KxRotationOrder(KxRotationOrder::Order(order)));

    // Taken before any property is read, as readProperty() adds to the same node. These are the
    // properties a new node has from the start. If there are 9 of them and the file stores 11,
    // entries 0 to 8 fill them in and entries 9 and 10 become new properties.
    const QList<KxFloatProperty *> existing = floatProperties(node.get());
    const quint32 props = getCount(s, MinPropertyBytes);
    if (s.status() != QDataStream::Ok) {
        corrupt("property count");
        return nullptr;
    }
    if (props < quint32(existing.size())) {
        fail(QStringLiteral("the file is damaged: node \"%1\" lacks its transform controls").arg(name));
        return nullptr;
    }
    for (quint32 i = 0; i < props; ++i) {
        KxFloatProperty *p = i < quint32(existing.size()) ? existing[int(i)] : nullptr;
        if (!readProperty(s, p, node.get(), node.get()))
            return nullptr;
    }
    quint8 hasObject = 0;
    s >> hasObject;
    if (hasObject) {
        const QString objectName = getString(s);
        const quint32 modifiers = getCount(s, MinModifierBytes);
        if (s.status() != QDataStream::Ok) {
            corrupt("object");
            return nullptr;
        }
        auto *object = new KxObject(objectName);
        node->setObject(object);
        for (quint32 m = 0; m < modifiers; ++m) {
            quint8 modifierKind = 0;
            s >> modifierKind;
            const QString modifierName = getString(s);
            if (s.status() != QDataStream::Ok || modifierKind > MorphKind) {
                corrupt("modifier");
                return nullptr;
            }
            if (modifierKind == MorphKind) {
                auto *morph = new KxMorph(modifierName);
                object->addModifier(morph);
                // The morph already has its channel, so there is no node to add a new one to.
                if (!readProperty(s, morph->getValueChannel(), morph, nullptr))
                    return nullptr;
            } else {
                object->addModifier(new KxModifier(modifierName));
            }
        }
    }
    if (m_version >= MeshFileVersion) {
        quint8 hasRest = 0;
        s >> hasRest;
        if (hasRest) {
            float r[4];
            for (float &c : r)
                c = getFloat(s);
            const KxVec3 scale = getVec(s);
            // The values are judged only if they were really read; when the stream ran out, the
            // status check after this block reports it instead.
            if (s.status() == QDataStream::Ok
                && !(std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3])
                     && scale.isFinite())) {
                fail(QStringLiteral("the file is damaged: node \"%1\" has a rest transform that is not finite").arg(name));
                return nullptr;
            }
            KxQuat rest(r[0], r[1], r[2], r[3]);
            // Brings the stored numbers back to unit length, for example (0, 0, 0, 2) to (0, 0, 0,
            // 1).
            rest.normalize();
            node->setRestRotation(rest);
            node->setRestScale(scale);
        }
    }
    if (s.status() != QDataStream::Ok) {
        corrupt("node");
        return nullptr;
    }
    return node.release();
}

bool SceneReader::read(QString *error)
{
    const bool ok = readChecked();
    // The error pointer may be null, in which case the caller learns only that reading failed.
    if (!ok && error)
        *error = QStringLiteral("%1: %2").arg(m_fileName, m_error);
    return ok;
}

// Checks run from cheap to costly: magic, version, length, checksum, and then the content. The
// version comes before the checksum so that a file in a newer format is reported as unsupported,
// not as damaged. Nothing is built until the checksum matches.
bool SceneReader::readChecked()
{
    const int headerSize = HeaderBytes;
    if (m_data.size() < headerSize || memcmp(m_data.constData(), Magic, sizeof Magic) != 0)
        return fail(QStringLiteral("not a Posewright scene file"));
    QDataStream header(m_data);
    header.setVersion(QDataStream::Qt_5_15);
    header.skipRawData(sizeof Magic);
    header >> m_version;
    if (m_version == 0 || m_version > KxSceneFile::FormatVersion)
        return fail(QStringLiteral("scene file format version %1 is not supported (this version reads up to %2)")
                        .arg(m_version).arg(quint32(KxSceneFile::FormatVersion)));
    // The header is 8 + 4 = 12 bytes and the checksum 16, so a file below 28 bytes fails here,
    // before the subtraction could give a body shorter than the header.
    if (m_data.size() < headerSize + ChecksumSize)
        return corrupt("too short");
    const int bodySize = m_data.size() - ChecksumSize;
    if (checksum(m_data.constData(), bodySize) != m_data.mid(bodySize))
        return fail(QStringLiteral("the file is damaged or truncated (checksum mismatch)"));

    // Reading stops at the checksum.
    const QByteArray body = QByteArray::fromRawData(m_data.constData(), bodySize);
    QDataStream s(body);
    s.setVersion(QDataStream::Qt_5_15);
    s.skipRawData(headerSize);

    // Building aside pushes nothing on the undo history.
    const bool undoWasEnabled = kxUndoStack->isEnabled();
    kxUndoStack->setEnabled(false);
    // Puts the undo state back on each way out of this method, so it is already restored when
    // apply() runs.
    const auto restoreUndo = qScopeGuard([undoWasEnabled] { kxUndoStack->setEnabled(undoWasEnabled); });
    // The order matters beyond the file layout: data items need the node and object tables,
    // loadSections() collects the references, and resolveReferences() needs both those and the
    // marks that readDataItems() left in m_attached. Bytes left over after the data items count as
    // damage.
    return readSettings(s) && readFigures(s) && readObjects(s) && readDataItems(s)
           && (s.atEnd() || corrupt("trailing data")) && loadSections() && resolveReferences();
}

bool SceneReader::readSettings(QDataStream &s)
{
    SceneSettings &st = m_settings;
    s >> st.time >> st.timeStep >> st.playStart >> st.playEnd >> st.animStart >> st.animEnd >> st.audioStartFrame;
    quint8 hasAudio = 0;
    s >> hasAudio;
    if (s.status() != QDataStream::Ok)
        return corrupt("scene settings");
    if (st.timeStep <= 0)
        return fail(QStringLiteral("the file is damaged: time step %1").arg(st.timeStep));
    if (hasAudio) {
        const QString audioFile = getString(s);
        qint32 length = 0;
        s >> length;
        const double factor = getDouble(s);
        if (s.status() != QDataStream::Ok)
            return corrupt("audio");
        // The track is decoded now; one that is missing or unreadable
        // keeps its reference (silent), so saving again does not drop it.
        QString path = audioFile;
        // A relative name is taken from the scene file's folder, not from the working directory:
        // "sound/a.wav" in a scene in /work becomes /work/sound/a.wav.
        if (!path.isEmpty() && QFileInfo(path).isRelative())
            path = QFileInfo(m_fileName).absoluteDir().filePath(path);
        QString why;
        if (!path.isEmpty())
            st.audio.reset(KxAudioClip::fromFile(path, &why));
        if (!st.audio) {
            qWarning().noquote() << QStringLiteral("%1: the sound track cannot be played: %2")
                                        .arg(m_fileName, why.isEmpty() ? QStringLiteral("no file name") : why);
            st.audio.reset(new KxAudioClip(qMax<qint32>(0, length)));
        }
        st.audio->setFileName(path);
        // A factor that is zero, negative or not finite is passed over, and the clip keeps the one
        // it has.
        if (factor > 0.0 && std::isfinite(factor))
            st.audio->setFactor(factor);
    }
    if (m_version >= FrameTimeVersion) {
        st.frameTime = getDouble(s);
        if (s.status() != QDataStream::Ok)
            return corrupt("frame time");
        const double ticks = st.frameTime * KxTicksPerSecond;
        // Written as a negated range test so that NaN fails too, and placed before llround(),
        // whose result is unspecified for values out of range. With a time step of 160, a frame
        // time worth 160.2 ticks fits, while one worth 160.7 rounds to 161 and is refused.
        if (!(ticks >= 1.0 && ticks <= double(std::numeric_limits<qint32>::max()))
            || std::llround(ticks) != st.timeStep)
            return fail(QStringLiteral("the file is damaged: frame time %1 s does not fit time step %2")
                            .arg(st.frameTime, 0, 'g', 17)
                            .arg(st.timeStep));
    }
    return true;
}

bool SceneReader::readBones(QDataStream &s, KxSkeleton *skeleton)
{
    const bool withEnds = m_version >= BoneEndsVersion;
    // A bone takes at least 27 + 8 = 35 bytes before version 2 and 39 from then on, with the end
    // count. Using 39 for an old file could refuse a valid one: 70 bytes hold two bones of 35, but
    // only one of 39.
    const quint32 bones = getCount(s, withEnds ? MinBoneBytes : MinBoneBytesBeforeEnds);
    if (s.status() != QDataStream::Ok)
        return corrupt("bone count");
    QVector<KxBone *> list;
    QVector<qint32> follows;
    for (quint32 i = 0; i < bones; ++i) {
        std::unique_ptr<KxNode> boneNode(readNodeBody(s, BoneKind));
        if (!boneNode)
            return false;
        qint32 parent = -1, follow = -1;
        s >> parent >> follow;
        if (s.status() != QDataStream::Ok)
            return corrupt("bone");
        // Parents come before their children; a follow bone may come later.
        if (parent < -1 || parent >= qint32(i) || follow < -1 || follow >= qint32(bones))
            return fail(QStringLiteral("the file is damaged: bone \"%1\" has a bad parent or follow bone")
                            .arg(boneNode->getName()));
        auto *bone = static_cast<KxBone *>(boneNode.get());
        if (withEnds && !readEnds(s, bone))
            return false;
        // Up to here an early return frees the bone. The checks are done, so the skeleton can take
        // it over.
        boneNode.release();
        bone->setParentBone(parent >= 0 ? list[parent] : nullptr);
        skeleton->addBone(bone);
        list.append(bone);
        follows.append(follow);
    }
    // Follow bones are set in a second pass because they may point forward: bone 0 can follow bone
    // 1, which does not exist yet while bone 0 is read. Parents need no such pass, as bone 2 can
    // only name -1, 0 or 1.
    for (int i = 0; i < list.size(); ++i)
        list[i]->setFollowBone(follows[i] >= 0 ? list[follows[i]] : nullptr);
    return true;
}

bool SceneReader::readEnds(QDataStream &s, KxBone *bone)
{
    const quint32 count = getCount(s, EndBytes);
    if (s.status() != QDataStream::Ok)
        return corrupt("bone ends");
    QVector<KxVec3> ends;
    ends.reserve(int(count));
    for (quint32 e = 0; e < count; ++e) {
        const KxVec3 end = getVec(s);
        if (s.status() != QDataStream::Ok)
            return corrupt("bone ends");
        if (!end.isFinite())
            return fail(QStringLiteral("the file is damaged: bone \"%1\" has an end that is not finite").arg(bone->getName()));
        ends.append(end);
    }
    // The ends are set together after the last one has passed, so the bone is not left with part
    // of a list.
    bone->setEnds(ends);
    return true;
}

// Builds the top nodes, each figure with its bones, and then numbers everything for the parts of
// the file that follow.
bool SceneReader::readFigures(QDataStream &s)
{
    const quint32 tops = getCount(s, U8Bytes + MinNodeBytes);
    if (s.status() != QDataStream::Ok)
        return corrupt("node count");
    for (quint32 t = 0; t < tops; ++t) {
        quint8 kind = 0;
        s >> kind;
        // Also keeps BoneKind out, which readNodeBody() would turn into a bone without a figure.
        if (s.status() != QDataStream::Ok || kind > SkeletonKind)
            return corrupt("node kind");
        std::unique_ptr<KxNode> node(readNodeBody(s, kind));
        if (!node)
            return false;
        if (kind == SkeletonKind && !readBones(s, static_cast<KxSkeleton *>(node.get())))
            return false;
        if (kind == SkeletonKind && m_version >= MeshFileVersion && !readMeshFile(s, static_cast<KxSkeleton *>(node.get())))
            return false;
        m_tops.push_back(std::move(node));
    }
    // Numbering waits until the figures are complete, because bones and their properties take
    // numbers as well and would shift all that follow.
    for (const auto &node : m_tops)
        enumerateNode(node.get(), &m_builtins);
    quint32 builtinCount = 0;
    s >> builtinCount >> m_selection;
    if (s.status() != QDataStream::Ok)
        return corrupt("node table");
    // The stored count confirms that the rebuilt nodes number the same way as the saved ones. With
    // a difference, later item and reference numbers would point at the wrong objects.
    if (builtinCount != quint32(m_builtins.size()))
        return corrupt("node table size");
    // -1 stands for no selection; any other number must belong to a node, not to a property, an
    // object or a modifier.
    if (m_selection < -1 || m_selection >= m_builtins.size()
        || (m_selection >= 0 && !qobject_cast<KxNode *>(m_builtins[m_selection])))
        return corrupt("selection");
    return true;
}

bool SceneReader::readMeshFile(QDataStream &s, KxSkeleton *figure)
{
    const QString stored = getString(s);
    const double scale = getDouble(s);
    if (s.status() != QDataStream::Ok)
        return corrupt("glTF file");
    // A figure without a mesh file still stores a scale, which is read to keep the stream in step
    // and then ignored.
    if (stored.isEmpty())
        return true;
    if (!(scale > 0.0) || !std::isfinite(scale))
        return fail(QStringLiteral("the file is damaged: figure \"%1\" has a bad mesh scale").arg(figure->getName()));
    // An absolute stored name passes through unchanged; a relative one is taken from the scene
    // file's folder.
    const QString path = QDir(QFileInfo(m_fileName).absolutePath()).absoluteFilePath(stored);
    // The figure keeps its bones and motion without the file; only its
    // meshes are missing then.
    QString why;
    if (!KxGltfImporter::attachMeshes(figure, path, scale, &why)) {
        qWarning().noquote() << QStringLiteral("%1: the meshes of \"%2\" are not shown: %3").arg(m_fileName, figure->getName(), why);
        figure->setMeshFile(path, scale);
    }
    return true;
}

// Reads the class table, then the plug-in objects in either form: plain entries before version 5,
// one zlib stream from version 5 on. Both forms end in readObjectEntries().
bool SceneReader::readObjects(QDataStream &s)
{
    const quint32 classes = getCount(s, MinClassBytes);
    if (s.status() != QDataStream::Ok)
        return corrupt("class table");
    QVector<KxClassFactory *> factories;
    for (quint32 c = 0; c < classes; ++c) {
        const QString name = getString(s);
        QByteArray guidBytes(GuidBytes, Qt::Uninitialized);
        if (s.status() != QDataStream::Ok || s.readRawData(guidBytes.data(), GuidBytes) != GuidBytes)
            return corrupt("class table");
        const KxGUID guid = KxGUID::fromBytes(guidBytes);
        // The GUID decides first; the class name is the fallback when the GUID is null or no
        // loaded class has it.
        KxClassFactory *factory = guid.isNull() ? nullptr : kxPluginMgr->findClassFactory(guid);
        if (!factory)
            factory = kxPluginMgr->findClassFactory(name);
        // An unknown class ends the load instead of being skipped: entries name their class by its
        // index in this table, so a gap would shift the later ones.
        if (!factory)
            return fail(QStringLiteral("the scene needs class %1 (%2), which no loaded plug-in provides")
                            .arg(name, guid.toString()));
        factories.append(factory);
    }

    if (m_version < PackedObjectsVersion) {
        const quint32 objects = getCount(s, MinObjectBytes);
        if (s.status() != QDataStream::Ok)
            return corrupt("object table");
        return readObjectEntries(s, objects, factories, false);
    }
    quint32 objects = 0, inflatedSize = 0;
    s >> objects >> inflatedSize;
    const quint32 packedSize = getCount(s, 1);
    // An entry inflates to at least 8 bytes, so 3 objects need an inflated size of 24 or more. The
    // product is formed in 64 bits because it can exceed 32.
    if (s.status() != QDataStream::Ok || qint64(objects) * MinObjectBytes > inflatedSize)
        return corrupt("object table");
    // Checked before any memory is set aside for the output. The limit lies below 2^31, so the int
    // conversions that follow keep their values.
    if (inflatedSize > maxInflatedSize())
        return fail(QStringLiteral("the scene's objects would take more than %1 MiB").arg(maxInflatedSize() / (1024 * 1024)));
    // The stream is read where it lies in the file (the body starts with it).
    const qint64 at = s.device()->pos();
    if (s.skipRawData(int(packedSize)) != int(packedSize))
        return corrupt("object table");
    if (!inflateObjects(QByteArray::fromRawData(m_data.constData() + at, int(packedSize)), inflatedSize))
        return false;
    QDataStream entries(m_inflated);
    entries.setVersion(QDataStream::Qt_5_15);
    // The entries must use up the inflated bytes exactly, as the body itself must be used up in
    // readChecked().
    return readObjectEntries(entries, objects, factories, true) && (entries.atEnd() || corrupt("object table"));
}

// Inflates in steps to exactly the size the file gives, so a stream that
// inflates further (a zip bomb) stops there instead of exhausting memory.
bool SceneReader::inflateObjects(const QByteArray &packed, quint32 size)
{
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return fail(QStringLiteral("out of memory"));
    const auto end = qScopeGuard([&z] { inflateEnd(&z); });
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    z.avail_in = uInt(packed.size());
    // Room grows with what actually comes out, not with what the file claims.
    m_inflated.reserve(int(qMin<qint64>(size, qint64(packed.size()) * 8 + 1)));
    const qint64 chunk = 1 << 20;
    int ret = Z_OK;
    while (ret == Z_OK) {
        const int done = m_inflated.size();
        // Offers one byte more than the stated size, so excess output shows. For a size of 100 the
        // first turn has room for 101 bytes: a correct stream fills 100, while a longer one
        // reaches 101 and is refused below. That check also keeps done at or below size, so room
        // is at least 1.
        const int room = int(qMin<qint64>(chunk, qint64(size) + 1 - done));
        m_inflated.resize(done + room);
        z.next_out = reinterpret_cast<Bytef *>(m_inflated.data() + done);
        z.avail_out = uInt(room);
        ret = inflate(&z, Z_NO_FLUSH);
        // Cuts off the part of the room that inflate() did not fill, so the array's size is the
        // true amount of output.
        m_inflated.resize(done + room - int(z.avail_out));
        if (ret == Z_BUF_ERROR && z.avail_out == 0)
            ret = Z_OK;  // the output was full; more room comes next turn
        if (m_inflated.size() > qint64(size))
            return fail(QStringLiteral("the scene's objects inflate to more than the file says (damaged or hostile)"));
    }
    // A stream that was cut short leaves the loop without Z_STREAM_END. Input left over, or less
    // output than stated, is damage as well.
    if (ret != Z_STREAM_END || z.avail_in != 0 || m_inflated.size() != qint64(size))
        return corrupt("packed objects");
    return true;
}

// With shared, the sections stay in the stream's own bytes (m_inflated)
// instead of being copied out.
bool SceneReader::readObjectEntries(QDataStream &s, quint32 objects, const QVector<KxClassFactory *> &factories,
                                    bool shared)
{
    // Objects are created here but not loaded; their bytes wait in m_blobs until each object
    // exists. The three lists grow together, so index k means the same object in all of them.
    for (quint32 k = 0; k < objects; ++k) {
        quint32 classIndex = 0;
        s >> classIndex;
        const quint32 size = getCount(s, 1);
        if (s.status() != QDataStream::Ok)
            return corrupt("object table");
        if (classIndex >= quint32(factories.size()))
            return corrupt("object class");
        QByteArray blob;
        if (shared) {
            const qint64 at = s.device()->pos();
            if (s.skipRawData(int(size)) != int(size))
                return corrupt("object");
            // This array points into m_inflated without copying, so m_inflated must not change or
            // be freed while the blobs are in use.
            blob = QByteArray::fromRawData(m_inflated.constData() + at, int(size));
        } else {
            blob = QByteArray(int(size), Qt::Uninitialized);
            if (s.readRawData(blob.data(), int(size)) != int(size))
                return corrupt("object");
        }
        KxClassFactory *factory = factories[int(classIndex)];
        QObject *created = factory->createObject();
        auto *base = qobject_cast<KxBase *>(created);
        // A factory can return any QObject. One that is not a KxBase has no place in the table and
        // is deleted here, as nobody else holds it.
        if (!base) {
            delete created;
            return fail(QStringLiteral("class factory of %1 made no scene object").arg(factory->className()));
        }
        m_objects.append(base);
        m_attached.append(false);
        m_blobs.append(blob);
    }
    return true;
}

// Hands plug-in objects to the nodes that carry them as data items, and marks each one as
// attached.
bool SceneReader::readDataItems(QDataStream &s)
{
    const quint32 attachments = getCount(s, ItemBytes);
    if (s.status() != QDataStream::Ok)
        return corrupt("data items");
    for (quint32 a = 0; a < attachments; ++a) {
        qint32 nodeNumber = -1, objectNumber = -1;
        s >> nodeNumber >> objectNumber;
        // In 64 bits: a crafted number must not overflow on the way.
        const qint64 number = qint64(objectNumber) - m_builtins.size();
        // With 10 host objects, object number 12 means plug-in object 2, while number 9 gives -1
        // and is refused because it names a host object.
        if (s.status() != QDataStream::Ok || nodeNumber < 0 || nodeNumber >= m_builtins.size() || number < 0
            || number >= m_objects.size())
            return corrupt("data items");
        const int k = int(number);
        auto *node = qobject_cast<KxNode *>(m_builtins[nodeNumber]);
        auto *item = qobject_cast<KxElementData *>(m_objects[k].data());
        // An object can be attached once; with a second owner it would be deleted twice.
        if (!node || !item || m_attached[k])
            return corrupt("data item owner");
        node->addDataItem(item);
        m_attached[k] = true;
    }
    return true;
}

// Lets each object read its own sections. References met on the way are collected in m_file, since
// their targets may not be loaded yet.
bool SceneReader::loadSections()
{
    m_file.reset(new KxInFile(m_fileName, int(m_version)));
    for (int k = 0; k < m_objects.size(); ++k) {
        QDataStream sections(m_blobs[k]);
        sections.setVersion(QDataStream::Qt_5_15);
        while (!sections.atEnd()) {
            quint16 id = 0;
            sections >> id;
            const quint32 size = getCount(sections, 1);
            if (sections.status() != QDataStream::Ok)
                return corrupt("section");
            QByteArray content(int(size), Qt::Uninitialized);
            if (sections.readRawData(content.data(), int(size)) != int(size))
                return corrupt("section");
            // Loading one object can run code that deletes another, so the guarded pointer is
            // looked at again for each section.
            KxBase *object = m_objects[k];
            if (!object)
                return fail(QStringLiteral("an object was deleted while the file was read"));
            m_file->beginSection(object, short(id), content);
            object->loadSection(m_file.get(), short(id));
            m_file->endSection();
            if (m_file->hasError())
                return fail(m_file->errorString());
        }
    }
    // The blobs may point into m_inflated, so they go before its memory does.
    m_blobs.clear();
    m_inflated = QByteArray();
    return true;
}

// Turns the collected numbers into pointers after all sections are loaded, so an object may refer
// to one that comes later in the file.
bool SceneReader::resolveReferences()
{
    const QVector<KxInFile::Reference> references = m_file->takeReferences();
    const int total = m_builtins.size() + m_objects.size();
    // The whole list is checked before the first setPointer() call, so a bad number is found while
    // no pointer has been set.
    for (const KxInFile::Reference &r : references) {
        if (r.target < -1 || r.target >= total)
            return corrupt("reference");
    }
    for (const KxInFile::Reference &r : references) {
        KxBase *target = nullptr;
        // With 10 host and 3 plug-in objects, numbers up to 12 are valid: 4 is a host object and
        // 11 is plug-in object 1. For -1 the target stays null, and setPointer() is still called
        // with it.
        if (r.target >= 0)
            target = r.target < m_builtins.size() ? m_builtins[r.target] : m_objects[r.target - m_builtins.size()].data();
        if (!r.object)
            continue;
        r.object->setPointer(m_file.get(), r.id, r.index, target);
        if (m_file->hasError())
            return fail(m_file->errorString());
    }
    // An object that is neither a data item nor referenced can have no
    // owner (a writer never stores one); it would only leak.
    QVector<bool> reached = m_attached;
    for (const KxInFile::Reference &r : references) {
        if (r.target >= m_builtins.size())
            reached[r.target - m_builtins.size()] = true;
    }
    for (int k = 0; k < m_objects.size(); ++k) {
        // Deleting one object may already have removed a later one that it owned; its guard is
        // null then and the entry is skipped.
        if (!reached[k] && m_objects[k]) {
            delete m_objects[k].data();
            m_objects[k] = nullptr;
        }
    }
    return true;
}

// Does nothing after a successful apply(), which leaves both lists empty; otherwise it frees all
// that read() built.
void SceneReader::discard()
{
    // The figures take their data items along, and an owner comes before
    // what it owns in the object table; the guards skip whatever an owner
    // already deleted.
    m_builtins.clear();
    m_tops.clear();
    for (int k = 0; k < m_objects.size(); ++k) {
        if (!m_attached.value(k) && m_objects[k])
            delete m_objects[k].data();
    }
    m_objects.clear();
}

// Replaces the current scene with what read() built. There is no way back from the first line on,
// so everything that can reject the file has to happen in read().
void SceneReader::apply()
{
    kxScene->clear();
    kxScene->setTimeStep(m_settings.timeStep);
    // The exact frame time follows the rounded step that it belongs to; files before version 4
    // have only the step.
    if (m_settings.frameTime > 0.0)
        kxScene->setFrameTime(m_settings.frameTime);
    kxScene->setAnimRange(KxTimeRange(m_settings.animStart, m_settings.animEnd));
    kxScene->setPlayRange(KxTimeRange(m_settings.playStart, m_settings.playEnd));
    // Ownership leaves the reader here; a scene without sound passes null.
    kxScene->setAudio(m_settings.audio.release());
    kxScene->setAudioStartFrame(m_settings.audioStartFrame);
    KxNode *selection = m_selection >= 0 ? qobject_cast<KxNode *>(m_builtins[m_selection]) : nullptr;
    for (auto &node : m_tops)
        kxScene->addNode(node.release());
    m_tops.clear();
    kxScene->setTime(m_settings.time);
    // Set after the nodes have been added, so the selected node is part of the scene by then.
    kxScene->setPrimarySelection(selection);

    // From here on the objects belong to the scene (through their data
    // items) or to whoever took them in setPointer().
    const QVector<QPointer<KxBase>> objects = m_objects;
    // The reader lets go of the objects before the callbacks run, so its destructor cannot delete
    // what the scene now owns. The local copy still has guards, which skip an object that an
    // earlier callback deleted.
    m_objects.clear();
    for (const QPointer<KxBase> &object : objects) {
        if (object)
            object->postLoadFile(m_file.get());
    }
    // The old scene is gone at this point, so a late error is logged and the load still counts as
    // successful.
    if (m_file && m_file->hasError())
        qWarning().noquote() << QStringLiteral("%1: %2").arg(m_fileName, m_file->errorString());
    // The history up to here belongs to the scene that was replaced and to the steps of installing
    // the new one.
    kxUndoStack->clear();
    kxScene->update();
}

}

bool KxSceneFile::load(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot open: %2").arg(fileName, file.errorString());
        return false;
    }
    // The size is checked before readAll(), so an oversized file is not pulled into memory; one of
    // exactly the limit is accepted.
    if (file.size() > maxFileSize()) {
        if (error)
            *error = QStringLiteral("%1: file is too large for a scene file").arg(fileName);
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("%1: cannot read: %2").arg(fileName, file.errorString());
        return false;
    }
    return loadFromData(data, fileName, error, true);
}

// With apply false, the data is built, checked and freed again, and the current scene stays as it
// is. The file name serves the messages and is also the base for relative sound and mesh paths; if
// it is empty, those are looked up from the working directory.
bool KxSceneFile::loadFromData(const QByteArray &data, const QString &fileName, QString *error, bool apply)
{
    SceneReader reader(data, fileName.isEmpty() ? QStringLiteral("scene") : fileName);
    if (!reader.read(error))
        return false;
    if (apply)
        reader.apply();
    return true;
}
