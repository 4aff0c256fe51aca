/*
 * Saves the scene to a single checksummed byte array and rebuilds it from one. SceneWriter numbers
 * the host objects first, then saves plug-in objects, which can pull in more objects through their
 * references, and lays out the file only when those tables are complete. SceneReader builds
 * figures and plug-in objects aside, feeds each object its sections, turns stored numbers into
 * pointers, and replaces the current scene only after all of that has succeeded. Both sides depend
 * on enumerateNode() producing the same numbers.
 */
#include "kxscenefile.h"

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
#include "kxoutfile.h"
#include "kxquat.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QVector>

#include <cmath>
#include <memory>
#include <vector>

using namespace KxFileEncoding;

namespace {

// The file, in QDataStream's big-endian encoding (Qt 5.15). f32 and f64
// travel as their bit patterns; str is a u32 byte count and that much UTF-8.
//
//   header    "KXSCENE\0", u32 format version
//   settings  i32 time, time step, play start, play end, anim start, anim end,
//             audio start frame; u8 has audio [str file, i32 length, f64 factor]
//             (the file relative to the scene file's folder when it lies in
//             or below it, else absolute)
//   figures   u32 count; each: u8 kind (0 node, 1 figure), node, and for a
//             figure u32 bone count, each bone: node, i32 parent, i32 follow
//             (indices into the figure's bones, -1 for none), and from
//             version 2 on u32 end count, each end: 3 f32 (offset from the
//             bone's origin); from version 3 on a figure then has str glTF
//             file (its meshes; relative to the scene file's folder when
//             inside it, empty for none) and f64 the scale it was read with
//   node      str name, str label, u8 hidden, 3 f32 origin, u8 rotation order,
//             u32 property count, properties, u8 has object [str name,
//             u32 modifier count, each: u8 kind (0 modifier, 1 morph),
//             str name, a morph's value channel as a property], and from
//             version 3 on u8 has rest [4 f32 rest rotation (x, y, z, w),
//             3 f32 rest scale]
//   property  str name, str label, u8 flags (1 hidden, 2 animatable),
//             i32 XYZ interest, f32 min, f32 max, f32 static value,
//             u32 key count, each key: i32 time, f32 value
//   table     u32 number of host objects, i32 selection (-1 for none)
//   classes   u32 count; each: str class name, 16-byte GUID
//   objects   u32 count; each: u32 class index, u32 size, that many bytes of
//             sections (u16 id, u32 size, content)
//   items     u32 count; each: i32 node number, i32 object number
//   checksum  MD5 of all that comes before, 16 bytes
//
// Host objects are numbered in file order (a node, its float properties,
// its object, the object's modifiers with their value channels, then a
// figure's bones in the same way); plug-in objects follow them.
const char Magic[8] = {'K', 'X', 'S', 'C', 'E', 'N', 'E', '\0'};
const int ChecksumSize = 16;
const quint8 NodeKind = 0;
const quint8 SkeletonKind = 1;
const quint8 ModifierKind = 0;
const quint8 MorphKind = 1;
const quint8 BoneKind = 0xff;  // never stored: bones are known by their place
const quint32 BoneEndsVersion = 2;  // the first version that stores bone ends
const quint32 MeshFileVersion = 3;  // the first with rest transforms and glTF files

// Smallest encodings from the layout above, used to bound counts by the
// bytes left.
const int U8Bytes = 1;
const int I32Bytes = 4;
const int F32Bytes = 4;
const int EmptyStringBytes = 4;
const int GuidBytes = 16;
const int HeaderBytes = int(sizeof Magic) + I32Bytes;
const int KeyBytes = I32Bytes + F32Bytes;
// These minimums count empty strings, no list entries and no optional parts: a property takes at
// least 29 bytes, a node 27, a bone 35 or, with its end count, 39. Too large a minimum would
// reject valid files, so a field added to the format may only be counted where every version that
// is read that way stores it.
const int MinPropertyBytes = 2 * EmptyStringBytes + U8Bytes + I32Bytes + 3 * F32Bytes + I32Bytes;
const int MinNodeBytes = 2 * EmptyStringBytes + U8Bytes + 3 * F32Bytes + U8Bytes + I32Bytes + U8Bytes;
const int BoneLinkBytes = 2 * I32Bytes;
const int EndBytes = 3 * F32Bytes;
const int MinBoneBytesBeforeEnds = MinNodeBytes + BoneLinkBytes;
const int MinBoneBytes = MinBoneBytesBeforeEnds + I32Bytes;
const int MinModifierBytes = U8Bytes + EmptyStringBytes;
const int MinClassBytes = EmptyStringBytes + GuidBytes;
const int MinObjectBytes = 2 * I32Bytes;
const int ItemBytes = 2 * I32Bytes;

QByteArray checksum(const char *data, int size)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(data, size), QCryptographicHash::Md5);
}

