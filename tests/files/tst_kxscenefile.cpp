/*
 * Tests that a scene written to bytes or to disk reads back the same, that older layouts still
 * load, and that bad input or a failed save leaves the open scene and the old file as they were. A
 * shared scene is built before each test row and turned into lines of text, and tests compare that
 * text before and after a save or load. Plug-in objects are reached through Qt's meta-object
 * calls, because their classes are not declared here. Byte helpers find, replace or unpack parts
 * of a saved file and renew its checksum, so that the loader gets as far as the part under test.
 * The scene, the undo stack and the file size limit are global, so tests that change the limit put
 * it back.
 */
#include "hosttestutil.h"
#include "kxtestsupport.h"

#include "kxaudioclip.h"
#include "kxbone.h"
#include "kxelementdata.h"
#include "kxfigureloader.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxoutfile.h"
#include "kxpluginmgr.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/resource.h>

namespace {

const float Tolerance = 0.0f;  // values travel as bit patterns: exact

QObject *makeObject(const char *className)
{
    // The class is looked up by name at run time, so a name that is not registered shows up only
    // here; buildScene checks the results before using them.
    return kxPluginMgr->createObject(QLatin1String(className));
}

// Everything a scene shows, as text, so that two scenes compare in one go
// and a difference names the value.
QStringList describeProperty(const KxFloatProperty *p)
{
    // Nine significant digits are enough to tell any two different floats apart, so equal text
    // means equal values and not merely close ones.
    QStringList lines;
    lines << QStringLiteral("  prop %1 label=%2 hidden=%3 anim=%4 xyz=%5 range=%6..%7 static=%8")
                 .arg(p->getName(), p->getLabel())
                 .arg(p->isHidden())
                 .arg(p->canAnimate())
                 .arg(p->getXYZInterest())
                 .arg(double(p->getMin()), 0, 'g', 9)
                 .arg(double(p->getMax()), 0, 'g', 9)
                 .arg(double(p->getStaticValue()), 0, 'g', 9);
    // Keys are listed even when canAnimate is false, since a property may keep keys after
    // animation is turned off and a save must not lose them.
    for (const KxFloatProperty::Key &k : p->keys())
        lines << QStringLiteral("    key %1 = %2").arg(k.time).arg(double(k.value), 0, 'g', 9);
    return lines;
}

// Works for plain nodes and bones alike. Parent and follow bones are given by name, as pointers
// differ after a load; a bone without one, and a node that is no bone, gets an empty name.
QStringList describeNode(const KxNode *n)
{
    QStringList lines;
    const auto *bone = qobject_cast<const KxBone *>(n);
    lines << QStringLiteral("%1 %2 label=%3 hidden=%4 origin=%5,%6,%7 order=%8 parent=%9 follow=%10")
                 .arg(QLatin1String(n->metaObject()->className()), n->getName(), n->getLabel())
                 .arg(n->isHidden())
                 .arg(double(n->getOrigin().x()), 0, 'g', 9)
                 .arg(double(n->getOrigin().y()), 0, 'g', 9)
                 .arg(double(n->getOrigin().z()), 0, 'g', 9)
                 .arg(n->getRotationOrder().toString())
                 .arg(bone && bone->getParentBone() ? bone->getParentBone()->getName() : QString())
                 .arg(bone && bone->getFollowBone() ? bone->getFollowBone()->getName() : QString());
    if (bone) {
        // One line per end, in list order, so both a lost end and a changed order show as a
        // difference.
        for (const KxVec3 &e : bone->getEnds())
            lines << QStringLiteral("  end %1,%2,%3").arg(double(e.x()), 0, 'g', 9).arg(double(e.y()), 0, 'g', 9).arg(double(e.z()), 0, 'g', 9);
    }
    // Properties of other types are passed over, so a difference in one of them would not show in
    // the comparison.
    for (int i = 0; i < n->getNumProperties(); ++i) {
        if (auto *p = qobject_cast<KxFloatProperty *>(n->getProperty(i)))
            lines << describeProperty(p);
    }
    // A node may have no object; then neither the object line nor modifier lines are written.
    if (const KxObject *o = n->getObject()) {
        lines << QStringLiteral("  object %1").arg(o->objectName());
        for (int m = 0; m < o->getNumModifiers(); ++m) {
            lines << QStringLiteral("  modifier %1 %2").arg(QLatin1String(o->getModifier(m)->metaObject()->className()),
                                                            o->getModifier(m)->getName());
            if (auto *morph = qobject_cast<KxMorph *>(o->getModifier(m)))
                lines << describeProperty(morph->getValueChannel());
        }
    }
    // Only class and name go into the text. The contents of the plug-in data are checked
    // separately through the links.
    for (int d = 0; d < n->getNumDataItems(); ++d)
        lines << QStringLiteral("  data %1 %2").arg(QLatin1String(n->getDataItem(d)->metaObject()->className()),
                                                    n->getDataItem(d)->getName());
    return lines;
}

QStringList describeScene()
{
    QStringList lines;
    lines << QStringLiteral("time=%1 step=%2 play=%3..%4 anim=%5..%6 audioStart=%7 selection=%8")
                 .arg(kxScene->getTime())
                 .arg(kxScene->getTimeStep())
                 .arg(kxScene->getPlayRange().start)
                 .arg(kxScene->getPlayRange().end)
                 .arg(kxScene->getAnimRange().start)
                 .arg(kxScene->getAnimRange().end)
                 .arg(kxScene->getAudioStartFrame())
                 .arg(kxScene->getPrimarySelection() ? kxScene->getPrimarySelection()->getName() : QString());
    // Without sound there is no audio line at all, so losing the clip changes the number of lines.
    if (const KxAudioClip *a = kxScene->getAudio())
        lines << QStringLiteral("audio %1 %2 %3").arg(a->getFileName()).arg(a->getLength()).arg(a->getFactor());
    for (const KxNode *n : kxScene->getNodes())
        lines << describeNode(n);
    return lines;
}

// Passes a null node through as null, so a test can chain this onto findNode and check once at the
// end.
KxElementData *findItem(KxNode *node)
{
    return node ? node->findDataItem(QStringLiteral("TestData")) : nullptr;
}

// The return type is given as a string because KxTestLink is not declared here. The string has to
// match the method's signature exactly; otherwise the call fails and the result stays null.
QObject *link(KxElementData *item, int index)
{
    QObject *result = nullptr;
    QMetaObject::invokeMethod(item, "getLink", QGenericReturnArgument("KxTestLink*", &result), Q_ARG(int, index));
    return result;
}

// The argument is the address of the pointer, not the pointer itself, as Qt's generic arguments
// require. False means either that the call could not be made or that the method itself returned
// false.
bool addLink(QObject *item, QObject *link)
{
    bool added = false;
    return QMetaObject::invokeMethod(item, "addLink", Q_RETURN_ARG(bool, added), QGenericArgument("KxTestLink*", &link))
           && added;
}

}

// Qt Test runs a _data slot before init, once for all its rows, and then runs init, the test and
// cleanup for each row. A _data slot that needs a scene therefore has to build its own.
class TestKxSceneFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void roundTrip();
    void previousVersionLoads();
    void frameTimeKept_data();
    void frameTimeKept();
    void referencesResolvedBeforePostLoad();
    void refusedFiles_data();
    void refusedFiles();
    void wrongClassReference();
    void unreadReferenceLeavesNoObject();
    void failedSaveKeepsOldFile();
    void missingDirectory();
    void oversizedSceneNotSaved();
    void failedWriteSaysWhy();
    void namesReadWhole();
    void keysTooLargeRefused();
    void packedObjects();
    void packedObjectsRefused_data();
    void packedObjectsRefused();

