/*
 * Encodes the scene held by kxScene as one binary block and returns it in memory or writes it to
 * disk. SceneWriter first numbers the host objects, then saves and deflates the plug-in objects
 * reached from persistent data items. Only after that does it stream the header, settings,
 * figures, class table, packed objects and attachments, closed by a checksum. References are
 * stored as numbers shared by both stages, so numbering has to be complete before streaming
 * starts. The first failure is kept and ends the run before the caller receives any data.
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
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QScopeGuard>
#include <QVector>
#include <QtEndian>

#include <zlib.h>

using namespace KxFileEncoding;
using namespace KxSceneFileFormat;

namespace {

// Lists the scene's nodes without bones, since writeBones() stores those inside their skeleton.
// The order matters: numbering and figure output both follow this one list.
QList<KxNode *> topLevelNodes()
{
    QList<KxNode *> list;
    for (KxNode *node : kxScene->getNodes()) {
        if (!qobject_cast<KxBone *>(node))
            list.append(node);
    }
    return list;
}

// Holds the state of a single save. The numbering, class table and packed bytes are never reset,
// so each save needs a fresh writer; write() is the only entry point.
class SceneWriter
{
public:
    // Sound files in or below baseDir are stored relative to it.
    explicit SceneWriter(const QString &baseDir = QString()) : m_baseDir(baseDir) {}
    bool write(QByteArray *data, QString *error);

private:
    // Both members are numbers out of m_numbers: the node is a host object, while the item it
    // carries is numbered through resolve().
    struct Attachment
    {
        qint32 node;
        qint32 object;
    };

    qint32 resolve(const KxBase *object);
    void numberHostObjects(const QList<KxNode *> &tops);
    QVector<Attachment> collectDataItems();
    bool saveObjects();
    bool pack(const char *data, uInt size, int flush);
    void writeSettings(QDataStream &s) const;
    bool writeFigures(QDataStream &s, const QList<KxNode *> &tops);
    void writeBones(QDataStream &s, const KxSkeleton *skeleton);
    void writeNodeBody(QDataStream &s, const KxNode *node);
    void writeProperty(QDataStream &s, const KxFloatProperty *p);
    bool writeObjects(QDataStream &s, const QVector<Attachment> &attachments);
    bool fits(const QDataStream &s, qint64 more = 0);
    bool fail(const QString &message);

    // Host objects, numbered by their position here. The list must not grow once resolve() has
    // handed out a number, because plug-in numbers start at its size.
    QVector<KxBase *> m_builtins;
    QHash<const KxBase *, qint32> m_numbers;
    // Plug-in objects in numbering order: entry k has the number m_builtins.size() + k.
    // m_objectClass runs parallel to it and gives each entry's index in m_classes.
    QVector<const KxBase *> m_objects;
    QVector<KxClassFactory *> m_classes;
    QHash<KxClassFactory *, int> m_classIndex;
    QVector<int> m_objectClass;
    // Empty as long as nothing has failed; fits() and writeProperty() use that as their test.
    QString m_error;
    QString m_baseDir;
    // Zeroed because deflateInit() reads the allocator fields, where null selects zlib's own
    // allocator.
    z_stream m_zip = {};
    QByteArray m_packed;
    // Bytes fed to deflate so far, entry heads included; written ahead of the packed block as its
    // unpacked size.
    qint64 m_inflated = 0;
};

// Keeps the first message, so a later failure that merely follows from it cannot hide the cause.
// The constant false lets callers fail and return in one statement.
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
    if (s.device()->size() + more + ChecksumSize > limit)
        return fail(QStringLiteral("the scene is too large to save: a scene file holds at most %1 MiB")
                        .arg(limit / (1024 * 1024)));
    return true;
}

// Returns the number to store for a reference, or -1 for null and for an object without a class
// factory. An unknown object is numbered and queued in m_objects before it is saved, so objects
// that refer to each other find the existing number instead of recursing. With 5 host objects, the
// first plug-in object gets 5 and the next one 6.
qint32 SceneWriter::resolve(const KxBase *object)
{
    if (!object)
        return -1;
    auto it = m_numbers.constFind(object);
    if (it != m_numbers.constEnd())
        return it.value();
    KxClassFactory *factory = kxPluginMgr->findClassFactory(className(object));
    if (!factory) {
        qWarning().noquote() << QStringLiteral("Scene file: %1 \"%2\" has no class factory; a reference to it is saved as none")
                                    .arg(className(object), object->objectName());
        return -1;
    }
    // Classes enter the table on first use, so it lists just those that saved objects need.
    if (!m_classIndex.contains(factory)) {
        m_classIndex.insert(factory, m_classes.size());
        m_classes.append(factory);
    }
    const qint32 number = m_builtins.size() + m_objects.size();
    m_numbers.insert(object, number);
    m_objects.append(object);
    m_objectClass.append(m_classIndex.value(factory));
    return number;
}

// Gives the host objects the numbers from 0 upwards. It has to run before the first resolve(),
// which would otherwise treat a node as a plug-in object and hand out numbers that overlap.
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
            if (!item || !item->isPersistent())
                continue;
            // An item shared by two nodes gets one number but two attachments. An item without a
            // class factory yields -1 and is left out.
            const qint32 number = resolve(item);
            if (number >= 0)
                attachments.append({m_numbers.value(node), number});
        }
    }
    return attachments;
}

// Deflates data onto m_packed, which stays within the file limit.
bool SceneWriter::pack(const char *data, uInt size, int flush)
{
    const qint64 limit = KxSceneFile::maxFileSize();
    m_zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    m_zip.avail_in = size;
    const int chunk = 256 * 1024;
    for (;;) {
        const int done = m_packed.size();
        if (done > limit)
            return fail(QStringLiteral("the scene is too large to save: a scene file holds at most %1 MiB")
                            .arg(limit / (1024 * 1024)));
        m_packed.resize(done + chunk);
        m_zip.next_out = reinterpret_cast<Bytef *>(m_packed.data() + done);
        m_zip.avail_out = chunk;
        const int ret = deflate(&m_zip, flush);
        m_packed.resize(done + chunk - int(m_zip.avail_out));
        // Z_BUF_ERROR is not a failure here: it only says that no progress was possible, as when
        // an empty section is passed without a flush.
        if (ret == Z_STREAM_ERROR)
            return fail(QStringLiteral("the scene could not be encoded (deflate failed)"));
        // A full output chunk may mean that deflate still holds pending bytes, so consumed input
        // alone does not end the loop. When finishing, only Z_STREAM_END proves that the stream is
        // complete.
        if (flush == Z_FINISH ? ret == Z_STREAM_END : m_zip.avail_in == 0 && m_zip.avail_out > 0)
            break;
    }
    if (m_packed.size() > limit)
        return fail(QStringLiteral("the scene is too large to save: a scene file holds at most %1 MiB")
                        .arg(limit / (1024 * 1024)));
    return true;
}

// Each object's entry is deflated as soon as it is saved, so the entries
// are never held whole.
bool SceneWriter::saveObjects()
{
    auto resolver = [this](const KxBase *object) { return resolve(object); };
    // Fastest level: the framing repeats and packs well even so.
    if (deflateInit(&m_zip, Z_BEST_SPEED) != Z_OK)
        return fail(QStringLiteral("the scene could not be encoded (out of memory)"));
    const auto end = qScopeGuard([this] { deflateEnd(&m_zip); });
    // Saving an object can call resolve(), which appends to m_objects. The loop therefore indexes
    // and rereads the size; iterators could be invalidated. It ends because an object is queued
    // only once.
    for (int k = 0; k < m_objects.size(); ++k) {  // grows while objects are saved
        KxOutFile out(m_objects[k], resolver);
        m_objects[k]->save(&out);
        QByteArray sections = out.takeSections();
        if (out.hasError())
            return fail(QStringLiteral("cannot save %1: %2").arg(className(m_objects[k]), out.errorString()));
        // Counted before packing, so an oversized scene stops here, even if it would compress
        // well.
        m_inflated += MinObjectBytes + sections.size();
        if (m_inflated > maxInflatedSize())
            return fail(QStringLiteral("the scene is too large to save: its objects take more than %1 MiB")
                            .arg(maxInflatedSize() / (1024 * 1024)));
        // Each entry starts with its class index and the length of its sections, big-endian like
        // QDataStream's default byte order.
        uchar head[MinObjectBytes];
        qToBigEndian(quint32(m_objectClass[k]), head);
        qToBigEndian(quint32(sections.size()), head + I32Bytes);
        if (!pack(reinterpret_cast<const char *>(head), MinObjectBytes, Z_NO_FLUSH)
            || !pack(sections.constData(), uInt(sections.size()), Z_NO_FLUSH))
            return false;
    }
    return pack(nullptr, 0, Z_FINISH);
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
        if (!m_baseDir.isEmpty() && !name.isEmpty() && QFileInfo(name).isAbsolute()) {
            // With base folder /proj, /proj/snd/a.wav becomes snd/a.wav, while /other/a.wav would
            // become ../other/a.wav and so stays absolute. On Windows a file on another drive has
            // no relative path, which the last test catches.
            const QString relative = QDir(m_baseDir).relativeFilePath(name);
            if (!relative.startsWith(QLatin1String("../")) && relative != QLatin1String("..")
                && QFileInfo(relative).isRelative())
                name = relative;
        }
        putString(s, name);
        s << qint32(audio->getLength());
        putDouble(s, audio->getFactor());
    }
    // The step alone loses a rate that is no whole number of ticks (90 fps).
    putDouble(s, kxScene->getFrameTime());
}

// Does nothing once an error is set. It returns no result, so callers learn of a failure through
// their next fits().
void SceneWriter::writeProperty(QDataStream &s, const KxFloatProperty *p)
{
    if (!m_error.isEmpty())
        return;
    putString(s, p->getName());
    putString(s, p->getLabel());
    // Bit 0 marks a hidden property and bit 1 one that can be animated, so a property that is both
    // stores 3.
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

// The part common to plain nodes, skeletons and bones. Optional parts follow a flag byte of 0 or
// 1, and lists follow their count.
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
            // A morph without a value channel is stored as an ordinary modifier, by name only, so
            // MorphKind always has a property after it.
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

// Bones refer to each other by position in getAllBones(), not by the numbers in m_numbers. A
// parent or follow bone that is null or outside the list is stored as -1.
void SceneWriter::writeBones(QDataStream &s, const KxSkeleton *skeleton)
{
    const QList<KxBone *> bones = skeleton->getAllBones();
    QHash<const KxBone *, qint32> index;
    index.reserve(bones.size());
    for (int i = 0; i < bones.size(); ++i)
        index.insert(bones[i], i);
    s << quint32(bones.size());
    for (const KxBone *bone : bones) {
        writeNodeBody(s, bone);
        s << index.value(bone->getParentBone(), -1) << index.value(bone->getFollowBone(), -1);
        const QVector<KxVec3> ends = bone->getEnds();
        s << quint32(ends.size());
        for (const KxVec3 &end : ends)
            putVec(s, end);
    }
}

// Must receive the same list as numberHostObjects(), so that figures appear in the order in which
// they were numbered.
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
                // A mesh in or below the base folder is stored relative to it; one elsewhere keeps
                // its path. A path that is already relative is resolved against that same folder.
                const QString relative = QDir(m_baseDir).relativeFilePath(meshFile);
                if (!relative.startsWith(QLatin1String("..")) && QDir::isRelativePath(relative))
                    meshFile = relative;
            }
            putString(s, meshFile);
            putDouble(s, skeleton->getMeshScale());
        }
        if (!fits(s))
            return false;
    }
    s << quint32(m_builtins.size());
    // Looked up without resolve(): the object block is already finished, so a number given out now
    // would have no entry behind it.
    s << qint32(m_numbers.value(kxScene->getPrimarySelection(), -1));
    return true;
}

bool SceneWriter::writeObjects(QDataStream &s, const QVector<Attachment> &attachments)
{
    s << quint32(m_classes.size());
    for (KxClassFactory *factory : qAsConst(m_classes)) {
        putString(s, factory->className());
        s.writeRawData(factory->getGUID().toBytes().constData(), GuidBytes);
    }
    // Three counts precede the packed block. Its size and that of the attachment list are checked
    // before copying, so an oversized block never enters the stream.
    const qint64 objectBytes = 3 * I32Bytes + m_packed.size();
    if (!fits(s, objectBytes + I32Bytes + qint64(attachments.size()) * ItemBytes))
        return false;
    s << quint32(m_objects.size()) << quint32(m_inflated) << quint32(m_packed.size());
    s.writeRawData(m_packed.constData(), m_packed.size());
    // The stream has its own copy by now; dropping this one lowers peak memory.
    m_packed = QByteArray();
    s << quint32(attachments.size());
    for (const Attachment &a : attachments)
        s << a.node << a.object;
    return fits(s);
}

// Both pointers must be non-null. On failure *data is left untouched and *error holds the first
// message.
bool SceneWriter::write(QByteArray *data, QString *error)
{
    const QList<KxNode *> tops = topLevelNodes();
    numberHostObjects(tops);
    const QVector<Attachment> attachments = collectDataItems();
    if (!saveObjects()) {
        *error = m_error;
        return false;
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream s(&buffer);
    // Pins the encoding, so the bytes do not depend on the Qt release the program runs with.
    s.setVersion(QDataStream::Qt_5_15);
    s.writeRawData(Magic, sizeof Magic);
    s << quint32(KxSceneFile::FormatVersion);
    writeSettings(s);
    if (!fits(s) || !writeFigures(s, tops) || !writeObjects(s, attachments)) {
        *error = m_error;
        return false;
    }
    buffer.close();
    // The checksum covers everything before it, from the magic on, and is appended directly once
    // the buffer is closed.
    bytes.append(checksum(bytes.constData(), bytes.size()));
    *data = bytes;
    return true;
}

}

// No base folder is given, so paths are stored as they are. The undo stack is not marked clean, as
// nothing has reached the disk.
bool KxSceneFile::saveToData(QByteArray *data, QString *error)
{
    QString why;
    SceneWriter writer;
    if (!writer.write(data, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// The scene is encoded completely before the file is opened. QSaveFile then writes to a temporary
// file and replaces the target in commit(), so a failed save leaves an existing file intact.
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
    // Takes the error text before cancelling, which changes the file's error state.
    const auto cannotWrite = [&] {
        if (error)
            *error = QStringLiteral("%1: cannot write: %2").arg(fileName, file.errorString());
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannotWrite();
    // A short write (the disk filling up) gives no reason; the next one does.
    for (qint64 done = 0; done < data.size();) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            return cannotWrite();
        done += n;
    }
    if (!file.commit())
        return cannotWrite();
    // Only a committed file counts as saved; after a failure the scene still shows as modified.
    kxUndoStack->setClean();
    return true;
}