QString className(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

// Other kinds of property are left out of both the numbering and the file, so the two stay in
// step.
QList<KxFloatProperty *> floatProperties(const KxNode *node)
{
    QList<KxFloatProperty *> list;
    for (int i = 0; i < node->getNumProperties(); ++i) {
        if (auto *p = qobject_cast<KxFloatProperty *>(node->getProperty(i)))
            list.append(p);
    }
    return list;
}

// Numbers every host object a plug-in object can refer to, in an order that
// the reader reproduces from the rebuilt figures.
void enumerateNode(KxNode *node, QVector<KxBase *> *list)
{
    // A node with three float properties and an object with one morph gets these numbers: node 0,
    // properties 1 to 3, object 4, morph 5, its value channel 6. Changing the order here, or
    // adding a kind of object, shifts the numbers that existing files rely on.
    list->append(node);
    for (KxFloatProperty *p : floatProperties(node))
        list->append(p);
    if (KxObject *object = node->getObject()) {
        list->append(object);
        for (int m = 0; m < object->getNumModifiers(); ++m) {
            KxModifier *modifier = object->getModifier(m);
            list->append(modifier);
            if (auto *morph = qobject_cast<KxMorph *>(modifier)) {
                if (morph->getValueChannel())
                    list->append(morph->getValueChannel());
            }
        }
    }
    if (auto *skeleton = qobject_cast<KxSkeleton *>(node)) {
        // getAllBones() supplies the whole figure in one go, so the recursion stops at bones: a
        // bone must not list bones of its own, or they would be numbered twice.
        if (skeleton->getSkeleton() == skeleton && !qobject_cast<KxBone *>(node)) {
            for (KxBone *bone : skeleton->getAllBones())
                enumerateNode(bone, list);
        }
    }
}

QList<KxNode *> topLevelNodes()
{
    QList<KxNode *> list;
    for (KxNode *node : kxScene->getNodes()) {
        // Bones are written as part of their figure, so they are no top-level entries even if the
        // scene lists them.
        if (!qobject_cast<KxBone *>(node))
            list.append(node);
    }
    return list;
}

// ---------------------------------------------------------------- writing

class SceneWriter
{
public:
    // Sound files in or below baseDir are stored relative to it.
    explicit SceneWriter(const QString &baseDir = QString()) : m_baseDir(baseDir) {}
    // The output is assigned only on success, and unlike in the public functions error must not be
    // null.
    bool write(QByteArray *data, QString *error);

private:
    struct Attachment
    {
        qint32 node;
        qint32 object;
    };

    // Returns an object's number, and on first sight gives a plug-in object the next free one and
    // queues it for saving. Host objects must be numbered before the first call, as plug-in
    // numbers start after theirs.
    qint32 resolve(const KxBase *object);
    void numberHostObjects(const QList<KxNode *> &tops);
    QVector<Attachment> collectDataItems();
    bool saveObjects(QVector<QByteArray> *blobs);
    void writeSettings(QDataStream &s) const;
    bool writeFigures(QDataStream &s, const QList<KxNode *> &tops);
    void writeBones(QDataStream &s, const KxSkeleton *skeleton);
    void writeNodeBody(QDataStream &s, const KxNode *node);
    void writeProperty(QDataStream &s, const KxFloatProperty *p);
    bool writeObjects(QDataStream &s, const QVector<QByteArray> &blobs, const QVector<Attachment> &attachments);
    bool fits(const QDataStream &s, qint64 more = 0);
    bool fail(const QString &message);

    // Host objects in numbering order; the index is the number.
    QVector<KxBase *> m_builtins;
    QHash<const KxBase *, qint32> m_numbers;
    // Plug-in objects in numbering order; entry k has the number m_builtins.size() + k, and
    // m_objectClass[k] is its index in m_classes.
    QVector<const KxBase *> m_objects;
    QVector<KxClassFactory *> m_classes;
    QHash<KxClassFactory *, int> m_classIndex;
    QVector<int> m_objectClass;
    QString m_error;
    QString m_baseDir;
};

// Keeps the first message and returns false, so that callers can fail and return in one statement.
bool SceneWriter::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

// Whether the stream is sound and the file, with more bytes still to come
// and the checksum, stays within what a reader accepts.
bool SceneWriter::fits(const QDataStream &s, qint64 more)
{
    if (!m_error.isEmpty())
        return false;
    if (s.status() != QDataStream::Ok)
        return fail(QStringLiteral("the scene could not be encoded (out of memory)"));
    const qint64 limit = KxSceneFile::maxFileSize();
    // The checksum is added after the last check, so its 16 bytes are counted each time. With a
    // limit of 1000, 900 bytes written and 84 to come just fit.
    if (s.device()->size() + more + ChecksumSize > limit)
        return fail(QStringLiteral("the scene is too large to save: a scene file holds at most %1 MiB")
                        .arg(limit / (1024 * 1024)));
    return true;
}

qint32 SceneWriter::resolve(const KxBase *object)
{
    if (!object)
        return -1;
    auto it = m_numbers.constFind(object);
    if (it != m_numbers.constEnd())
        return it.value();
    // Anything still unnumbered has to be recreated by a class factory on loading, so an object
    // without one cannot be stored.
    KxClassFactory *factory = kxPluginMgr->findClassFactory(className(object));
    if (!factory) {
        qWarning().noquote() << QStringLiteral("Scene file: %1 \"%2\" has no class factory; a reference to it is saved as none")
                                    .arg(className(object), object->objectName());
        return -1;
    }
    if (!m_classIndex.contains(factory)) {
        m_classIndex.insert(factory, m_classes.size());
        m_classes.append(factory);
    }
    // With 40 host objects the first plug-in object gets 40 and the next 41. The number is
    // recorded before the object is saved, so objects that refer to each other in a circle find
    // each other's numbers and are queued only once.
    const qint32 number = m_builtins.size() + m_objects.size();
    m_numbers.insert(object, number);
    m_objects.append(object);
    m_objectClass.append(m_classIndex.value(factory));
    return number;
}

void SceneWriter::numberHostObjects(const QList<KxNode *> &tops)
{
    for (KxNode *node : tops)
        enumerateNode(node, &m_builtins);
    m_numbers.reserve(m_builtins.size());
    for (int i = 0; i < m_builtins.size(); ++i)
        m_numbers.insert(m_builtins[i], i);
}

// Persistent data items are the roots through which plug-in objects are
// reached; numbering them numbers what they refer to as they are saved.
QVector<SceneWriter::Attachment> SceneWriter::collectDataItems()
{
    QVector<Attachment> attachments;
    for (KxBase *base : qAsConst(m_builtins)) {
        auto *node = qobject_cast<KxNode *>(base);
        if (!node)
            continue;
        for (int d = 0; d < node->getNumDataItems(); ++d) {
            KxElementData *item = node->getDataItem(d);
            // Items that are not persistent are not saved from here, though a reference from
            // another object can still bring one in.
            if (!item || !item->isPersistent())
                continue;
            const qint32 number = resolve(item);
            if (number >= 0)
                attachments.append({m_numbers.value(node), number});
        }
    }
    return attachments;
}

bool SceneWriter::saveObjects(QVector<QByteArray> *blobs)
{
    auto resolver = [this](const KxBase *object) { return resolve(object); };
    const qint64 limit = KxSceneFile::maxFileSize();
    qint64 total = 0;
    // Each save() may resolve new objects, which join the end of the list and are saved in turn,
    // so the loop ends once no new object turns up. The blobs come out in the order of m_objects.
    for (int k = 0; k < m_objects.size(); ++k) {  // grows while objects are saved
        KxOutFile out(m_objects[k], resolver);
        m_objects[k]->save(&out);
        QByteArray sections = out.takeSections();
        if (out.hasError())
            return fail(QStringLiteral("cannot save %1: %2").arg(className(m_objects[k]), out.errorString()));
        // Added up during the loop, so that a scene with many mid-sized objects is refused before
        // all their sections are held in memory.
        total += MinObjectBytes + sections.size();
        if (total > limit)
            return fail(QStringLiteral("the scene is too large to save: a scene file holds at most %1 MiB")
                            .arg(limit / (1024 * 1024)));
        blobs->append(sections);
    }
    return true;
}

void SceneWriter::writeSettings(QDataStream &s) const
{
    const KxTimeRange play = kxScene->getPlayRange();
    const KxTimeRange anim = kxScene->getAnimRange();
    s << qint32(kxScene->getTime()) << qint32(kxScene->getTimeStep()) << qint32(play.start) << qint32(play.end)
      << qint32(anim.start) << qint32(anim.end) << qint32(kxScene->getAudioStartFrame());
    const KxAudioClip *audio = kxScene->getAudio();
    s << quint8(audio ? 1 : 0);
    if (audio) {
        QString name = audio->getFileName();
        // A scene and its sound can be moved together if the track lies in or below the scene's
        // folder. A path leading upwards, or one that stays absolute because it is on another
        // drive, is stored as it was.
        if (!m_baseDir.isEmpty() && !name.isEmpty() && QFileInfo(name).isAbsolute()) {
            const QString relative = QDir(m_baseDir).relativeFilePath(name);
            if (!relative.startsWith(QLatin1String("../")) && relative != QLatin1String("..")
                && QFileInfo(relative).isRelative())
                name = relative;
        }
        putString(s, name);
        s << qint32(audio->getLength());
        putDouble(s, audio->getFactor());
    }
}

void SceneWriter::writeProperty(QDataStream &s, const KxFloatProperty *p)
{
    // There is no return value: the error stays in m_error, and the next fits() in writeFigures()
    // ends the save.
    if (!m_error.isEmpty())
        return;
    putString(s, p->getName());
    putString(s, p->getLabel());
    s << quint8((p->isHidden() ? 1 : 0) | (p->canAnimate() ? 2 : 0)) << qint32(p->getXYZInterest());
    putFloat(s, p->getMin());
    putFloat(s, p->getMax());
    putFloat(s, p->getStaticValue());
    // Checked before the keys go in: a figure's keys alone can outgrow what
    // a byte array holds long before the figure ends.
    if (!fits(s, I32Bytes + qint64(p->getNumKeys()) * KeyBytes))
        return;
    s << quint32(p->getNumKeys());
    for (const KxFloatProperty::Key &key : p->keys()) {
        s << qint32(key.time);
        putFloat(s, key.value);
    }
}

void SceneWriter::writeNodeBody(QDataStream &s, const KxNode *node)
{
    putString(s, node->getName());
    putString(s, node->getLabel());
    s << quint8(node->isHidden() ? 1 : 0);
    putVec(s, node->getOrigin());
    s << quint8(node->getRotationOrder().order());
    const QList<KxFloatProperty *> props = floatProperties(node);
    s << quint32(props.size());
    for (const KxFloatProperty *p : props)
        writeProperty(s, p);
    const KxObject *object = node->getObject();
    s << quint8(object ? 1 : 0);
    if (object) {
        putString(s, object->objectName());
        s << quint32(object->getNumModifiers());
        for (int m = 0; m < object->getNumModifiers(); ++m) {
            const KxModifier *modifier = object->getModifier(m);
            const auto *morph = qobject_cast<const KxMorph *>(modifier);
            // A morph that has no value channel goes out as a plain modifier, since the reader
            // expects a property after every morph.
            const bool withChannel = morph && morph->getValueChannel();
            s << quint8(withChannel ? MorphKind : ModifierKind);
            putString(s, modifier->getName());
            if (withChannel)
                writeProperty(s, morph->getValueChannel());
        }
    }
    s << quint8(node->hasRestTransform() ? 1 : 0);
    if (node->hasRestTransform()) {
        const KxQuat r = node->getRestRotation();
        for (int i = 0; i < 4; ++i)
            putFloat(s, float(r[i]));
        putVec(s, node->getRestScale());
    }
}

void SceneWriter::writeBones(QDataStream &s, const KxSkeleton *skeleton)
{
    const QList<KxBone *> bones = skeleton->getAllBones();
    // Maps each bone to its place in the list. A null parent or one outside the figure is not in
    // the map and becomes -1.
    QHash<const KxBone *, qint32> index;
    index.reserve(bones.size());
    for (int i = 0; i < bones.size(); ++i)
        index.insert(bones[i], i);
    s << quint32(bones.size());
    for (const KxBone *bone : bones) {
        writeNodeBody(s, bone);
        // The reader accepts a parent only if it has a smaller index, so getAllBones() has to list
        // parents before their children.
        s << index.value(bone->getParentBone(), -1) << index.value(bone->getFollowBone(), -1);
        const QVector<KxVec3> ends = bone->getEnds();
        s << quint32(ends.size());
        for (const KxVec3 &end : ends)
            putVec(s, end);
    }
}

bool SceneWriter::writeFigures(QDataStream &s, const QList<KxNode *> &tops)
{
    s << quint32(tops.size());
    for (const KxNode *node : tops) {
        const auto *skeleton = qobject_cast<const KxSkeleton *>(node);
        s << quint8(skeleton ? SkeletonKind : NodeKind);
        writeNodeBody(s, node);
        if (skeleton) {
            writeBones(s, skeleton);
            QString meshFile = skeleton->getMeshFile();
            if (!meshFile.isEmpty() && !m_baseDir.isEmpty()) {
                const QString relative = QDir(m_baseDir).relativeFilePath(meshFile);
                if (!relative.startsWith(QLatin1String("..")) && QDir::isRelativePath(relative))
                    meshFile = relative;
            }
            putString(s, meshFile);
            putDouble(s, skeleton->getMeshScale());
        }
        // Also catches an error left behind by writeProperty(), which cannot report it itself.
        if (!fits(s))
            return false;
    }
    // The reader compares this with the number of host objects it has rebuilt, which shows up a
    // difference in count before any reference is resolved.
    s << quint32(m_builtins.size());
    s << qint32(m_numbers.value(kxScene->getPrimarySelection(), -1));
    return true;
}

bool SceneWriter::writeObjects(QDataStream &s, const QVector<QByteArray> &blobs, const QVector<Attachment> &attachments)
{
    s << quint32(m_classes.size());
    for (KxClassFactory *factory : qAsConst(m_classes)) {
        putString(s, factory->className());
        s.writeRawData(factory->getGUID().toBytes().constData(), GuidBytes);
    }
    // Everything still to come is added up before it goes in. Blobs of 10 and 20 bytes with one
    // data item need 4 + 18 + 28 for the objects and 4 + 8 for the item, 62 bytes in all.
    qint64 objectBytes = I32Bytes;
    for (const QByteArray &blob : blobs)
        objectBytes += MinObjectBytes + blob.size();
    if (!fits(s, objectBytes + I32Bytes + qint64(attachments.size()) * ItemBytes))
        return false;
    s << quint32(m_objects.size());
    for (int k = 0; k < m_objects.size(); ++k) {
        s << quint32(m_objectClass[k]) << quint32(blobs[k].size());
        s.writeRawData(blobs[k].constData(), blobs[k].size());
    }
    s << quint32(attachments.size());
    for (const Attachment &a : attachments)
        s << a.node << a.object;
    return fits(s);
}

bool SceneWriter::write(QByteArray *data, QString *error)
{
    const QList<KxNode *> tops = topLevelNodes();
    // The order matters: plug-in numbers start after the last host number, data items lead to the
    // first plug-in objects, and saving those finds the rest. The class and object tables are only
    // complete afterwards, which is why nothing goes into the stream before.
    numberHostObjects(tops);
    const QVector<Attachment> attachments = collectDataItems();
    QVector<QByteArray> blobs;
    if (!saveObjects(&blobs)) {
        *error = m_error;
        return false;
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream s(&buffer);
    s.setVersion(QDataStream::Qt_5_15);
    s.writeRawData(Magic, sizeof Magic);
    s << quint32(KxSceneFile::FormatVersion);
    writeSettings(s);
    if (!fits(s) || !writeFigures(s, tops) || !writeObjects(s, blobs, attachments)) {
        *error = m_error;
        return false;
    }
    // The checksum covers the header as well, and is appended directly to the array once the
    // buffer no longer uses it.
    buffer.close();
    bytes.append(checksum(bytes.constData(), bytes.size()));
    *data = bytes;
    return true;
}

// ---------------------------------------------------------------- reading

struct SceneSettings
{
    qint32 time = 0, timeStep = 160, playStart = 0, playEnd = 0, animStart = 0, animEnd = 0, audioStartFrame = 0;
    // Owned here until apply() hands it to the scene, so a failed load frees it.
    std::unique_ptr<KxAudioClip> audio;
};

// Loads in two steps. read() checks the data and builds everything in members, without changing
// kxScene itself, and apply(), to be called only after read() has returned true, hands the result
// over. Whatever has not been handed over is deleted by the destructor, which covers both a failed
// load and one that was never applied.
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
    // If existing is given it is filled in, and its name must match the stored one. Otherwise a
    // new property is made with owner and added to addTo; a null addTo means that the property had
    // to exist already.
    bool readProperty(QDataStream &s, KxFloatProperty *existing, KxBase *owner, KxNode *addTo);
    KxNode *readNodeBody(QDataStream &s, quint8 kind);
    bool readBones(QDataStream &s, KxSkeleton *skeleton);
    bool readEnds(QDataStream &s, KxBone *bone);
    bool readFigures(QDataStream &s);
    bool readMeshFile(QDataStream &s, KxSkeleton *figure);
    bool readObjects(QDataStream &s);
    bool readDataItems(QDataStream &s);
    bool loadSections();
    bool resolveReferences();
    void discard();

    QByteArray m_data;
    QString m_fileName;
    QString m_error;
    SceneSettings m_settings;
    std::vector<std::unique_ptr<KxNode>> m_tops;
    // Raw pointers to the nodes in m_tops and to what hangs on them, indexed by object number.
    QVector<KxBase *> m_builtins;
    qint32 m_selection = -1;
    // Plug-in objects, with number m_builtins.size() + k at index k. A QPointer turns null when
    // its object is deleted, which may happen through another object that owns it.
    QVector<QPointer<KxBase>> m_objects;
    // Whether object k has been given to a node as a data item; discard() leaves such an object to
    // its node.
    QVector<bool> m_attached;
    QVector<QByteArray> m_blobs;  // each object's sections until they are loaded
    quint32 m_version = 0;
    // Kept after read(), because apply() passes it to postLoadFile().
    std::unique_ptr<KxInFile> m_file;
};

bool SceneReader::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

bool SceneReader::corrupt(const char *where)
{
    return fail(QStringLiteral("the file is damaged or truncated (%1)").arg(QLatin1String(where)));
}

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
    const quint32 keys = getCount(s, KeyBytes);
    if (s.status() != QDataStream::Ok)
        return corrupt("property");
    KxFloatProperty *p = existing;
    if (p) {
        // Existing properties are matched by position, and the name check makes sure that the
        // values land in the right one.
        if (p->getName() != name)
            return fail(QStringLiteral("the file is damaged: property \"%1\" found where \"%2\" belongs").arg(name, p->getName()));
    } else {
        if (!addTo)
            return corrupt("property owner");
        p = new KxFloatProperty(owner, name, label, value);
        addTo->addProperty(p);
    }
    p->setLabel(label);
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
        // Times must strictly increase: 0, 160, 160 fails at the third key. The first key may have
        // any time, negative ones included.
        if (k > 0 && time <= lastTime)
            return fail(QStringLiteral("the file is damaged: keys of \"%1\" are out of order").arg(name));
        lastTime = time;
        p->setValue(v, time);
    }
    p->setCanAnimate(flags & 2);
    return true;
}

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
    // Checked while it is still a plain byte, as the cast to the enum below would let any value
    // through.
    if (order > KxRotationOrder::ZYX) {
        fail(QStringLiteral("the file is damaged: node \"%1\" has rotation order %2").arg(name).arg(order));
        return nullptr;
    }
    if (!origin.isFinite()) {
        fail(QStringLiteral("the file is damaged: node \"%1\" has an origin that is not finite").arg(name));
        return nullptr;
    }
    // The node is owned from here on, so each early return below deletes it.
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

    // A new node may already have float properties from its constructor. If there are three and
    // the file has five, entries 0 to 2 fill those and entries 3 and 4 become added properties.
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
                // The channel comes with the morph, so there is no node to add a new one to.
                if (!readProperty(s, morph->getValueChannel(), morph, nullptr))
                    return nullptr;
            } else {
                object->addModifier(new KxModifier(modifierName));
            }
        }
    }
    // In older files the node ends here, and it keeps whatever rest transform its constructor gave
    // it.
    if (m_version >= MeshFileVersion) {
        quint8 hasRest = 0;
        s >> hasRest;
        if (hasRest) {
            float r[4];
            for (float &c : r)
                c = getFloat(s);
            const KxVec3 scale = getVec(s);
            // Values from a failed read are not judged here, so that a truncated file is reported
            // as such by the status check below.
            if (s.status() == QDataStream::Ok
                && !(std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3])
                     && scale.isFinite())) {
                fail(QStringLiteral("the file is damaged: node \"%1\" has a rest transform that is not finite").arg(name));
                return nullptr;
            }
            KxQuat rest(r[0], r[1], r[2], r[3]);
            // The writer narrowed the rotation to floats, so its length can be slightly off 1.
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
    if (!ok && error)
        *error = QStringLiteral("%1: %2").arg(m_fileName, m_error);
    return ok;
}