private:
    // Kept out of the slots section, since Qt Test would otherwise run these helpers as tests.
    void buildScene();
    QByteArray savedScene();

    // Shared by all tests and removed with the test object. Tests that count leftover files search
    // by part of the name, so each needs a file name of its own.
    QTemporaryDir m_dir;
};

void TestKxSceneFile::initTestCase()
{
    // When a check fails here, Qt Test runs none of the tests, which is right because the scene
    // needs the plug-in's classes.
    QVERIFY(loadHostTestPlugin());
    QVERIFY(m_dir.isValid());
}

void TestKxSceneFile::init()
{
    buildScene();
}

// Runs after failed tests too, so no row starts with nodes from the one before. Links parented to
// the test object outlive this call.
void TestKxSceneFile::cleanup()
{
    kxScene->clear();
}

// A figure with keys, morphs and extra properties, a plain node, and a test
// object graph (with a cycle) hanging off a data item of the figure.
void TestKxSceneFile::buildScene()
{
    kxScene->clear();
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(KxTestSupport::dataPath(QStringLiteral("demo-figure.json")), &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    auto *prop = new KxNode(QStringLiteral("Lamp"));
    prop->setLabel(QStringLiteral("Desk Lamp"));
    prop->setHidden(true);
    prop->setOrigin(KxVec3(1.5f, 0.25f, -3.0f));
    prop->setRotationOrder(KxRotationOrder::ZYX);
    kxScene->addNode(prop);

    // The bone's ends, its keys, the primary selection and a link's nodeRef all hang on this one
    // bone, so several kinds of reference to the same node are saved.
    KxBone *head = figure->findBone(QStringLiteral("head"));
    QVERIFY(head);
    // Ends as a motion file gives them: several on one bone, one on another.
    head->setEnds({KxVec3(0.125f, 7.5f, -0.25f), KxVec3(-1e-6f, 3.0f, 1.0f / 3.0f)});
    figure->findBone(QStringLiteral("lHand"))->setEnds({KxVec3(2.0f, -0.5f, 0.0f)});
    head->getXRotControl()->setValue(12.5f, 0);
    head->getXRotControl()->setValue(-40.125f, 960);
    head->getXRotControl()->setValue(3.0f, 4800);
    // A property with a static value and no keys, beside the keyed ones above, so both forms are
    // saved.
    figure->getYPosControl()->setStaticValue(0.875f);
    prop->getZScaleControl()->setValue(2.0f, 320);
    auto *smile = qobject_cast<KxMorph *>(figure->getObject()->findModifier(QStringLiteral("Smile")));
    QVERIFY(smile);
    smile->getValueChannel()->setValue(0.3f, 160);
    smile->getValueChannel()->setValue(0.9f, 480);
    // Keys kept by a property that no longer animates.
    auto *tone = qobject_cast<KxFloatProperty *>(figure->findProperty(QStringLiteral("muscleTone")));
    QVERIFY(tone);
    // Animation is on only while the keys are set and goes off last, so the property ends up with
    // two keys and anim=false.
    tone->setCanAnimate(true);
    tone->setValue(0.25f, 0);
    tone->setValue(0.75f, 960);
    tone->setCanAnimate(false);

    kxScene->setTimeStep(200);
    // The range starts below zero, so frame times have to be stored as signed numbers.
    kxScene->setAnimRange(KxTimeRange(-400, 9600));
    kxScene->setPlayRange(KxTimeRange(200, 4000));
    kxScene->setTime(1000);
    kxScene->setPrimarySelection(head);
    kxScene->setAudioStartFrame(3);
    auto *clip = new KxAudioClip(12345);
    clip->setFileName(QStringLiteral("voice.wav"));
    clip->setFactor(0.5);
    kxScene->setAudio(clip);

    auto *item = qobject_cast<KxElementData *>(makeObject("KxTestItem"));
    QObject *a = makeObject("KxTestLink");
    QObject *b = makeObject("KxTestLink");
    // Checked before any property is set, because a missing plug-in class would otherwise lead to
    // a null pointer in the next lines.
    QVERIFY(item && a && b);
    a->setProperty("label", QStringLiteral("first \"link\"\nwith ünïcode"));
    a->setProperty("number", -123456);
    // The sum is 0.30000000000000004 and not 0.3, a value that needs all the digits of a double.
    a->setProperty("amount", 0.1 + 0.2);
    a->setProperty("ratio", 1.0f / 3.0f);
    a->setProperty("flag", true);
    // 1e-300 is too small for a float and would become zero in one, and -0.0 tests that the sign
    // of a zero is kept.
    a->setProperty("doubles", QVariantList{1e-300, -0.0, 12345.678});
    a->setProperty("vec", QVariant::fromValue(KxVec3(1.25f, -2.5f, 1e-7f)));
    a->setProperty("nodeRef", QVariant::fromValue<QObject *>(head));
    a->setProperty("propertyRef", QVariant::fromValue<QObject *>(smile->getValueChannel()));
    // b is already made but not yet filled in. The loader meets the same situation, since in a
    // cycle one object has to be referred to before it has been read.
    a->setProperty("next", QVariant::fromValue<QObject *>(b));
    a->setProperty("extraSection", true);
    b->setProperty("label", QStringLiteral("second"));
    b->setProperty("nodeRef", QVariant::fromValue<QObject *>(prop));
    b->setProperty("propertyRef", QVariant::fromValue<QObject *>(figure->getXPosControl()));
    b->setProperty("next", QVariant::fromValue<QObject *>(a));  // a cycle
    QVERIFY(addLink(item, a));
    QVERIFY(addLink(item, b));
    // The item now has three entries but only two objects, so a loader that makes a new object for
    // each reference is found out.
    QVERIFY(addLink(item, a));  // referenced twice
    figure->addDataItem(item);
    // Lives only in memory: must not reach the file.
    figure->addDataItem(new KxElementData(QStringLiteral("Scratch"), false));
    // The links are not owned by the item; the figure's deletion of the
    // item leaves them, so they die with the test object.
    a->setParent(this);
    b->setParent(this);
}

// A failed save is only logged and the bytes are returned as they are, so a test that needs them
// has to check the result for itself.
QByteArray TestKxSceneFile::savedScene()
{
    QByteArray data;
    QString error;
    if (!KxSceneFile::saveToData(&data, &error))
        qWarning() << error;
    return data;
}

void TestKxSceneFile::roundTrip()
{
    // The text has to be taken before the save and the clear, as the nodes it describes are gone
    // afterwards.
    const QStringList before = describeScene();
    const QString fileName = m_dir.filePath(QStringLiteral("roundtrip.pws"));
    QString error;
    QVERIFY2(KxSceneFile::save(fileName, &error), qPrintable(error));

    kxScene->clear();
    QVERIFY2(KxSceneFile::load(fileName, &error), qPrintable(error));
    QStringList after = describeScene();
    QStringList expected = before;
    // The scratch item was added as one that is not saved, so it has to be missing after the load;
    // removing it from the expected text checks just that.
    expected.removeAll(QStringLiteral("  data KxElementData Scratch"));
    // A relative sound file is found beside the scene file.
    expected.replaceInStrings(QStringLiteral("audio voice.wav"),
                              QStringLiteral("audio ") + m_dir.filePath(QStringLiteral("voice.wav")));
    QCOMPARE(after, expected);

    // The object graph: values, host references and the cycle.
    KxNode *figure = kxScene->findNode(QStringLiteral("Demo"));
    KxElementData *item = findItem(figure);
    QVERIFY(item);
    // The owner has to be the newly loaded figure, not merely some node of the same name.
    QCOMPARE(item->getOwner(), figure);
    QCOMPARE(item->property("linkCount").toInt(), 3);
    QObject *a = link(item, 0);
    QObject *b = link(item, 1);
    QVERIFY(a && b && a != b);
    // Entries 0 and 2 were one object when saved and must be one object again, not two equal
    // copies.
    QCOMPARE(link(item, 2), a);
    QCOMPARE(a->property("label").toString(), QStringLiteral("first \"link\"\nwith ünïcode"));
    QCOMPARE(a->property("number").toInt(), -123456);
    QCOMPARE(a->property("amount").toDouble(), 0.1 + 0.2);
    QCOMPARE(a->property("ratio").toFloat(), 1.0f / 3.0f);
    QCOMPARE(a->property("flag").toBool(), true);
    const QVariantList doubles = a->property("doubles").toList();
    QCOMPARE(doubles.size(), 3);
    QCOMPARE(doubles[0].toDouble(), 1e-300);
    // -0.0 compares equal to 0.0, so only the sign bit shows whether it was kept.
    QVERIFY(std::signbit(doubles[1].toDouble()));
    QCOMPARE(doubles[2].toDouble(), 12345.678);
    QVERIFY(a->property("vec").value<KxVec3>().equals(KxVec3(1.25f, -2.5f, 1e-7f), Tolerance));
    auto *skeleton = qobject_cast<KxSkeleton *>(figure);
    // The reference has to lead to the bone in the new scene; the old one was deleted by the clear
    // above.
    QCOMPARE(a->property("nodeRef").value<QObject *>(), skeleton->findBone(QStringLiteral("head")));
    auto *smile = qobject_cast<KxMorph *>(figure->getObject()->findModifier(QStringLiteral("Smile")));
    QCOMPARE(a->property("propertyRef").value<QObject *>(), smile->getValueChannel());
    QCOMPARE(a->property("next").value<QObject *>(), b);
    // Together with the check before it this closes the cycle: a leads to b and b back to a.
    QCOMPARE(b->property("next").value<QObject *>(), a);
    QCOMPARE(b->property("nodeRef").value<QObject *>(), kxScene->findNode(QStringLiteral("Lamp")));
    QCOMPARE(b->property("propertyRef").value<QObject *>(), figure->getXPosControl());
    // Loading is not an edit, and undo steps that refer to the old scene's nodes must not outlive
    // them.
    QVERIFY(!kxUndoStack->canUndo());

    // Saving the loaded scene gives the same bytes again.
    QByteArray first;
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    first = file.readAll();
    file.close();
    // The item does not own its links, so the test object takes the loaded ones over, as
    // buildScene does for those it makes.
    a->setParent(this);
    b->setParent(this);
    // Set again as in buildScene, so that both saves start from the same link properties and their
    // bytes can be compared.
    a->setProperty("extraSection", true);
    // Saved beside the first, so the sound file is stored the same way.
    const QString again = m_dir.filePath(QStringLiteral("again.pws"));
    QVERIFY2(KxSceneFile::save(again, &error), qPrintable(error));
    QFile againFile(again);
    QVERIFY(againFile.open(QIODevice::ReadOnly));
    QCOMPARE(againFile.readAll(), first);
}

namespace {

// Takes the body without a checksum and appends the 16 bytes of its MD5. A file that still has its
// old checksum must lose it first, or that would count as part of the body.
QByteArray sealed(QByteArray body)
{
    return body + QCryptographicHash::hash(body, QCryptographicHash::Md5);
}

// Where a saved file's packed object block starts: u32 count, u32 inflated
// size, u32 packed size, the zlib stream; then only the data items and the
// checksum follow.
int packedObjectsAt(const QByteArray &file)
{
    // No offset to the block is stored in the file, so each position after the 12 bytes of magic
    // and version is tried until one fits. The smallest fit needs 40 bytes: 12 for the three
    // numbers, 8 for an empty zlib stream, 4 for the data item count and 16 for the checksum.
    const char *d = file.constData();
    for (int i = 12; i + 12 + 8 + 4 + 16 <= file.size(); ++i) {
        // Computed in 64 bits because at a wrong position the packed size can be any number up to
        // 4 GiB, which would overflow an int.
        const qint64 items = qint64(i) + 12 + qFromBigEndian<quint32>(d + i + 8);
        // The bound is tested first, as the later parts read at that offset. 0x78 is the usual
        // first byte of a zlib stream. Data items take 8 bytes each, so the count has to lead
        // exactly to the end: with 2 items the file ends at items + 4 + 16 + 16.
        if (items + 4 + 16 > file.size() || uchar(d[i + 12]) != 0x78
            || items + 4 + qint64(qFromBigEndian<quint32>(d + items)) * 8 + 16 != file.size())
            continue;
        // qUncompress expects the inflated size as four big-endian bytes in front of the stream.
        // The block holds that number, but the packed size stands between the two, so they are
        // joined here.
        QByteArray prefixed = file.mid(i + 4, 4) + file.mid(i + 12, int(items) - i - 12);
        if (qUncompress(prefixed).size() == int(qFromBigEndian<quint32>(d + i + 4)))
            return i;
    }
    return -1;
}

// The file with its object block replaced (the checksum made to fit).
QByteArray withObjectBlock(const QByteArray &file, const QByteArray &block)
{
    // Without a block the result is empty, and packedObjectsRefused checks for that, so a failed
    // search cannot pass for a refused file.
    const int at = packedObjectsAt(file);
    if (at < 0)
        return QByteArray();
    const int items = at + 12 + int(qFromBigEndian<quint32>(file.constData() + at + 8));
    // The old checksum is left out and a new one made; otherwise the loader would stop at the
    // checksum and never look at the block.
    return sealed(file.left(at) + block + file.mid(items, file.size() - 16 - items));
}

// Count and inflated size are written as given, even when they do not match the stream, which is
// how the bad rows are made. Only the packed size is taken from the stream itself.
QByteArray packedBlock(quint32 count, quint32 inflatedSize, const QByteArray &stream)
{
    QByteArray block(12, '\0');
    qToBigEndian(count, block.data());
    qToBigEndian(inflatedSize, block.data() + 4);
    qToBigEndian(quint32(stream.size()), block.data() + 8);
    return block + stream;
}

// A zlib stream of data (qCompress's, without its length in front).
QByteArray deflated(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

// The file as an older version wrote it: objects unpacked.
QByteArray withUnpackedObjects(const QByteArray &file, quint32 version)
{
    const int at = packedObjectsAt(file);
    if (at < 0)
        return QByteArray();
    // This size tells where the stream ends and the data items begin.
    const int packed = int(qFromBigEndian<quint32>(file.constData() + at + 8));
    QByteArray entries = qUncompress(file.mid(at + 4, 4) + file.mid(at + 12, packed));
    // The object count stays, while the two sizes and the stream give way to the plain entries.
    // With 40 packed bytes that hold 100, the file grows by 100 - 40 - 8 = 52 bytes.
    QByteArray unpacked = file.left(at + 4) + entries + file.mid(at + 12 + packed);
    // The checksum goes before the version is changed, since the new one has to cover the new
    // version number too.
    unpacked.chop(16);
    qToBigEndian(version, unpacked.data() + 8);
    return sealed(unpacked);
}

// A frame time as the settings store it, for hand-laid files.
quint64 settingsFrameTime(double seconds)
{
    // The bits are copied, as a cast would convert the value: 1.0 becomes 0x3ff0000000000000 and
    // not 1.
    quint64 bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    return bits;
}

// A file in the layout of format version 1, before bones had ends: a figure
// with two bones, keys on the tip, the tip selected.
QByteArray versionOneScene()
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // The length counts UTF-8 bytes, not characters, and no terminator follows: "tip" is written
    // as 0, 0, 0, 3 and its three letters. QDataStream's own string format is different, hence the
    // raw write.
    const auto str = [&s](const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        s << quint32(utf8.size());
        s.writeRawData(utf8.constData(), utf8.size());
    };
    // QDataStream writes a float as eight bytes by default, so the four bytes of the float are
    // sent as an integer.
    const auto f32 = [&s](float f) {
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        s << bits;
    };
    // Nodes and their float properties share one running number, and the selection is stored as
    // such a number.
    int numbered = 0;
    const auto key = [&](qint32 time, float value) {
        s << time;
        f32(value);
    };
    const auto node = [&](const KxNode &model, float x, bool keyed) {
        // Collected first because the count is written ahead of the properties. They come from a
        // newly made node of the same class, so the names and their order are the ones that class
        // really has.
        QList<const KxFloatProperty *> props;
        for (int i = 0; i < model.getNumProperties(); ++i) {
            if (const auto *p = qobject_cast<const KxFloatProperty *>(model.getProperty(i)))
                props.append(p);
        }
        str(model.getName());
        str(QStringLiteral("Label of ") + model.getName());
        s << quint8(0);
        for (float c : {x, 1.5f, -2.0f})
            f32(c);
        s << quint8(KxRotationOrder::ZXY) << quint32(props.size());
        for (int i = 0; i < props.size(); ++i) {
            str(props[i]->getName());
            str(props[i]->getLabel());
            s << quint8(2) << qint32(props[i]->getXYZInterest());
            // The last of the three is the static value, half the property's index, so that each
            // property gets a different one: index 3 gets 1.5, which the test looks for.
            for (float c : {-100.0f, 100.0f, 0.5f * i})
                f32(c);
            // Only the first property of a keyed node gets keys; any other writes a zero count and
            // no key data.
            const bool keys = keyed && i == 0;
            s << quint32(keys ? 2 : 0);
            if (keys) {
                key(0, 10.0f);
                key(480, -20.0f);
            }
        }
        s << quint8(0);  // no object
        // Must count exactly what was written above: the node itself and then its float
        // properties. Otherwise the selection would point at something else.
        numbered += 1 + props.size();
    };
    // The magic is eight bytes with the NUL included, so the length is given and not taken from
    // the string.
    s.writeRawData("KXSCENE\0", 8);
    s << quint32(1);
    // Seven 32-bit numbers, the first two being the time 320 and the step 160, and a zero byte for
    // no sound. The frame time that newer files add after this is not written.
    s << qint32(320) << qint32(160) << qint32(0) << qint32(4800) << qint32(0) << qint32(9600) << qint32(0) << quint8(0);
    s << quint32(1) << quint8(1);
    node(KxSkeleton(QStringLiteral("Old")), 0.0f, false);
    s << quint32(2);
    node(KxBone(QStringLiteral("root")), 1.0f, false);
    // The first number is the parent's index among the figure's bones, -1 for none. The 0 written
    // after the tip makes it a child of the root bone.
    s << qint32(-1) << qint32(-1);
    // Taken before the tip is written, as node() moves the counter on. If each node had 10 float
    // properties, the figure would hold 0 to 10, the root 11 to 21, and the tip would be 22.
    const int tip = numbered;
    node(KxBone(QStringLiteral("tip")), 2.0f, true);
    s << qint32(0) << qint32(-1);
    s << quint32(numbered) << qint32(tip);
    s << quint32(0) << quint32(0) << quint32(0);  // classes, objects, data items
    return bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

}

void TestKxSceneFile::previousVersionLoads()
{
    const QByteArray old = versionOneScene();
    QString error;
    QVERIFY2(KxSceneFile::loadFromData(old, QStringLiteral("old"), &error), qPrintable(error));
    auto *figure = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("Old")));
    QVERIFY(figure);
    QCOMPARE(figure->getNumBones(), 2);
    KxBone *root = figure->findBone(QStringLiteral("root"));
    KxBone *tip = figure->findBone(QStringLiteral("tip"));
    QVERIFY(root && tip);
    QCOMPARE(tip->getParentBone(), root);
    QCOMPARE(tip->getLabel(), QStringLiteral("Label of tip"));
    QVERIFY(tip->getOrigin().equals(KxVec3(2.0f, 1.5f, -2.0f), Tolerance));
    QCOMPARE(tip->getRotationOrder().order(), KxRotationOrder::ZXY);
    auto *keyed = qobject_cast<KxFloatProperty *>(tip->getProperty(0));
    QVERIFY(keyed);
    QCOMPARE(keyed->getNumKeys(), 2);
    QCOMPARE(keyed->getValue(480), -20.0f);
    // The bone was written with half of each index as its static value, so property 3 holds 1.5. A
    // reader that is off by one property would find 1.0 or 2.0.
    QCOMPARE(qobject_cast<KxFloatProperty *>(root->getProperty(3))->getStaticValue(), 1.5f);
    // Shows that the reader counts nodes and properties in the same way as the hand-made file.
    QCOMPARE(kxScene->getPrimarySelection(), tip);
    QCOMPARE(kxScene->getTime(), KxTime(320));
    QVERIFY(root->getEnds().isEmpty() && tip->getEnds().isEmpty());

    // Saved again, the file grows by an empty end count per bone, a "no
    // rest transform" byte per node, the figure's empty glTF file name and
    // scale and the scene's frame time, and nothing else, and reads back
    // the same.
    QCOMPARE(kxScene->getFrameTime(), 160.0 / KxTicksPerSecond);
    const QStringList loaded = describeScene();
    QByteArray again;
    QVERIFY2(KxSceneFile::saveToData(&again, &error), qPrintable(error));
    // The empty object block gains its inflated and packed sizes and an
    // empty zlib stream.
    QCOMPARE(again.size(), old.size() + 2 * 4 + 3 * 1 + 4 + 8 + 8 + 4 + 4 + 8);
    QCOMPARE(qFromBigEndian<quint32>(again.constData() + 8), quint32(KxSceneFile::FormatVersion));
    kxScene->clear();
    QVERIFY2(KxSceneFile::loadFromData(again, QStringLiteral("again"), &error), qPrintable(error));
    QCOMPARE(describeScene(), loaded);
}