bool SceneReader::readChecked()
{
    const int headerSize = HeaderBytes;
    // Signature and version are looked at before the checksum, so a file of another kind or of a
    // newer format gets its own message instead of being called damaged.
    if (m_data.size() < headerSize || memcmp(m_data.constData(), Magic, sizeof Magic) != 0)
        return fail(QStringLiteral("not a Posewright scene file"));
    QDataStream header(m_data);
    header.setVersion(QDataStream::Qt_5_15);
    header.skipRawData(sizeof Magic);
    header >> m_version;
    if (m_version == 0 || m_version > KxSceneFile::FormatVersion)
        return fail(QStringLiteral("scene file format version %1 is not supported (this version reads up to %2)")
                        .arg(m_version).arg(quint32(KxSceneFile::FormatVersion)));
    // The shortest file that gets past this has 28 bytes, 12 of header and 16 of checksum.
    if (m_data.size() < headerSize + ChecksumSize)
        return corrupt("too short");
    const int bodySize = m_data.size() - ChecksumSize;
    if (checksum(m_data.constData(), bodySize) != m_data.mid(bodySize))
        return fail(QStringLiteral("the file is damaged or truncated (checksum mismatch)"));

    // Reading stops at the checksum.
    const QByteArray body = QByteArray::fromRawData(m_data.constData(), bodySize);
    // The body only borrows the bytes of m_data, which therefore must not change while the stream
    // is in use.
    QDataStream s(body);
    s.setVersion(QDataStream::Qt_5_15);
    s.skipRawData(headerSize);

    // Building aside pushes nothing on the undo history.
    const bool undoWasEnabled = kxUndoStack->isEnabled();
    kxUndoStack->setEnabled(false);
    // Restores the previous state on every way out, failures included.
    const auto restoreUndo = qScopeGuard([undoWasEnabled] { kxUndoStack->setEnabled(undoWasEnabled); });
    // The steps stop at the first failure. References are resolved last, because a section can
    // refer to an object whose own sections are loaded later.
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
        // Relative to the scene file, not to the working directory, which undoes what
        // writeSettings() did.
        if (!path.isEmpty() && QFileInfo(path).isRelative())
            path = QFileInfo(m_fileName).absoluteDir().filePath(path);
        QString why;
        if (!path.isEmpty())
            st.audio.reset(KxAudioClip::fromFile(path, &why));
        // A silent clip of the stored length takes the place of a track that did not load; a
        // negative length counts as 0.
        if (!st.audio) {
            qWarning().noquote() << QStringLiteral("%1: the sound track cannot be played: %2")
                                        .arg(m_fileName, why.isEmpty() ? QStringLiteral("no file name") : why);
            st.audio.reset(new KxAudioClip(qMax<qint32>(0, length)));
        }
        st.audio->setFileName(path);
        // A NaN fails the comparison and infinity the second test; the clip then keeps the factor
        // it has.
        if (factor > 0.0 && std::isfinite(factor))
            st.audio->setFactor(factor);
    }
    return true;
}

bool SceneReader::readBones(QDataStream &s, KxSkeleton *skeleton)
{
    const bool withEnds = m_version >= BoneEndsVersion;
    // The end count exists from version 2 on, so older files need only 35 bytes for a bone instead
    // of 39.
    const quint32 bones = getCount(s, withEnds ? MinBoneBytes : MinBoneBytesBeforeEnds);
    if (s.status() != QDataStream::Ok)
        return corrupt("bone count");
    QVector<KxBone *> list;
    QVector<qint32> follows;
    for (quint32 i = 0; i < bones; ++i) {
        std::unique_ptr<KxNode> boneNode(readNodeBody(s, BoneKind));
        if (!boneNode)
            return false;
        // In a figure of three bones, bone 1 may have parent -1 or 0 and follow bone -1 to 2; a
        // parent of 1 or a follow bone of 3 is refused.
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
        // Ownership passes on only now, after the last check that can fail; until then boneNode
        // deletes the bone.
        boneNode.release();
        bone->setParentBone(parent >= 0 ? list[parent] : nullptr);
        skeleton->addBone(bone);
        list.append(bone);
        follows.append(follow);
    }
    // Follow bones are set in a second pass, when every index has a bone.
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
    bone->setEnds(ends);
    return true;
}

bool SceneReader::readFigures(QDataStream &s)
{
    const quint32 tops = getCount(s, U8Bytes + MinNodeBytes);
    if (s.status() != QDataStream::Ok)
        return corrupt("node count");
    for (quint32 t = 0; t < tops; ++t) {
        quint8 kind = 0;
        s >> kind;
        // Rejecting larger values also keeps out BoneKind, which only readBones() may pass on.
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
    // The numbering needs all figures complete, as a node's numbers depend on everything before
    // it.
    for (const auto &node : m_tops)
        enumerateNode(node.get(), &m_builtins);
    quint32 builtinCount = 0;
    s >> builtinCount >> m_selection;
    if (s.status() != QDataStream::Ok)
        return corrupt("node table");
    // A different count means that stored object numbers would point at the wrong objects.
    if (builtinCount != quint32(m_builtins.size()))
        return corrupt("node table size");
    // -1 stands for no selection; any other number has to belong to a node, since properties and
    // modifiers are numbered too.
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
    if (stored.isEmpty())
        return true;
    if (!(scale > 0.0) || !std::isfinite(scale))
        return fail(QStringLiteral("the file is damaged: figure \"%1\" has a bad mesh scale").arg(figure->getName()));
    // An absolute path is returned unchanged, a relative one is taken from the scene file's
    // folder.
    const QString path = QDir(QFileInfo(m_fileName).absolutePath()).absoluteFilePath(stored);
    // The figure keeps its bones and motion without the file; only its
    // meshes are missing then.
    QString why;
    if (!KxGltfImporter::attachMeshes(figure, path, scale, &why)) {
        qWarning().noquote() << QStringLiteral("%1: the meshes of \"%2\" are not shown: %3").arg(m_fileName, figure->getName(), why);
        // Keeps path and scale on the figure, so that saving again writes the reference.
        figure->setMeshFile(path, scale);
    }
    return true;
}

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
        // The GUID decides, and the name is only tried if the GUID is null or unknown. One class
        // that cannot be found fails the whole load.
        KxClassFactory *factory = guid.isNull() ? nullptr : kxPluginMgr->findClassFactory(guid);
        if (!factory)
            factory = kxPluginMgr->findClassFactory(name);
        if (!factory)
            return fail(QStringLiteral("the scene needs class %1 (%2), which no loaded plug-in provides")
                            .arg(name, guid.toString()));
        factories.append(factory);
    }

    const quint32 objects = getCount(s, MinObjectBytes);
    if (s.status() != QDataStream::Ok)
        return corrupt("object table");
    for (quint32 k = 0; k < objects; ++k) {
        quint32 classIndex = 0;
        s >> classIndex;
        const quint32 size = getCount(s, 1);
        if (s.status() != QDataStream::Ok)
            return corrupt("object table");
        if (classIndex >= quint32(factories.size()))
            return corrupt("object class");
        QByteArray blob(int(size), Qt::Uninitialized);
        if (s.readRawData(blob.data(), int(size)) != int(size))
            return corrupt("object");
        KxClassFactory *factory = factories[int(classIndex)];
        // Only creates the object; its bytes wait in m_blobs until loadSections(), which runs
        // after the data items have been attached to their nodes.
        QObject *created = factory->createObject();
        auto *base = qobject_cast<KxBase *>(created);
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
        if (s.status() != QDataStream::Ok || nodeNumber < 0 || nodeNumber >= m_builtins.size() || number < 0
            || number >= m_objects.size())
            return corrupt("data items");
        // With 40 host objects, object number 42 is entry 2.
        const int k = int(number);
        auto *node = qobject_cast<KxNode *>(m_builtins[nodeNumber]);
        auto *item = qobject_cast<KxElementData *>(m_objects[k].data());
        // m_attached stops an item from being given to two nodes, or twice to the same one.
        if (!node || !item || m_attached[k])
            return corrupt("data item owner");
        node->addDataItem(item);
        m_attached[k] = true;
    }
    return true;
}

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
            // Each section is copied out whole, so an object that reads only part of it, or does
            // not know its id, does not disturb the next section.
            QByteArray content(int(size), Qt::Uninitialized);
            if (sections.readRawData(content.data(), int(size)) != int(size))
                return corrupt("section");
            KxBase *object = m_objects[k];
            if (!object)
                return fail(QStringLiteral("an object was deleted while the file was read"));
            m_file->beginSection(object, short(id), content);
            object->loadSection(m_file.get(), short(id));
            m_file->endSection();
            // Only a reported error stops the load; reading past the end of a section leads to
            // default values and a warning.
            if (m_file->hasError())
                return fail(m_file->errorString());
        }
    }
    m_blobs.clear();
    return true;
}