// The step is the frame time in ticks, rounded. 30 fps with 160 whole ticks means 4800 ticks a
// second, so 1/90 s is 53.3 ticks and becomes 53, and 1001/24000 s is 200.2 and becomes 200.
void TestKxSceneFile::frameTimeKept_data()
{
    QTest::addColumn<double>("frameTime");
    QTest::addColumn<int>("step");
    QTest::newRow("90 fps as a BVH file writes it") << 0.0111111 << 53;
    QTest::newRow("90 fps") << 1.0 / 90 << 53;
    QTest::newRow("NTSC film") << 1001.0 / 24000 << 200;
    QTest::newRow("30 fps, whole ticks") << 1.0 / 30 << 160;
}

// A rate that is no whole number of ticks survives saving, to the bit; a
// file from before the frame time was stored runs at its step.
void TestKxSceneFile::frameTimeKept()
{
    QFETCH(double, frameTime);
    QFETCH(int, step);
    kxScene->clear();
    kxScene->setFrameTime(frameTime);
    const double before = kxScene->getFrameTime();
    // At 90 fps ten frames last 533.3 ticks, but ten steps of 53 make 530, so a time worked out
    // from the rounded step alone would drift.
    const KxTime tenth = kxScene->timeOfFrame(10);
    QByteArray data;
    QString error;
    QVERIFY2(KxSceneFile::saveToData(&data, &error), qPrintable(error));
    kxScene->clear();
    QVERIFY2(KxSceneFile::loadFromData(data, QStringLiteral("rate"), &error), qPrintable(error));
    // Compared with == because QCOMPARE allows doubles a small difference. The message prints 17
    // digits, enough to tell any two doubles apart.
    QVERIFY2(kxScene->getFrameTime() == before, qPrintable(QString::number(kxScene->getFrameTime(), 'g', 17)));
    QCOMPARE(kxScene->getTimeStep(), KxTime(step));
    QCOMPARE(kxScene->timeOfFrame(10), tenth);

    // Without sound the settings end with the frame time, before the figures.
    const int at = 12 + 7 * 4 + 1;
    QCOMPARE(qFromBigEndian<quint64>(data.constData() + at), settingsFrameTime(before));
    const QByteArray unpacked = withUnpackedObjects(data, 4);
    QVERIFY(!unpacked.isEmpty());
    // Version 3 is made in two steps: first the objects are unpacked, which gives version 4, and
    // then the eight bytes of the frame time are cut out.
    QByteArray old = unpacked.left(at) + unpacked.mid(at + 8);
    old.chop(16);
    qToBigEndian<quint32>(3, old.data() + 8);
    old += QCryptographicHash::hash(old, QCryptographicHash::Md5);
    kxScene->clear();
    QVERIFY2(KxSceneFile::loadFromData(old, QStringLiteral("version 3"), &error), qPrintable(error));
    QCOMPARE(kxScene->getTimeStep(), KxTime(step));
    // Only the step is left in such a file, so 90 fps comes back as 53/4800 s and not as 1/90 s.
    QVERIFY(kxScene->getFrameTime() == double(step) / KxTicksPerSecond);
}