bool SceneReader::resolveReferences()
{
    const QVector<KxInFile::Reference> references = m_file->takeReferences();
    const int total = m_builtins.size() + m_objects.size();
    // All numbers are checked before the first setPointer(), so a bad one is found while no object
    // has been linked. With 40 host and 5 plug-in objects, 44 is the last valid number.
    for (const KxInFile::Reference &r : references) {
        if (r.target < -1 || r.target >= total)
            return corrupt("reference");
    }
    for (const KxInFile::Reference &r : references) {
        KxBase *target = nullptr;
        // Host numbers come first. For -1, or for an object deleted in the meantime, null is
        // passed on, so the referring object still hears about that reference.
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
        if (!reached[k] && m_objects[k]) {
            delete m_objects[k].data();
            m_objects[k] = nullptr;
        }
    }
    return true;
}

void SceneReader::discard()
{
    // The figures take their data items along, and an owner comes before
    // what it owns in the object table; the guards skip whatever an owner
    // already deleted.
    m_builtins.clear();
    // Nodes go first: deleting them turns the entries for their data items null, and what is left
    // in m_objects is deleted below. After apply() both lists are empty and nothing happens here.
    m_tops.clear();
    for (int k = 0; k < m_objects.size(); ++k) {
        if (!m_attached.value(k) && m_objects[k])
            delete m_objects[k].data();
    }
    m_objects.clear();
}