void TestKxSceneFile::referencesResolvedBeforePostLoad()
{
    QString error;
    const QByteArray data = savedScene();
    QVERIFY(!data.isEmpty());
    std::unique_ptr<QObject> probe(makeObject("KxTestLink"));
    // The reset goes through a link made just for this, and it has to come before the load that
    // creates the links under test.
    QVERIFY(QMetaObject::invokeMethod(probe.get(), "resetLoadOrderCheck"));
    QVERIFY2(KxSceneFile::loadFromData(data, QStringLiteral("memory"), &error), qPrintable(error));
    KxElementData *item = findItem(kxScene->findNode(QStringLiteral("Demo")));
    QVERIFY(item);
    // Entry 2 is the same object as entry 0, so two rounds cover both links.
    for (int i = 0; i < 2; ++i) {
        QObject *l = link(item, i);
        l->setParent(this);
        // buildScene gives both links three references: a node, a property and the next link. All
        // three have to be set by the time of the post-load call, which may use them.
        QCOMPARE(l->property("referencesRead").toInt(), 3);
        QCOMPARE(l->property("referencesAtPostLoad").toInt(), 3);
        QCOMPARE(l->property("referenceAfterPostLoad").toBool(), false);
        QCOMPARE(l->property("postLoadCalls").toInt(), 1);
    }
}

void TestKxSceneFile::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");
    // Runs before init has built anything, so the rows make their own scene to damage.
    buildScene();
    const QByteArray good = savedScene();
    QVERIFY(good.size() > 100);
    // Cuts off the last 16 bytes before sealing. Input without a checksum therefore has to bring
    // 16 spare bytes, which some rows below append as zeros.
    auto resealed = [](QByteArray body) {
        body.chop(16);
        return body + QCryptographicHash::hash(body, QCryptographicHash::Md5);
    };

    QTest::newRow("empty") << QByteArray() << "not a Posewright scene file";
    QTest::newRow("foreign") << QByteArray("\x89PNG\r\n\x1a\n0000000000000000000000", 30) << "not a Posewright scene file";
    QTest::newRow("text") << QByteArray("var x = 1;\n") << "not a Posewright scene file";
    QTest::newRow("header only") << good.left(12) << "damaged or truncated";
    // The first cut falls within the settings, the second in the middle of the file and the last
    // takes one byte off the checksum.
    for (int cut : {20, good.size() / 2, good.size() - 1})
        QTest::newRow(qPrintable(QStringLiteral("truncated to %1").arg(cut))) << good.left(cut) << "damaged or truncated";
    QByteArray flipped = good;
    // One bit is changed and the checksum is left alone, so it no longer fits.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x40);
    QTest::newRow("flipped byte") << flipped << "checksum";
    QByteArray newer = good;
    // The version is big-endian at bytes 8 to 11, so the last byte alone turns it into 9. Sealing
    // the file again makes the version the only thing wrong.
    newer[11] = char(9);
    QTest::newRow("newer version") << resealed(newer) << "version 9 is not supported";
    QByteArray garbage(4000, '\0');
    // A fixed formula and not random numbers, so a failing run can be repeated with the same
    // bytes.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("garbage") << garbage << "not a Posewright scene file";
    QTest::newRow("garbage behind header") << resealed(good.left(12) + garbage) << "damaged";
    QByteArray hugeCount = good.left(12);
    {
        QDataStream s(&hugeCount, QIODevice::Append);
        // Valid settings followed by a node count of 2147483647 and no nodes. The count has to be
        // refused for what the file can hold, before memory is set aside for it.
        s << qint32(0) << qint32(160) << qint32(0) << qint32(0) << qint32(0) << qint32(0) << qint32(0) << quint8(0)
          << settingsFrameTime(160.0 / KxTicksPerSecond) << quint32(0x7fffffff);
    }
    QTest::newRow("huge count") << resealed(hugeCount + QByteArray(16, '\0')) << "damaged or truncated (node count)";
    // The exact frame time must round to the stored step.
    const auto withFrameTime = [&](qint32 step, double frameTime) {
        QByteArray bytes = good.left(12);
        QDataStream s(&bytes, QIODevice::Append);
        s << qint32(0) << step << qint32(0) << qint32(0) << qint32(0) << qint32(0) << qint32(0) << quint8(0)
          << settingsFrameTime(frameTime) << quint32(0);
        return resealed(bytes + QByteArray(16, '\0'));
    };
    // 1/90 s is 53.3 ticks and rounds to 53, not to the stored 160.
    QTest::newRow("frame time off its step") << withFrameTime(160, 1.0 / 90) << "frame time 0.011111111111111112 s does not fit time step 160";
    // A NaN makes comparisons with < and > false, so a check that looks only for values out of
    // range would let it through.
    QTest::newRow("frame time not a number") << withFrameTime(160, std::nan("")) << "does not fit time step 160";
    // A tenth of a tick rounds to 0, which is not the stored step of 1.
    QTest::newRow("frame time under a tick") << withFrameTime(1, 0.1 / KxTicksPerSecond) << "does not fit time step 1";
    // A billion seconds is 4.8 million million ticks, far outside 32 bits, so the check has to
    // cope with a value that no step can hold.
    QTest::newRow("frame time too long") << withFrameTime(std::numeric_limits<qint32>::max(), 1e9) << "does not fit time step";

    // A class no plug-in provides: rename the class and change its GUID.
    QByteArray unknown = good;
    const QByteArray guid = KxGUID::fromString(QStringLiteral("5B0E3A2C-7D41-4F1B-9C0A-1E2D3C4B5A69")).toBytes();
    const int at = unknown.indexOf(guid);
    QVERIFY(at > 0);
    unknown[at] = char(unknown[at] ^ 0xff);
    // Searched backwards from the GUID, since the class name stands ahead of it. The letter at
    // offset 9 is the final k, and replacing one letter keeps the length and all later offsets as
    // they were.
    const int name = unknown.lastIndexOf(QByteArray("KxTestLink"), at);
    QVERIFY(name > 0);
    unknown[name + 9] = 'q';
    QTest::newRow("unknown class") << resealed(unknown) << "needs class KxTestLinq";

    // The data item table ends the body: u32 count, then (node, object) pairs.
    QByteArray farObject = good;
    const int body = good.size() - 16;
    // The count can only be found from the end: with n pairs it stands 4 + 8n bytes before the
    // checksum. Each n is tried until the number there equals n; one item puts it at body - 12.
    int items = 1;
    while (items < 16 && qFromBigEndian<quint32>(good.constData() + body - 4 - 8 * items) != quint32(items))
        ++items;
    QVERIFY(items < 16);
    // The second number of the first pair is the object. The lowest 32-bit value has no positive
    // counterpart, so code that negates it or subtracts from it would overflow.
    qToBigEndian<qint32>(std::numeric_limits<qint32>::min(), farObject.data() + body - 8 * items + 4);
    QTest::newRow("object number at the bottom of the range") << resealed(farObject) << "damaged or truncated (data items)";

    // The head's end count sits just before its first end.
    const int firstEnd = good.indexOf(QByteArray::fromHex("3e00000040f00000be800000"));
    QVERIFY(firstEnd > 0);
    QCOMPARE(qFromBigEndian<quint32>(good.constData() + firstEnd - 4), quint32(2));
    QByteArray hugeEnds = good;
    qToBigEndian<quint32>(0x7fffffff, hugeEnds.data() + firstEnd - 4);
    QTest::newRow("huge end count") << resealed(hugeEnds) << "damaged or truncated (bone ends)";
    QByteArray moreEnds = good;
    // With 3 the reader takes the 12 bytes behind the two real ends for another end, and
    // everything after is read from the wrong place.
    qToBigEndian<quint32>(3, moreEnds.data() + firstEnd - 4);
    QTest::newRow("end count too large by one") << resealed(moreEnds) << "damaged";
    QByteArray fewerEnds = good;
    // With 1 the second end is left over, and its 12 bytes are read as whatever should follow the
    // ends.
    qToBigEndian<quint32>(1, fewerEnds.data() + firstEnd - 4);
    QTest::newRow("end count too small by one") << resealed(fewerEnds) << "damaged";

    // These last rows change the scene and save it, since the saver writes such values and it is
    // the loader that refuses them.
    KxBone *hand = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("Demo")))->findBone(QStringLiteral("lHand"));
    hand->setEnds({KxVec3(1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f)});
    QTest::newRow("end not finite") << savedScene() << "bone \"lHand\" has an end that is not finite";
    // Taken back before the next row, or that file would be refused for the bone's end and never
    // show the message about the origin.
    hand->setEnds({});

    KxNode *plain = kxScene->findNode(QStringLiteral("Lamp"));
    QVERIFY(plain);
    plain->setOrigin(KxVec3(0, std::numeric_limits<float>::infinity(), 0));
    QTest::newRow("origin not finite") << savedScene() << "node \"Lamp\" has an origin that is not finite";
    kxScene->clear();
}