void SceneReader::apply()
{
    // The old scene is dropped only now, when no step that can fail the load is left.
    kxScene->clear();
    kxScene->setTimeStep(m_settings.timeStep);
    kxScene->setAnimRange(KxTimeRange(m_settings.animStart, m_settings.animEnd));
    kxScene->setPlayRange(KxTimeRange(m_settings.playStart, m_settings.playEnd));
    kxScene->setAudio(m_settings.audio.release());
    kxScene->setAudioStartFrame(m_settings.audioStartFrame);
    KxNode *selection = m_selection >= 0 ? qobject_cast<KxNode *>(m_builtins[m_selection]) : nullptr;
    for (auto &node : m_tops)
        kxScene->addNode(node.release());
    m_tops.clear();
    kxScene->setTime(m_settings.time);
    kxScene->setPrimarySelection(selection);

    // From here on the objects belong to the scene (through their data
    // items) or to whoever took them in setPointer().
    const QVector<QPointer<KxBase>> objects = m_objects;
    // Emptied before the callbacks run, so that the destructor does not delete objects that now
    // have other owners. The local copy keeps its length if a callback deletes objects, whose
    // entries then read null.
    m_objects.clear();
    for (const QPointer<KxBase> &object : objects) {
        if (object)
            object->postLoadFile(m_file.get());
    }
    // Too late to fail, as the old scene is gone, so a late error is only logged.
    if (m_file && m_file->hasError())
        qWarning().noquote() << QStringLiteral("%1: %2").arg(m_fileName, m_file->errorString());
    // Loading cannot be undone: entries for the previous scene would refer to objects that it no
    // longer holds.
    kxUndoStack->clear();
    kxScene->update();
}

}