void TestKxSceneFile::refusedFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    // Some history that a refused load must not lose.
    kxScene->getNode(0)->getXPosControl()->setValue(4.0f);
    const int undoSteps = kxUndoStack->count();
    // The pointers are kept as well as the text: a scene that was replaced by an equal one would
    // pass the text comparison but not this one.
    const QList<KxNode *> nodes = kxScene->getNodes();
    const QStringList before = describeScene();

    const QString fileName = m_dir.filePath(QStringLiteral("refused.pws"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    QString error;
    QVERIFY(!KxSceneFile::load(fileName, &error));
    QVERIFY2(error.startsWith(fileName + QStringLiteral(": ")), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(kxScene->getNodes(), nodes);
    QCOMPARE(describeScene(), before);
    QCOMPARE(kxUndoStack->count(), undoSteps);
    // A load that turns the undo stack off while it works has to turn it on again when it fails,
    // too.
    QVERIFY(kxUndoStack->isEnabled());
}

void TestKxSceneFile::wrongClassReference()
{
    KxElementData *item = findItem(kxScene->findNode(QStringLiteral("Demo")));
    QObject *a = link(item, 0);
    QObject *other = makeObject("KxTestOther");
    other->setParent(this);
    // Saving does not check what a reference points to, so the file is written without complaint.
    // The mismatch appears only on loading, when the link asks for another link and gets an object
    // of a different class.
    a->setProperty("next", QVariant::fromValue<QObject *>(other));
    const QByteArray data = savedScene();
    QVERIFY(!data.isEmpty());
    const QStringList before = describeScene();
    QString error;
    QVERIFY(!KxSceneFile::loadFromData(data, QStringLiteral("wrong.pws"), &error));
    QCOMPARE(error, QStringLiteral("wrong.pws: Failure to cast KxAssertCast"));
    QCOMPARE(describeScene(), before);
}

// A reference in a section this version skips leaves its object without any
// owner; the reader must not keep it alive.
void TestKxSceneFile::unreadReferenceLeavesNoObject()
{
    // This link has the test object as its parent, so it survives when the load below replaces the
    // scene and can go on answering the count.
    QObject *a = link(findItem(kxScene->findNode(QStringLiteral("Demo"))), 0);
    std::unique_ptr<QObject> other(makeObject("KxTestOther"));
    a->setProperty("futureRef", QVariant::fromValue<QObject *>(other.get()));
    auto liveOthers = [a]() {
        // If the call fails the count stays -1, and the check for at least one living object then
        // fails the test.
        int count = -1;
        QMetaObject::invokeMethod(a, "liveOthers", Q_RETURN_ARG(int, count));
        return count;
    };
    const int before = liveOthers();
    QVERIFY(before >= 1);
    const QByteArray data = savedScene();
    // Makes sure the reference really reached the file; without it the counts would match for the
    // wrong reason.
    QVERIFY(data.contains(QByteArray("KxTestOther")));
    QString error;
    // The first round reads the data without putting it into the scene, the second replaces the
    // scene. The extra object has to be gone after both.
    for (bool apply : {false, true}) {
        QVERIFY2(KxSceneFile::loadFromData(data, QStringLiteral("future.pws"), &error, apply), qPrintable(error));
        QCOMPARE(liveOthers(), before);
    }
    KxElementData *item = findItem(kxScene->findNode(QStringLiteral("Demo")));
    link(item, 0)->setParent(this);
    link(item, 1)->setParent(this);
}

void TestKxSceneFile::failedSaveKeepsOldFile()
{
    const QString fileName = m_dir.filePath(QStringLiteral("keep.pws"));
    QString error;
    QVERIFY2(KxSceneFile::save(fileName, &error), qPrintable(error));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();

    // The second link reports the error, so the save fails when part of the scene has already been
    // gone through.
    link(findItem(kxScene->findNode(QStringLiteral("Demo"))), 1)->setProperty("failSave", true);
    QVERIFY(!KxSceneFile::save(fileName, &error));
    QVERIFY2(error.contains(QStringLiteral("cannot save KxTestLink: refused to save")), qPrintable(error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // Hidden files are listed too, so a temporary file left behind by the failed save would be
    // counted.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("keep")).size(), 1);
}

void TestKxSceneFile::missingDirectory()
{
    QString error;
    // Several levels are missing, so creating the last directory alone would not be enough; saving
    // is expected to create none.
    const QString fileName = m_dir.filePath(QStringLiteral("no/such/dir/scene.pws"));
    QVERIFY(!KxSceneFile::save(fileName, &error));
    QVERIFY2(error.startsWith(fileName + QStringLiteral(": cannot write")), qPrintable(error));
    QVERIFY(!KxSceneFile::load(fileName, &error));
    QVERIFY2(error.contains(QStringLiteral("cannot open")), qPrintable(error));
}

void TestKxSceneFile::oversizedSceneNotSaved()
{
    const QString fileName = m_dir.filePath(QStringLiteral("limit.pws"));
    QString error;
    QVERIFY2(KxSceneFile::save(fileName, &error), qPrintable(error));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();
    // The limit is shared by all tests, and a failed check returns at once, so it has to be
    // restored by a guard and not by a last line.
    const auto restore = qScopeGuard([] { KxSceneFile::setMaxFileSize(KxSceneFile::MaxFileSize); });

    // At the limit a scene saves and loads; one byte below it is not saved,
    // whichever part (keys, figures, plug-in objects) crosses it.
    KxSceneFile::setMaxFileSize(old.size() - 1);
    QByteArray data;
    QVERIFY(!KxSceneFile::saveToData(&data, &error));
    QVERIFY(!KxSceneFile::save(fileName, &error));
    QVERIFY2(error.startsWith(fileName + QStringLiteral(": the scene is too large to save")), qPrintable(error));
    for (int bytes : {100, 2000}) {
        KxSceneFile::setMaxFileSize(bytes);
        QVERIFY(!KxSceneFile::save(fileName, &error));
        QVERIFY2(error.contains(QStringLiteral("too large")), qPrintable(error));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    file.close();
    // Exactly the size of the file, which shows that the limit itself is still allowed.
    KxSceneFile::setMaxFileSize(old.size());
    QVERIFY2(KxSceneFile::save(fileName, &error), qPrintable(error));
    QVERIFY2(KxSceneFile::load(fileName, &error), qPrintable(error));
    KxElementData *item = findItem(kxScene->findNode(QStringLiteral("Demo")));
    link(item, 0)->setParent(this);
    link(item, 1)->setParent(this);
}

void TestKxSceneFile::failedWriteSaysWhy()
{
    // A file size limit fails the write part of the way, as a full disk does.
    const QString fileName = m_dir.filePath(QStringLiteral("full.pws"));
    QString error;
    QVERIFY2(KxSceneFile::save(fileName, &error), qPrintable(error));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();
    // The file has to be well over the 1024 bytes allowed below, or the write would succeed.
    QVERIFY(old.size() > 2048);
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return EFBIG, and the save can report that.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are back. A failing
    // check returns at once and would leave the limit on for the rest of the run, log output
    // included.
    const bool saved2 = KxSceneFile::save(fileName, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    QVERIFY(!saved2);
    QVERIFY2(error.startsWith(fileName + QStringLiteral(": cannot write: ")), qPrintable(error));
    QVERIFY2(error.contains(QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("full")).size(), 1);
}

// Names that differ only after a NUL stay apart.
void TestKxSceneFile::namesReadWhole()
{
    kxScene->clear();
    // The length is given because the string would otherwise end at the NUL, and both names would
    // be "a".
    const QString first = QString::fromUtf16(u"a\u0000b", 3);
    const QString second = QString::fromUtf16(u"a\u0000c", 3);
    kxScene->addNode(new KxNode(first));
    kxScene->addNode(new KxNode(second));
    QByteArray data;
    QString error;
    QVERIFY2(KxSceneFile::saveToData(&data, &error), qPrintable(error));
    kxScene->clear();
    QVERIFY2(KxSceneFile::loadFromData(data, QStringLiteral("nul.pws"), &error), qPrintable(error));
    QCOMPARE(kxScene->getNodes().size(), 2);
    QVERIFY(kxScene->findNode(first));
    QVERIFY(kxScene->findNode(second));
    QCOMPARE(kxScene->findNode(first)->getName().size(), 3);
}

// Keys past the limit are refused while they are written, with the
// limit's own message; the scene stays as it was.
void TestKxSceneFile::keysTooLargeRefused()
{
    const auto restore = qScopeGuard([] { KxSceneFile::setMaxFileSize(KxSceneFile::MaxFileSize); });
    KxNode *figure = kxScene->findNode(QStringLiteral("Demo"));
    QVERIFY(figure);
    KxFloatProperty *x = figure->getXPosControl();
    // A key takes 8 bytes, a time and a float, so 20000 of them need 160000 bytes, well over the
    // 65536 allowed below.
    for (int t = 0; t < 20000; ++t)
        x->setValue(float(t), KxTime(t * 160));
    QCOMPARE(x->getNumKeys(), 20000);
    KxSceneFile::setMaxFileSize(64 * 1024);
    QByteArray data;
    QString error;
    QVERIFY(!KxSceneFile::saveToData(&data, &error));
    QVERIFY2(error.startsWith(QStringLiteral("the scene is too large to save")), qPrintable(error));
    // The refused save must not have thinned out or dropped keys to make them fit.
    QCOMPARE(x->getNumKeys(), 20000);
    KxSceneFile::setMaxFileSize(KxSceneFile::MaxFileSize);
    QVERIFY2(KxSceneFile::saveToData(&data, &error), qPrintable(error));

    // A plug-in object's sections stop growing at the limit, whatever the
    // object goes on writing.
    KxSceneFile::setMaxFileSize(64 * 1024);
    KxOutFile out(nullptr, nullptr);
    out.startSection(1);
    // Far more numbers than the limit can take. The loop never looks at the error state, just like
    // an object that goes on writing.
    for (int i = 0; i < 1000000; ++i)
        out.writeInt(i);
    out.endSection();
    QVERIFY(out.hasError());
    QVERIFY2(out.errorString().startsWith(QStringLiteral("the scene is too large to save")), qPrintable(out.errorString()));
    // A few bytes above the limit are accepted, because the sections carry some data of their own
    // besides the numbers.
    QVERIFY(out.takeSections().size() <= 64 * 1024 + 16);
}

// Objects are packed; a version 4 file of the same scene, objects unpacked,
// loads to the same scene and objects.
void TestKxSceneFile::packedObjects()
{
    KxElementData *item = findItem(kxScene->findNode(QStringLiteral("Demo")));
    QVERIFY(item);
    // Labels of one repeated letter pack very well, which the size comparison below relies on:
    // over 300000 bytes of text shrink to a small part of that.
    for (int i = 0; i < 300; ++i) {
        QObject *extra = makeObject("KxTestLink");
        QVERIFY(extra);
        extra->setParent(this);
        extra->setProperty("number", i);
        extra->setProperty("label", QString(1000, QLatin1Char('a' + i % 26)));
        QVERIFY(addLink(item, extra));
    }
    QStringList before = describeScene();
    before.removeAll(QStringLiteral("  data KxElementData Scratch"));  // never saved
    // Read from data, the relative sound file is found beside the program.
    const auto withoutSound = [] { return describeScene().filter(QRegularExpression(QStringLiteral("^(?!audio )"))); };
    before = before.filter(QRegularExpression(QStringLiteral("^(?!audio )")));
    const QByteArray data = savedScene();
    QCOMPARE(qFromBigEndian<quint32>(data.constData() + 8), quint32(5));
    const QByteArray old = withUnpackedObjects(data, 4);
    QVERIFY(!old.isEmpty());
    QVERIFY2(data.size() * 4 < old.size(), qPrintable(QStringLiteral("%1 against %2").arg(data.size()).arg(old.size())));

    // Entries that unpack to more than twice the file limit are neither
    // saved nor read, however well they pack.
    {
        const auto restore = qScopeGuard([] { KxSceneFile::setMaxFileSize(KxSceneFile::MaxFileSize); });
        // The packed file just fits this limit, but its objects unpack to more than twice as much,
        // so only the check on the unpacked size can refuse it.
        KxSceneFile::setMaxFileSize(data.size());
        const QStringList unchanged = describeScene();
        QByteArray again;
        QString error;
        QVERIFY(!KxSceneFile::saveToData(&again, &error));
        QVERIFY2(error.startsWith(QStringLiteral("the scene is too large to save: its objects take more than")),
                 qPrintable(error));
        QVERIFY(!KxSceneFile::loadFromData(data, QStringLiteral("packed"), &error));
        QVERIFY2(error.contains(QStringLiteral("objects would take more than")), qPrintable(error));
        QCOMPARE(describeScene(), unchanged);
    }

    for (const QByteArray &file : {data, old}) {
        kxScene->clear();
        QString error;
        QVERIFY2(KxSceneFile::loadFromData(file, QStringLiteral("packed"), &error), qPrintable(error));
        QCOMPARE(withoutSound(), before);
        KxElementData *loaded = findItem(kxScene->findNode(QStringLiteral("Demo")));
        QVERIFY(loaded);
        QCOMPARE(loaded->property("linkCount").toInt(), 303);
        // The three entries from buildScene come first, so the last extra link, number 299, is
        // entry 302.
        QCOMPARE(link(loaded, 302)->property("number").toInt(), 299);
        QCOMPARE(link(loaded, 2), link(loaded, 0));
        for (int i = 0; i < 303; ++i)
            link(loaded, i)->setParent(this);  // links have no owner
    }
}

void TestKxSceneFile::packedObjectsRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");
    // This slot runs before init as well. The scene may stay open afterwards, as buildScene clears
    // it before each row.
    buildScene();
    const QByteArray good = savedScene();
    const int at = packedObjectsAt(good);
    QVERIFY(at > 0);
    const quint32 count = qFromBigEndian<quint32>(good.constData() + at);
    const quint32 size = qFromBigEndian<quint32>(good.constData() + at + 4);
    const QByteArray stream = good.mid(at + 12, int(qFromBigEndian<quint32>(good.constData() + at + 8)));
    QVERIFY(count > 0 && size > 0);
    const QByteArray entries = qUncompress(good.mid(at + 4, 4) + stream);
    QCOMPARE(entries.size(), int(size));

    // The control row: the same values put back by the same helper have to load, which shows that
    // the other rows fail for their changes and not for the rebuilding. An empty message stands
    // for success.
    QTest::newRow("unchanged") << withObjectBlock(good, packedBlock(count, size, stream)) << QString();
    // 64 MiB of zeros packed into 64 KiB, claiming the real size.
    QTest::newRow("zip bomb") << withObjectBlock(good, packedBlock(count, size, deflated(entries + QByteArray(64 << 20, '\0'))))
                              << "inflate to more than the file says";
    QTest::newRow("one byte more than it says") << withObjectBlock(good, packedBlock(count, size - 1, stream))
                                                << "inflate to more than the file says";
    // The stream is good and only the claimed size is huge, so the claim has to be refused before
    // a buffer of nearly 2 GiB is made for it.
    QTest::newRow("claims more than can be held") << withObjectBlock(good, packedBlock(count, 0x7ffff000, stream))
                                                  << "objects would take more than";
    QTest::newRow("one byte less than it says") << withObjectBlock(good, packedBlock(count, size + 1, stream))
                                                << "damaged or truncated (packed objects)";
    // A zlib stream ends with a four-byte checksum, so cutting five bytes also takes the last byte
    // of the compressed data.
    QTest::newRow("stream cut") << withObjectBlock(good, packedBlock(count, size, stream.left(stream.size() - 5)))
                                << "damaged or truncated (packed objects)";
    // The first two bytes, the zlib header, are kept so that the stream is not turned away there
    // and the damage is met while inflating.
    QByteArray garbage = stream;
    for (int i = 2; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("garbage stream") << withObjectBlock(good, packedBlock(count, size, garbage))
                                    << "damaged or truncated (packed objects)";
    QTest::newRow("more objects than entries") << withObjectBlock(good, packedBlock(count + 1, size, stream))
                                               << "damaged or truncated (object";
    // As many objects as there are bytes cannot be true, since an entry takes more than one byte.
    QTest::newRow("count beyond the size") << withObjectBlock(good, packedBlock(size, size, stream))
                                           << "damaged or truncated (object table)";
    // Here sizes and stream agree with each other, and only the three bytes left after the last
    // object are wrong.
    QTest::newRow("entries then trailing bytes")
        << withObjectBlock(good, packedBlock(count, size + 3, deflated(entries + "abc")))
        << "damaged or truncated (object table)";
}

// Hostile object blocks are refused with a message and leave the open
// scene as it was.
void TestKxSceneFile::packedObjectsRefused()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    // The helpers return no bytes when they cannot find the block, and the loader would refuse
    // those as well, so the row would test nothing.
    QVERIFY(!data.isEmpty());
    const QStringList before = describeScene();
    QString error;
    const bool loaded = KxSceneFile::loadFromData(data, QStringLiteral("hostile.pws"), &error);
    if (message.isEmpty()) {
        QVERIFY2(loaded, qPrintable(error));
        KxElementData *item = findItem(kxScene->findNode(QStringLiteral("Demo")));
        QVERIFY(item);
        for (int i = 0; i < item->property("linkCount").toInt(); ++i)
            link(item, i)->setParent(this);  // links have no owner
        return;
    }
    QVERIFY(!loaded);
    QVERIFY2(error.startsWith(QStringLiteral("hostile.pws: ")) && error.contains(message), qPrintable(error));
    QCOMPARE(describeScene(), before);
}

// Provides main() and runs the slots. The moc file has to be included because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestKxSceneFile)
#include "tst_kxscenefile.moc"