namespace {
// Shared by writer, reader and KxOutFile, so that whatever is saved can be loaded again under the
// same limit.
qint64 s_maxFileSize = KxSceneFile::MaxFileSize;
}

qint64 KxSceneFile::maxFileSize()
{
    return s_maxFileSize;
}

void KxSceneFile::setMaxFileSize(qint64 bytes)
{
    s_maxFileSize = qBound<qint64>(1, bytes, MaxFileSize);
}

bool KxSceneFile::saveToData(QByteArray *data, QString *error)
{
    QString why;
    // Without a base folder, sound and mesh paths are stored as the scene holds them.
    SceneWriter writer;
    if (!writer.write(data, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

bool KxSceneFile::save(const QString &fileName, QString *error)
{
    QByteArray data;
    QString why;
    SceneWriter writer(QFileInfo(fileName).absolutePath());
    if (!writer.write(&data, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(fileName, why);
        return false;
    }
    // Unbuffered, so a failing write reports the system's reason at once
    // (a buffered one loses it by the time the file is closed).
    QSaveFile file(fileName);
    const auto cannotWrite = [&] {
        if (error)
            *error = QStringLiteral("%1: cannot write: %2").arg(fileName, file.errorString());
        // QSaveFile writes to a temporary file, so an existing scene file stays as it was after a
        // failure.
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannotWrite();
    // A short write (the disk filling up) gives no reason; the next one does.
    for (qint64 done = 0; done < data.size();) {
        // write() may take fewer bytes than offered: of 10 bytes it could take 6, and the next
        // pass offers the last 4.
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            return cannotWrite();
        done += n;
    }
    // Puts the finished file in place of the target; only after this has worked is the undo stack
    // marked clean.
    if (!file.commit())
        return cannotWrite();
    kxUndoStack->setClean();
    return true;
}

bool KxSceneFile::load(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot open: %2").arg(fileName, file.errorString());
        return false;
    }
    // Tested before reading, so that an oversized file is not pulled into memory.
    if (file.size() > maxFileSize()) {
        if (error)
            *error = QStringLiteral("%1: file is too large for a scene file").arg(fileName);
        return false;
    }
    const QByteArray data = file.readAll();
    // readAll() returns what it got even after an error, which would otherwise show up as a
    // checksum mismatch.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("%1: cannot read: %2").arg(fileName, file.errorString());
        return false;
    }
    return loadFromData(data, fileName, error, true);
}

bool KxSceneFile::loadFromData(const QByteArray &data, const QString &fileName, QString *error, bool apply)
{
    // The name appears in messages and is the base for relative paths; a nameless load takes them
    // from the working directory.
    SceneReader reader(data, fileName.isEmpty() ? QStringLiteral("scene") : fileName);
    if (!reader.read(error))
        return false;
    // Without apply the data is fully decoded and then thrown away by the reader's destructor,
    // which makes this a check of the file.
    if (apply)
        reader.apply();
    return true;
}
