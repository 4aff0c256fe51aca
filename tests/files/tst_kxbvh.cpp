/*
 * Checks reading and writing of BVH motion files against the scene, the script engine, sway
 * recording and two independent readers. Text goes in through an in-memory import or a real file
 * and the loader, becomes a skeleton with keyed controls, and is exported and read again, so that
 * most checks compare a figure with its own round trip. Times are in ticks, 4800 to the second, so
 * 0.025 s is 120 and 1/30 s is 160. The tests share the global scene and one temporary folder,
 * both renewed before every test or data row. A figure returned by a loader belongs to the test
 * until it is added to the scene.
 */
#include "kxcontrolpoint.h"
#include "kxswaylayer.h"
#include "kxswaymanualclock.h"
#include "kxswaypane.h"
#include "kxtestfigure.h"
#include "kxtestsupport.h"
#include "kxtestpaths.h"

#include "kxbone.h"
#include "kxbvhexporter.h"
#include "kxbvhimporter.h"
#include "kxfigureloader.h"
#include "kxfloatproperty.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxscenefile.h"
#include "kxscriptengine.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

// Three joints: rotation orders ZXY, XYZ and YZX in the file, position
// channels on the root and on a non-root joint, one joint with two End
// Sites, a name with punctuation. 0.025 s a frame is 120 ticks.
static const char BaseFile[] =
    "HIERARCHY\n"
    "ROOT Hips\n"
    "{\n"
    "\tOFFSET 1 2 3\n"
    "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "\tJOINT mixamorig:Left-Leg.001\n"
    "\t{\n"
    "\t\tOFFSET 4 0 0\n"
    "\t\tCHANNELS 3 Xrotation Yrotation Zrotation\n"
    "\t\tEnd Site\n"
    "\t\t{\n"
    "\t\t\tOFFSET 0 -5 0\n"
    "\t\t}\n"
    "\t}\n"
    "\tJOINT Chest\n"
    "\t{\n"
    "\t\tOFFSET 0 6 0\n"
    "\t\tCHANNELS 6 Xposition Yposition Zposition Yrotation Zrotation Xrotation\n"
    "\t\tEnd Site\n"
    "\t\t{\n"
    "\t\t\tOFFSET 0 2 0\n"
    "\t\t}\n"
    "\t\tEnd Site\n"
    "\t\t{\n"
    "\t\t\tOFFSET 1 1 0\n"
    "\t\t}\n"
    "\t}\n"
    "}\n"
    "MOTION\n"
    "Frames: 3\n"
    "Frame Time: 0.025\n"
    "10 20 30 1 2 3 4 5 6 0 6 0 7 8 9\n"
    "11 21 31 2 3 4 5 6 7 0.5 6.5 0 8 9 10\n"
    "12 22 32 3 4 5 6 7 -170 1 7 -1 9 10 11\n";

// Two joints, one line per statement, for the malformed files.
static const char SmallFile[] =
    "HIERARCHY\n"                                 // 1
    "ROOT Hips\n"                                 // 2
    "{\n"                                         // 3
    "\tOFFSET 0 0 0\n"                            // 4
    "\tCHANNELS 3 Zrotation Xrotation Yrotation\n"  // 5
    "\tJOINT Leg\n"                               // 6
    "\t{\n"                                       // 7
    "\t\tOFFSET 1 0 0\n"                          // 8
    "\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n"  // 9
    "\t\tEnd Site\n"                              // 10
    "\t\t{\n"                                     // 11
    "\t\t\tOFFSET 0 -1 0\n"                       // 12
    "\t\t}\n"                                     // 13
    "\t}\n"                                       // 14
    "}\n"                                         // 15
    "MOTION\n"                                    // 16
    "Frames: 2\n"                                 // 17
    "Frame Time: 0.0333333\n"                     // 18
    "0 0 0 0 0 0\n"                               // 19
    "1 1 1 1 1 1\n";                              // 20

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. init() and cleanup() run around each row, so no row sees figures
// or files of the one before.
class TestKxBvh : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void hierarchyAndRestPose();
    void channelOrders_data();
    void channelOrders();
    void motionValues();
    void sceneTakesFrameRateFromFirstFigure();
    void textVariants_data();
    void textVariants();
    void malformed_data();
    void malformed();
    void roundTrip();
    void sceneFileKeepsEnds();
    void exportFoldsFigureMotion();
    void exportWithDeletedControl();
    void scripts();
    void swayRecordingExported_data();
    void swayRecordingExported();
    void exportOnFullDisk();
    void frameRates_data();
    void frameRates();
    void rateChoices_data();
    void rateChoices();
    void names_data();
    void names();
    void secondConvention_data();
    void secondConvention();
    void threeJsReader();
    void numbers();
    void sameFileTwice();
    void jointLimit();
    void progressAndCancel();

private:
    // Usable only after init(), since it writes into m_dir.
    QString writeFile(const QString &name, const QByteArray &text);
    // Owns the folder on disk: resetting the pointer removes the old folder with the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Imports from memory, without the loader. The name test.bvh matters because the figure is named
// after it. The default step of 120 suits the 0.025 s of BaseFile. The error text is overwritten
// on success too, and the figure is taken from the importer only after a successful read; on
// failure the result is null.
static std::unique_ptr<KxSkeleton> importText(const QByteArray &text, QString *error = nullptr, KxTime step = 120)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    KxBvhImporter importer;
    importer.setTimeStep(step);
    const bool ok = importer.read(&buffer, QStringLiteral("test.bvh"));
    if (error)
        *error = importer.errorString();
    return std::unique_ptr<KxSkeleton>(ok ? importer.takeFigure() : nullptr);
}

// Samples from the start to the end of the range, both included: 0 to 240 at step 120 gives three
// frames. A failed write only prints a warning and returns what the buffer holds, so the failure
// shows up later, when the caller reads or compares the text. The figure stays with the caller.
static QByteArray exportText(const KxSkeleton *figure, const KxTimeRange &range, KxTime step)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    KxBvhExporter exporter(figure);
    exporter.setRange(range);
    exporter.setTimeStep(step);
    if (!exporter.write(&buffer))
        qWarning("%s", qPrintable(exporter.errorString()));
    return buffer.data();
}

// Looks a property up by position and casts it without a check, so the index must be that of a
// float property. Deleting a control moves the ones behind it, and the index then no longer names
// the same control.
static KxFloatProperty *control(const KxNode *node, int index)
{
    return static_cast<KxFloatProperty *>(node->getProperty(index));
}

// Everything a figure read from a file holds, as text, so that two
// figures compare in one line.
static QString describe(const KxSkeleton *figure)
{
    // One line per bone with name, parent, origin, rotation order and ends, followed by one line
    // for each control that has keys. Bones are listed in the figure's own order, so a change of
    // order also makes two descriptions differ.
    QStringList lines;
    for (const KxBone *bone : figure->getAllBones()) {
        QStringList ends;
        for (const KxVec3 &e : bone->getEnds())
            ends << QStringLiteral("(%1 %2 %3)").arg(e.x()).arg(e.y()).arg(e.z());
        const KxVec3 o = bone->getOrigin();
        // QString::arg fills the lowest marker left: name and parent take %1 and %2 in one call,
        // the origin %3 to %5, the rotation order and the ends %6 and %7.
        lines << QStringLiteral("%1 <%2> at (%3 %4 %5) %6 ends %7")
                     .arg(bone->getName(), bone->getParentBone() ? bone->getParentBone()->getName() : QString())
                     .arg(o.x()).arg(o.y()).arg(o.z())
                     .arg(bone->getRotationOrder().toString(), ends.join(QLatin1Char(' ')));
        // Covers the first ten properties of a bone, which must all be present and be float
        // properties. Controls without keys add no line, so a static value does not show in the
        // description.
        for (int c = 0; c < 10; ++c) {
            const KxFloatProperty *p = control(bone, c);
            QStringList keys;
            for (const KxFloatProperty::Key &k : p->keys())
                keys << QStringLiteral("%1=%2").arg(k.time).arg(k.value);
            if (!keys.isEmpty())
                lines << QStringLiteral("  %1: %2").arg(p->getName(), keys.join(QLatin1Char(' ')));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Bones are matched by name, so names must be unique within a figure. Controls are compared by
// value at the given times and not by key, so figures keyed differently can still agree. A failed
// check marks the test as failed but returns from this helper only; the caller carries on after
// it.
static void compareFigures(const KxSkeleton *a, const KxSkeleton *b, const QVector<KxTime> &times)
{
    QCOMPARE(b->getNumBones(), a->getNumBones());
    for (const KxBone *boneA : a->getAllBones()) {
        const KxBone *boneB = b->findBone(boneA->getName());
        QVERIFY2(boneB, qPrintable(boneA->getName()));
        // A root bone is stood for by an empty parent name, so that roots and children go through
        // the same comparison.
        QCOMPARE(boneB->getParentBone() ? boneB->getParentBone()->getName() : QString(),
                 boneA->getParentBone() ? boneA->getParentBone()->getName() : QString());
        QCOMPARE(boneB->getRotationOrder().toString(), boneA->getRotationOrder().toString());
        QVERIFY(boneB->getOrigin().equals(boneA->getOrigin(), 1e-4f));
        QCOMPARE(boneB->getEnds().size(), boneA->getEnds().size());
        for (int e = 0; e < boneA->getEnds().size(); ++e)
            QVERIFY(boneB->getEnds()[e].equals(boneA->getEnds()[e], 1e-4f));
        for (KxTime t : times) {
            // Takes six controls where describe() takes ten; the tolerance of 1e-4 is absolute, to
            // allow for numbers having gone through text.
            for (int c = 0; c < 6; ++c) {
                const float va = control(boneA, c)->getValue(t), vb = control(boneB, c)->getValue(t);
                QVERIFY2(qAbs(va - vb) <= 1e-4f, qPrintable(QStringLiteral("%1 %2 at %3: %4 vs %5")
                                                                .arg(boneA->getName(), control(boneA, c)->getName())
                                                                .arg(t).arg(va).arg(vb)));
            }
        }
    }
}

// A test may have stopped at a failed check with figures still in the scene, so the scene is
// cleared here as well as in cleanup(). An invalid folder fails the test before its body runs.
void TestKxBvh::init()
{
    kxScene->clear();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestKxBvh::cleanup()
{
    kxScene->clear();
}

// The QVERIFY macros return without a value and cannot be used in a function that returns a
// QString, hence qFatal, which ends the whole run. The QFile is closed when it goes out of scope,
// so the text is on disk by the time the caller opens the path.
QString TestKxBvh::writeFile(const QString &name, const QByteArray &text)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Checks the structure first and then the rest pose, because the second part clears the keys that
// the import made.
void TestKxBvh::hierarchyAndRestPose()
{
    QString error;
    const auto figure = importText(BaseFile, &error);
    QVERIFY2(figure, qPrintable(error));
    QCOMPARE(figure->getName(), QStringLiteral("test"));

    // Bones come in the order in which the file names them, a parent before its children; the
    // indices below rely on that.
    const QList<KxBone *> bones = figure->getAllBones();
    QCOMPARE(bones.size(), 3);
    KxBone *hips = bones[0], *leg = bones[1], *chest = bones[2];
    QCOMPARE(hips->getName(), QStringLiteral("Hips"));
    QCOMPARE(leg->getName(), QStringLiteral("mixamorig:Left-Leg.001"));
    QCOMPARE(chest->getName(), QStringLiteral("Chest"));
    QCOMPARE(hips->getParentBone(), nullptr);
    QCOMPARE(leg->getParentBone(), hips);
    QCOMPARE(chest->getParentBone(), hips);
    QCOMPARE(leg->getEnds(), QVector<KxVec3>({KxVec3(0, -5, 0)}));
    QCOMPARE(chest->getEnds(), QVector<KxVec3>({KxVec3(0, 2, 0), KxVec3(1, 1, 0)}));
    // A joint that has child joints and no End Site has an empty list of ends, not a zero end.
    QCOMPARE(hips->getEnds(), QVector<KxVec3>());

    // The rest pose, with the keys out of the way.
    for (KxBone *bone : bones)
        bone->clearTransformData(KxTimeRange(0, 1000));
    // With nothing keyed, a world position is the sum of the OFFSETs down the chain: the leg's x
    // is 1 + 4 = 5 and the chest's y is 2 + 6 = 8. The range of 1000 ticks cleared above reaches
    // well past the last key at 240.
    QVERIFY(hips->getWorldTransform(0).translation().equals(KxVec3(1, 2, 3), 1e-6f));
    QVERIFY(leg->getWorldTransform(0).translation().equals(KxVec3(5, 2, 3), 1e-6f));
    QVERIFY(chest->getWorldTransform(0).translation().equals(KxVec3(1, 8, 3), 1e-6f));
}

// Covers all six ways to order three axes, since a mistake in the reversal could cancel out in a
// single case.
void TestKxBvh::channelOrders_data()
{
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("order");
    // The first channel listed is the outermost turn, so the host's order
    // (the axis applied first, first) reads the channels backwards.
    QTest::newRow("ZXY") << "ZXY" << "YXZ";
    QTest::newRow("XYZ") << "XYZ" << "ZYX";
    QTest::newRow("XZY") << "XZY" << "YZX";
    QTest::newRow("YXZ") << "YXZ" << "ZXY";
    QTest::newRow("YZX") << "YZX" << "XZY";
    QTest::newRow("ZYX") << "ZYX" << "XYZ";
}

// Builds a one-joint file for the row's channel order and checks the result twice: the name of the
// rotation order, and the matrix against a quaternion product worked out here.
void TestKxBvh::channelOrders()
{
    QFETCH(QString, channels);
    QFETCH(QString, order);
    // These must stay equal to the motion line appended to the text below. Three different sizes
    // and a negative angle make a swapped axis or a wrong sign visible.
    const double angles[3] = {30.0, -50.0, 70.0};
    QByteArray text = "HIERARCHY\nROOT J\n{\nOFFSET 0 0 0\nCHANNELS 3";
    for (const QChar axis : channels)
        text += ' ' + QString(axis).toLatin1() + "rotation";
    text += "\n}\nMOTION\nFrames: 1\nFrame Time: 0.025\n30 -50 70\n";

    QString error;
    const auto figure = importText(text, &error);
    QVERIFY2(figure, qPrintable(error));
    const KxBone *joint = figure->getAllBones().first();
    QCOMPARE(joint->getRotationOrder().toString(), order);

    // The file's rotation: one turn per channel, multiplied in the order listed.
    KxQuat expected;
    // Each turn is multiplied on the right, which makes the first channel the outermost. The
    // default quaternion the product starts from has to be the identity.
    for (int i = 0; i < 3; ++i) {
        // Maps the letters X, Y and Z to 0, 1 and 2, which is also the slot of that axis in the
        // quaternion below.
        const int axis = channels.at(i).toLatin1() - 'X';
        // A quaternion takes half the angle, so degrees are divided by 360 and not 180: 30 degrees
        // gives 0.2618 radians, which is 15 degrees.
        const double half = angles[i] * M_PI / 360.0;
        double c[4] = {0.0, 0.0, 0.0, std::cos(half)};
        c[axis] = std::sin(half);
        expected = expected * KxQuat(c[0], c[1], c[2], c[3]);
    }
    KxMatrix4 m;
    expected.getValue(m);
    QVERIFY2(joint->getLocalTransform(0).equals(m, 1e-5f), qPrintable(channels));
}

// Reads single numbers of BaseFile back from the controls. Each joint lists its channels in
// another order, so a value stored under the wrong axis gives a different number.
void TestKxBvh::motionValues()
{
    const auto figure = importText(BaseFile);
    QVERIFY(figure);
    const KxBone *hips = figure->findBone(QStringLiteral("Hips"));
    const KxBone *chest = figure->findBone(QStringLiteral("Chest"));

    // One key per frame, frame i at i * 120 ticks.
    QCOMPARE(hips->getZRotControl()->getNumKeys(), 3);
    // Key indices start at 0, so the third frame is key 2, at 2 * 120 = 240 ticks.
    QCOMPARE(hips->getZRotControl()->getKeyTime(2), 240);
    // The second motion line starts 11 21 31 2 3 4, and the root lists Z, X, Y after its
    // positions: Z is 2, X is 3 and Y is 4.
    QCOMPARE(hips->getZRotControl()->getValue(120), 2.0f);
    QCOMPARE(hips->getXRotControl()->getValue(120), 3.0f);
    QCOMPARE(hips->getYRotControl()->getValue(120), 4.0f);
    // The angle goes from 6 and 7 to -170 in the file and is kept as written, with no full turn
    // added to shorten the step.
    QCOMPARE(figure->findBone(QStringLiteral("mixamorig:Left-Leg.001"))->getZRotControl()->getValue(240), -170.0f);

    // Position channels give the translation from the parent: the controls
    // hold what the OFFSET leaves, on the root and on a joint below it.
    QCOMPARE(hips->getXPosControl()->getValue(0), 9.0f);
    // The channel value is the whole translation from the parent. In x the control holds 11 - 1 =
    // 10, and the OFFSET of 1 brings it back to 11.
    QVERIFY(hips->getLocalTransform(120).translation().equals(KxVec3(11, 21, 31), 1e-6f));
    QVERIFY(chest->getLocalTransform(0).translation().equals(KxVec3(0, 6, 0), 1e-6f));
    QVERIFY(chest->getLocalTransform(240).translation().equals(KxVec3(1, 7, -1), 1e-6f));
    // The last frame has 7 in the Y position channel and the OFFSET is 6, so 1 is left for the
    // control.
    QCOMPARE(chest->getYPosControl()->getValue(240), 1.0f);
    QCOMPARE(chest->getYRotControl()->getValue(240), 9.0f);
    QCOMPARE(chest->getZRotControl()->getValue(240), 10.0f);
    QCOMPARE(chest->getXRotControl()->getValue(240), 11.0f);
    // Scale controls stay unkeyed; reading made no undo steps.
    QVERIFY(!chest->getScaleControl()->hasKeys());
    QCOMPARE(kxUndoStack->count(), 0);
}

// The first figure read into an empty scene sets the step and both ranges; a later one has to fit
// in. The two files have different frame times on purpose, 0.025 s and 0.0333333 s.
void TestKxBvh::sceneTakesFrameRateFromFirstFigure()
{
    const QString first = writeFile(QStringLiteral("first.bvh"), BaseFile);
    const QString second = writeFile(QStringLiteral("second.bvh"), SmallFile);
    QString error;
    KxSkeleton *a = KxFigureLoader::load(first, &error);
    QVERIFY2(a, qPrintable(error));
    kxScene->addNode(a);
    QCOMPARE(kxScene->getTimeStep(), 120);
    // Three frames of 120 ticks end at 240, the time of the last frame, and not at 360.
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, 240));
    QCOMPARE(kxScene->getAnimRange(), KxTimeRange(0, 240));

    // A second figure is keyed at the scene's rate, the scene unchanged.
    KxSkeleton *b = KxFigureLoader::load(second, &error);
    QVERIFY2(b, qPrintable(error));
    kxScene->addNode(b);
    // By its own frame time the second frame would stand at 160 ticks. It stands at 120 because
    // the loader places one file frame on each scene frame here.
    QCOMPARE(b->findBone(QStringLiteral("Leg"))->getZRotControl()->getKeyTime(1), 120);
    QCOMPARE(kxScene->getTimeStep(), 120);
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, 240));
}

// Every row changes the layout of BaseFile and leaves its meaning alone, so all of them must give
// the same figure as the plain text.
void TestKxBvh::textVariants_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray base(BaseFile);
    QByteArray crlf = base;
    crlf.replace("\n", "\r\n");
    QByteArray spaces = base;
    // The order of the two calls counts: tabs become spaces first, and only then are new tabs put
    // between some of the motion values. The other way round the new tabs would be turned into
    // spaces as well.
    spaces.replace('\t', "    ").replace(" 2 3 4", "\t2\t 3  4");
    QByteArray blank = base;
    // Puts a line of one space and one tab after every line, also between the motion lines and
    // after the last one.
    blank.replace("\n", "\n \t\n");
    QByteArray timing = base;
    timing.replace("Frames: 3", "Frames:3").replace("Frame Time: 0.025", "Frame   Time :\t0.025");
    QByteArray braces = base;
    // The second replacement matches only at the end of the hierarchy, where the last End Site,
    // Chest and Hips close one after another, and puts the three braces on one line.
    braces.replace("ROOT Hips\n{", "ROOT Hips {").replace("\t\t}\n\t}\n}\n", "\t\t}}}\n");
    QByteArray unterminated = base;
    // Drops only the final line end, so the last value of the last frame is ended by the end of
    // the file.
    unterminated.chop(1);

    QTest::newRow("CRLF") << crlf;
    QTest::newRow("CR") << QByteArray(base).replace('\n', '\r');
    // Lines that start with # may follow the frames. Other text there is an error, as the row
    // "text after the frames" of malformed_data() shows.
    QTest::newRow("comments after the frames") << base + "# made by hand\n#\n# sway rest Unknown 1 2 3\n";
    QTest::newRow("spaces and tabs") << spaces;
    QTest::newRow("blank lines") << blank;
    QTest::newRow("Frame Time spacing") << timing;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + base;
    QTest::newRow("brace on the ROOT line") << braces;
    QTest::newRow("no final line end") << unterminated;
    // Three spellings of 10, 20 and 30, the first frame's root position.
    QTest::newRow("plus signs and exponents") << QByteArray(base).replace("10 20 30", "+10 2e1 30.0");
}

// Compares descriptions as text, so names, hierarchy, origins, ends, key times and key values all
// have to match in one step.
void TestKxBvh::textVariants()
{
    QFETCH(QByteArray, text);
    QString error;
    const auto variant = importText(text, &error);
    QVERIFY2(variant, qPrintable(error));
    QCOMPARE(describe(variant.get()), describe(importText(BaseFile).get()));
}

// Each row replaces one line of SmallFile, counted from 1 as in the notes beside it. The line
// reported is a column of its own because an error is often noticed later than it was made. A
// replacement that ends in a line end also cuts off the rest of the file.
void TestKxBvh::malformed_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("replacement");  // for that line
    QTest::addColumn<int>("errorLine");
    QTest::addColumn<QString>("message");

    QTest::newRow("joint left open") << 14 << QByteArray() << 16 << "unbalanced braces";
    QTest::newRow("stray brace") << 15 << QByteArray("}}") << 15 << "closes no block";
    QTest::newRow("file ends in a block") << 13 << QByteArray("}\n") << 13 << "ends inside the block opened at line 6";
    QTest::newRow("fewer channels than the count") << 9 << QByteArray("CHANNELS 4 Zrotation Xrotation Yrotation") << 9
                                                   << "says 4 channels but lists 3";
    QTest::newRow("more channels than the count") << 5 << QByteArray("CHANNELS 2 Zrotation Xrotation Yrotation") << 5
                                                  << "more channels than its count 2";
    QTest::newRow("channel twice") << 5 << QByteArray("CHANNELS 3 Zrotation Zrotation Yrotation") << 5
                                   << "listed twice";
    QTest::newRow("channel count not a number") << 5 << QByteArray("CHANNELS three") << 5 << "count from 0 to 6";
    QTest::newRow("offset not a number") << 8 << QByteArray("OFFSET 1 one 0") << 8 << "\"one\" is not a number";
    QTest::newRow("unknown word") << 8 << QByteArray("OFSET 1 0 0") << 8 << "unexpected \"OFSET\"";
    QTest::newRow("no HIERARCHY") << 1 << QByteArray("HIERARCH") << 1 << "expected HIERARCHY";
    QTest::newRow("same joint name twice") << 6 << QByteArray("JOINT Hips") << 6 << "first is at line 2";
    QTest::newRow("short motion line") << 20 << QByteArray("1 1 1 1 1") << 20 << "frame 2 has 5 values, not 6";
    QTest::newRow("long motion line") << 19 << QByteArray("0 0 0 0 0 0 0") << 19 << "more than 6 values";
    QTest::newRow("value not a number") << 19 << QByteArray("0 0 abc 0 0 0") << 19 << "\"abc\" is not a number";
    QTest::newRow("value not finite") << 19 << QByteArray("0 nan 0 0 0 0") << 19 << "\"nan\" is not a number";
    // Can be read as a double but is far beyond the range of a float, so it is refused like a word
    // that is no number.
    QTest::newRow("value out of range") << 19 << QByteArray("0 1e300 0 0 0 0") << 19 << "is not a number";
    // The text runs out while a third frame is expected, so the last line there is gets reported,
    // not the Frames line that was changed.
    QTest::newRow("fewer frames than said") << 17 << QByteArray("Frames: 3") << 20 << "ends after 2 of 3 frames";
    QTest::newRow("more frames than said") << 17 << QByteArray("Frames: 1") << 20 << "more motion lines";
    QTest::newRow("bad Frames line") << 17 << QByteArray("Frames: many") << 17 << "Frames: <count>";
    QTest::newRow("frame time zero") << 18 << QByteArray("Frame Time: 0") << 18 << "positive number";
    QTest::newRow("frame time huge") << 18 << QByteArray("Frame Time: 1e300") << 18 << "Frame Time 1e300 is outside";
    // 0.0001 s is 0.48 of a tick, less than the smallest step the scene can hold.
    QTest::newRow("frame time under a tick") << 18 << QByteArray("Frame Time: 0.0001") << 18 << "is outside";
    QTest::newRow("text after the frames") << 20 << QByteArray("1 1 1 1 1 1\nsway") << 21 << "more motion lines";
    // At this frame time the clip would last about 320 billion ticks. The error stands at the
    // Frames line, so the count is judged together with the frame time and not by reading the
    // frames.
    QTest::newRow("too many frames for the time range") << 17 << QByteArray("Frames: 2000000000") << 17
                                                        << "past the longest scene time";
}

// Goes through a real file and the loader, since the message must start with the path and the line
// number.
void TestKxBvh::malformed()
{
    QFETCH(int, line);
    QFETCH(QByteArray, replacement);
    QFETCH(int, errorLine);
    QFETCH(QString, message);

    // SmallFile ends in a line end, so split() gives an empty last piece, and join() puts the
    // final line end back.
    QList<QByteArray> lines = QByteArray(SmallFile).split('\n');
    lines[line - 1] = replacement;
    if (replacement.endsWith('\n'))  // the file stops after the replacement
        lines = lines.mid(0, line);
    const QString path = writeFile(QStringLiteral("bad.bvh"), lines.join('\n'));

    QString error;
    QVERIFY(!KxFigureLoader::load(path, &error));
    QVERIFY2(error.startsWith(path + QStringLiteral(": line %1: ").arg(errorLine)), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // The scene is as it was.
    QCOMPARE(kxScene->getNumNodes(), 0);
    // A cleared scene has a step of 160 ticks, 1/30 s. SmallFile asks for the same rate, so the
    // node count above is the stronger sign that nothing was taken over.
    QCOMPARE(kxScene->getTimeStep(), 160);
}

// Takes one file through loader, scene, export and import, and compares figures as well as text:
// the figures show that no motion is lost, the text that a second export adds no drift.
void TestKxBvh::roundTrip()
{
    const QString path = writeFile(QStringLiteral("walk.bvh"), BaseFile);
    QString error;
    KxSkeleton *original = KxFigureLoader::load(path, &error);
    QVERIFY2(original, qPrintable(error));
    kxScene->addNode(original);
    kxScene->setPrimarySelection(original->getAllBones().first());  // a bone stands for its figure

    const QString out = m_dir->filePath(QStringLiteral("out.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(out, 1.0, &error), qPrintable(error));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("Frames: 3\nFrame Time: 0.025"), text.constData());
    // Each joint keeps its own channel order.
    QVERIFY(text.contains("CHANNELS 6 Xposition Yposition Zposition Yrotation Zrotation Xrotation"));
    QVERIFY(text.contains("CHANNELS 3 Xrotation Yrotation Zrotation"));

    const auto back = importText(text, &error);
    QVERIFY2(back, qPrintable(error));
    // 60 lies halfway between two frames, so the values between keys have to agree too, not only
    // the keys themselves.
    compareFigures(original, back.get(), {0, 60, 120, 240});
    // Read a third time, the text is the same.
    QCOMPARE(exportText(back.get(), KxTimeRange(0, 240), 120), text);
}

// Saves and reopens the scene and checks that the ends survive, as text and through a BVH export
// before and after. An end lost in the scene file would change the End Site blocks of the second
// export.
void TestKxBvh::sceneFileKeepsEnds()
{
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(writeFile(QStringLiteral("walk.bvh"), BaseFile), &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    // Kept as text because the figure itself does not outlive the clear() below; from there on
    // only this text and the exported file stand for it.
    const QString before = describe(figure);
    QVERIFY2(before.contains(QStringLiteral("ends (0 2 0) (1 1 0)")), qPrintable(before));
    const QString exported = m_dir->filePath(QStringLiteral("before.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(exported, 1.0, &error), qPrintable(error));

    const QString scene = m_dir->filePath(QStringLiteral("walk.pws"));
    QVERIFY2(KxSceneFile::save(scene, &error), qPrintable(error));
    kxScene->clear();
    QVERIFY2(KxSceneFile::load(scene, &error), qPrintable(error));
    // The selection is saved with the scene, so the figure is found again without its name. The
    // cast gives null if something other than a skeleton is selected.
    auto *reopened = qobject_cast<KxSkeleton *>(kxScene->getPrimarySelection());
    QVERIFY(reopened);
    QCOMPARE(describe(reopened), before);

    const QString again = m_dir->filePath(QStringLiteral("after.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(again, 1.0, &error), qPrintable(error));
    QFile a(exported), b(again);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray text = a.readAll();
    // One for the leg and two for the chest. Comparing the two files alone would also pass if both
    // had lost the same ends.
    QCOMPARE(text.count("End Site"), 3);
    QCOMPARE(b.readAll(), text);
}

// The exported bones have to carry the figure node's motion themselves. Their own controls
// therefore differ from the original's, and the test compares world transforms instead of using
// compareFigures().
void TestKxBvh::exportFoldsFigureMotion()
{
    // A figure built in the program: bones at the origin, a moved and
    // turned figure node that BVH has no place for.
    KxTestFigure f = KxTestSupport::makeTestFigure();
    // Owns the figure, which is not added to the scene here; the other pointers in f point into
    // it.
    std::unique_ptr<KxSkeleton> figure(f.figure);
    f.chest->setOrigin(KxVec3(0, 0.5f, 0));
    f.mirror->setOrigin(KxVec3(0.2f, 0.4f, 0));
    f.chest->setEnds({KxVec3(0, 0.3f, 0)});
    f.figure->getXPosControl()->setValue(0.0f, 0);
    // The figure node moves from 0 to 2 in x over 320 ticks while it stands turned by 90 degrees
    // about Y, so an export that applied the two in the wrong order would show.
    f.figure->getXPosControl()->setValue(2.0f, 320);
    f.figure->getYRotControl()->setStaticValue(90.0f);
    f.hip->getZRotControl()->setValue(10.0f, 0);
    f.hip->getZRotControl()->setValue(40.0f, 320);
    f.hip->getXRotControl()->setStaticValue(20.0f);
    f.chest->getXRotControl()->setValue(-30.0f, 160);

    // Frames at 0, 160 and 320, the same times that are compared below. Between them the curves
    // are not checked.
    const QByteArray text = exportText(f.figure, KxTimeRange(0, 320), 160);
    QString error;
    const auto back = importText(text, &error, 160);
    QVERIFY2(back, qPrintable(error));
    for (KxTime t : {0, 160, 320}) {
        for (const KxBone *bone : f.figure->getAllBones()) {
            const KxBone *other = back->findBone(bone->getName());
            QVERIFY(other);
            QVERIFY2(other->getWorldTransform(t).equals(bone->getWorldTransform(t), 1e-4f),
                     qPrintable(QStringLiteral("%1 at %2").arg(bone->getName()).arg(t)));
            // An end sits in the same place too.
            if (!bone->getEnds().isEmpty())
                QVERIFY(other->getWorldTransform(t).transformPoint(other->getEnds().first())
                            .equals(bone->getWorldTransform(t).transformPoint(bone->getEnds().first()), 1e-4f));
        }
    }
    // A bone left with no tip of its own ends in a zero End Site.
    QCOMPARE(back->findBone(QStringLiteral("ChestMirror"))->getEnds(), QVector<KxVec3>({KxVec3()}));
}

// A control deleted by someone else is written at rest, not read through
// whatever property now stands at its place.
void TestKxBvh::exportWithDeletedControl()
{
    QString error;
    const auto figure = importText(BaseFile, &error);
    QVERIFY2(figure, qPrintable(error));
    // The last bone is Chest, whose X turns in the file are 9, 10 and 11 degrees.
    KxBone *bone = figure->getAllBones().last();
    const QString name = bone->getName();
    // Deleting the control has to clear the bone's own pointer to it, which the next line checks.
    // The name was taken before this because only the bone read back is looked at afterwards.
    delete bone->getXRotControl();
    QVERIFY(!bone->getXRotControl());

    const auto back = importText(exportText(figure.get(), KxTimeRange(0, 240), 120), &error);
    QVERIFY2(back, qPrintable(error));
    KxBone *again = back->findBone(name);
    QVERIFY(again);
    // Zero at each of the three frames tells the rest value apart from the file's 9, 10 and 11,
    // and from a neighbouring control's values.
    for (KxTime t : {0, 120, 240})
        QCOMPARE(again->getXRotControl()->getValue(t), 0.0f);
}

// Covers the script calls for loading and exporting, first the refused ones and then a full trip
// with scales. The refused ones come first because the export without a selection needs a scene
// with nothing selected.
void TestKxBvh::scripts()
{
    const QString path = writeFile(QStringLiteral("walk.bvh"), BaseFile);
    const QString json = writeFile(QStringLiteral("figure.json"), "{\"name\": \"F\"}");
    const QString out = m_dir->filePath(QStringLiteral("out.bvh"));
    KxScriptEngine engine;
    QString error;

    // Nothing selected yet: a script error, and no file.
    QVERIFY(!engine.runCode(QStringLiteral("Scene.exportBVH('%1')").arg(out), QStringLiteral("a.js"), &error));
    QVERIFY2(error.contains(QStringLiteral("select a figure")), qPrintable(error));
    QVERIFY(!QFile::exists(out));
    // The JSON file exists, so the call is refused for its scale and not for a missing file.
    QVERIFY(!engine.runCode(QStringLiteral("Scene.loadFigure('%1', 2)").arg(json), QStringLiteral("b.js"), &error));
    QVERIFY2(error.contains(QStringLiteral("BVH files only")), qPrintable(error));
    QVERIFY(!engine.runCode(QStringLiteral("Scene.loadFigure('%1', -1)").arg(path), QStringLiteral("c.js"), &error));
    QVERIFY2(error.contains(QStringLiteral("positive")), qPrintable(error));

    // Centimetres in, metres in the scene, centimetres out again.
    QVERIFY2(engine.runCode(QStringLiteral("var f = Scene.loadFigure('%1', 0.01);\n"
                                           "Scene.setPrimarySelection(f);\n"
                                           "Scene.exportBVH('%2', 100);\n").arg(path, out),
                            QStringLiteral("d.js"), &error), qPrintable(error));
    // The figure is named after walk.bvh without the suffix. The cast checks that the node found
    // is a skeleton.
    auto *figure = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("walk")));
    QVERIFY(figure);
    const KxBone *hips = figure->findBone(QStringLiteral("Hips"));
    // Scale 0.01 applies to the OFFSET and to the position channels alike: the OFFSET 1 becomes
    // 0.01, and the first x position of 10 becomes 0.1 below.
    QVERIFY(hips->getOrigin().equals(KxVec3(0.01f, 0.02f, 0.03f), 1e-7f));
    QVERIFY(hips->getLocalTransform(0).translation().equals(KxVec3(0.1f, 0.2f, 0.3f), 1e-6f));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto back = importText(file.readAll(), &error);
    QVERIFY2(back, qPrintable(error));
    // Scales 0.01 and 100 cancel out, so the file must give the numbers of BaseFile again, within
    // the tolerance of compareFigures().
    compareFigures(importText(BaseFile).get(), back.get(), {0, 120, 240});

    // A folder that does not exist.
    QVERIFY(!engine.runCode(QStringLiteral("Scene.exportBVH('%1/missing/out.bvh')").arg(m_dir->path()),
                            QStringLiteral("e.js"), &error));
    QVERIFY2(error.contains(QStringLiteral("cannot be written")), qPrintable(error));
}

// 0.025 s is exactly 120 ticks. 0.0111111 s is about 53.33, so the scene's frames fall at 0, 53,
// 107 and 160 ticks and are not evenly spaced.
void TestKxBvh::swayRecordingExported_data()
{
    QTest::addColumn<QByteArray>("frameTime");
    QTest::newRow("whole ticks") << QByteArray("0.025");
    QTest::newRow("90 fps") << QByteArray("0.0111111");
}

// Records a drag between two poses onto a loaded figure, exports it and reads it back. It shows
// that recorded keys meet the scene's frames and so survive an export that samples at those
// frames.
void TestKxBvh::swayRecordingExported()
{
    QFETCH(QByteArray, frameTime);
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(
        writeFile(QStringLiteral("pose.bvh"), QByteArray(BaseFile).replace("Frame Time: 0.025", "Frame Time: " + frameTime)),
        &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    KxBone *hips = figure->findBone(QStringLiteral("Hips"));
    KxBone *chest = figure->findBone(QStringLiteral("Chest"));

    KxSwayPane pane;
    auto *layer = new KxSwayLayer(&pane, nullptr, QStringLiteral("Layer 1"), QStringLiteral("Layer"));
    // Declared after the pane, so the layer is destroyed first and its pointer to the pane stays
    // good to the end.
    std::unique_ptr<KxSwayLayer> owner(layer);
    layer->setNode(figure);
    auto *clock = new KxSwayManualClock;
    // The manual clock moves only when the test advances it, so the recording does not depend on
    // how fast the test runs.
    layer->setClock(clock);

    // Two dots at frame 0 that differ in a rotation and a position.
    kxScene->setTime(0);
    hips->getYPosControl()->setValue(5.0f);
    chest->getXRotControl()->setValue(-20.0f);
    QVERIFY(layer->addPose(0, 0));
    hips->getYPosControl()->setValue(15.0f);
    chest->getXRotControl()->setValue(40.0f);
    QVERIFY(layer->addPose(100, 0));

    pane.setMode(KxSwayPane::RecordMode);
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    // Eight steps of 12.5 take the control point from x 0 to 100, from the first dot onto the
    // second. The clock is advanced before timerUpdate(), so that each update sees time go by.
    for (int i = 0; i < 8; ++i) {
        clock->advance(50);
        layer->getControlPoint()->x += 12.5f;
        layer->timerUpdate();
    }
    layer->endDrag();
    // The gesture ran past the file's three frames and the range grew.
    const KxTimeRange range = kxScene->getPlayRange();
    // BaseFile itself ends at 240 ticks, or earlier at 90 fps, so an end of 1800 or more can only
    // come from the recording.
    QVERIFY2(range.end >= 1800, qPrintable(QString::number(range.end)));
    // The second dot holds 40 degrees and the first -20, so a value above 30 means that the drag
    // reached the neighbourhood of the second.
    QVERIFY(chest->getXRotControl()->getValue(range.end) > 30.0f);
    // Every key sits on a scene frame, also where frames are not one step apart.
    for (const KxFloatProperty::Key &k : chest->getXRotControl()->keys())
        QCOMPARE(kxScene->timeOfFrame(kxScene->frameAt(k.time)), k.time);

    const QString out = m_dir->filePath(QStringLiteral("sway.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(out, 1.0, &error), qPrintable(error));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Step 0 instead of the usual 120: at 90 fps the frames lie 53 or 54 ticks apart, and no
    // single whole step would put the keys at the scene's times.
    const auto back = importText(file.readAll(), &error, 0);
    QVERIFY2(back, qPrintable(error));
    QVector<KxTime> frames;
    // Collects the times through the scene, end of the range included, instead of adding up a
    // step, which would run off the frames at 90 fps.
    for (int f = kxScene->frameAt(range.start); kxScene->timeOfFrame(f) <= range.end; ++f)
        frames << kxScene->timeOfFrame(f);
    compareFigures(figure, back.get(), frames);
}

// A small export fails only when the file is closed on a full disk: that
// is reported and the old file kept.
void TestKxBvh::exportOnFullDisk()
{
    // A first export succeeds and leaves a file to protect; the second runs under a size limit of
    // zero and has to leave its bytes untouched.
    const QString path = writeFile(QStringLiteral("walk.bvh"), BaseFile);
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(path, &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    const QString out = m_dir->filePath(QStringLiteral("out.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(out, 1.0, &error), qPrintable(error));
    const QByteArray old = KxTestSupport::fileBytes(out);
    QVERIFY(!old.isEmpty());
    bool saved = true;
    {
        // In force only inside this block. Its end lifts the limit before the files are looked at
        // and before other tests write theirs.
        KxTestSupport::FileSizeLimit full(0);
        QVERIFY(full.isActive());
        // Scale 2 makes the new text differ from the old one, so that a replaced file could not
        // pass for a kept one.
        saved = KxBvhExporter::exportSelection(out, 2.0, &error);
    }
    QVERIFY(!saved);
    QVERIFY2(error.startsWith(out + QStringLiteral(": ")), qPrintable(error));
    QCOMPARE(KxTestSupport::fileBytes(out), old);
    // Counts hidden files as well: a temporary file left beside out.bvh would raise the number
    // above 1.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("out")).size(), 1);
}

// A one-joint file of `frames` frames whose only channel holds the frame's
// number.
static QByteArray countingFile(int frames, const QByteArray &frameTime)
{
    QByteArray text = "HIERARCHY\nROOT J\n{\nOFFSET 0 0 0\nCHANNELS 1 Xrotation\n}\nMOTION\nFrames: "
                      + QByteArray::number(frames) + "\nFrame Time: " + frameTime + '\n';
    // The numbers used here stay far below 2^24, so each is exact as a float and can be compared
    // without a tolerance.
    for (int i = 0; i < frames; ++i)
        text += QByteArray::number(i) + '\n';
    return text;
}

// Includes rates that are nearly a whole number of ticks, such as 24 fps with 200.00016, and rates
// that are not, such as 0.007 s with 33.6.
void TestKxBvh::frameRates_data()
{
    QTest::addColumn<QByteArray>("frameTime");
    QTest::newRow("24 fps") << QByteArray("0.0416667");
    QTest::newRow("25 fps") << QByteArray("0.04");
    QTest::newRow("30 fps") << QByteArray("0.0333333");
    QTest::newRow("60 fps") << QByteArray("0.0166667");
    QTest::newRow("90 fps") << QByteArray("0.0111111");
    QTest::newRow("120 fps") << QByteArray("0.00833333");
    QTest::newRow("0.007 s") << QByteArray("0.007");
}

// Uses a long clip because rounding a step shows only after many frames. The file is loaded,
// checked key by key, exported and loaded once more.
void TestKxBvh::frameRates()
{
    QFETCH(QByteArray, frameTime);
    const int frames = 10000;
    const double seconds = frameTime.toDouble();
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(writeFile(QStringLiteral("clip.bvh"), countingFile(frames, frameTime)), &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);

    // Frame i at round(i * frame time): the last frame is where the file's
    // clock puts it, not 9999 rounded steps later.
    const KxFloatProperty *x = figure->getAllBones().first()->getXRotControl();
    QCOMPARE(x->getNumKeys(), frames);
    for (int i = 0; i < frames; ++i) {
        // At 90 fps the last frame is 9999 * 53.33328, rounded to 533279 ticks. Steps rounded to
        // 53 would end at 529947, about 0.7 s early.
        const KxTime expected = KxTime(std::llround(i * seconds * KxTicksPerSecond));
        if (x->getKeyTime(i) != expected || x->keys()[size_t(i)].value != float(i))
            QFAIL(qPrintable(QStringLiteral("frame %1 at %2, not %3").arg(i).arg(x->getKeyTime(i)).arg(expected)));
    }
    // The scene keeps the rate as given and its frames meet the keys.
    QCOMPARE(kxScene->getFrameTime(), seconds);
    for (int i : {1, 777, frames - 1}) {
        QCOMPARE(kxScene->timeOfFrame(i), x->getKeyTime(i));
        QCOMPARE(kxScene->frameAt(x->getKeyTime(i)), i);
        // One tick before a key still belongs to the frame before it, so frameAt() rounds down and
        // not to the nearest frame.
        QCOMPARE(kxScene->frameAt(x->getKeyTime(i) - 1), i - 1);
    }
    QCOMPARE(kxScene->getPlayRange().end, x->getKeyTime(frames - 1));
    // A copy, because x belongs to a figure in the scene, and the scene is cleared before the
    // comparison at the end.
    const std::vector<KxFloatProperty::Key> keys = x->keys();

    // Exported, the Frame Time is the file's own text and the frames the same.
    const QString out = m_dir->filePath(QStringLiteral("out.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(out, 1.0, &error), qPrintable(error));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The same digits must come back: 0.0333333 stays as it is and does not become
    // 0.03333333333333333.
    QVERIFY2(text.contains("Frames: 10000\nFrame Time: " + frameTime + '\n'), text.left(200).constData());
    kxScene->clear();
    KxSkeleton *back = KxFigureLoader::load(out, &error);
    QVERIFY2(back, qPrintable(error));
    // This figure is not added to the scene, so the test has to delete it.
    std::unique_ptr<KxSkeleton> owner(back);
    const KxFloatProperty *y = back->getAllBones().first()->getXRotControl();
    QCOMPARE(y->keys().size(), keys.size());
    for (int i = 0; i < frames; ++i) {
        if (y->getKeyTime(i) != keys[size_t(i)].time || y->keys()[size_t(i)].value != float(i))
            QFAIL(qPrintable(QStringLiteral("frame %1 read back at %2").arg(i).arg(y->getKeyTime(i))));
    }
}

// The clip has 96 ticks a frame and the scene 192. Resampling keeps the speed and drops every
// second frame, which leaves frames 0, 2 and 4 at 0, 192 and 384.
void TestKxBvh::rateChoices_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QVector<KxTime>>("times");
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<double>("sceneFrameTime");
    QTest::addColumn<QString>("note");
    // A 50 fps clip of five frames into a 25 fps scene.
    QTest::newRow("resample") << int(KxBvhImporter::Resample) << QVector<KxTime>{0, 192, 384}
                              << QVector<float>{0, 2, 4} << 0.04 << "resampled from 50 fps to 25 fps";
    // Keeps all five frames and puts each on a scene frame, so the last one moves from 384 to 4 *
    // 192 = 768 and the clip plays at half speed.
    QTest::newRow("scene frames") << int(KxBvhImporter::SceneFrames) << QVector<KxTime>{0, 192, 384, 576, 768}
                                  << QVector<float>{0, 1, 2, 3, 4} << 0.04 << "50 fps play at 25 fps";
    // Keeps the times and values of the file; here it is the scene that changes, from 0.04 s to
    // 0.02 s a frame.
    QTest::newRow("file rate") << int(KxBvhImporter::FileRate) << QVector<KxTime>{0, 96, 192, 288, 384}
                               << QVector<float>{0, 1, 2, 3, 4} << 0.02 << "";
}

// The first figure makes a 25 fps scene, and the second is brought in under the row's choice.
// Since every value is its frame's number, the values tell which file frames were kept.
void TestKxBvh::rateChoices()
{
    QFETCH(int, choice);
    QFETCH(QVector<KxTime>, times);
    QFETCH(QVector<float>, values);
    QFETCH(double, sceneFrameTime);
    QFETCH(QString, note);
    QString error, said;
    KxSkeleton *first = KxBvhImporter::importFigure(writeFile(QStringLiteral("a.bvh"), countingFile(3, "0.04")), 1.0,
                                                    KxBvhImporter::FileRate, &error);
    QVERIFY2(first, qPrintable(error));
    kxScene->addNode(first);
    // 0 to 384 after the first figure. It must stay so for every choice, even where the second
    // figure's keys run on to 768.
    const KxTimeRange range = kxScene->getPlayRange();
    KxSkeleton *second = KxBvhImporter::importFigure(writeFile(QStringLiteral("b.bvh"), countingFile(5, "0.02")), 1.0,
                                                     KxBvhImporter::RateChoice(choice), &error, &said);
    QVERIFY2(second, qPrintable(error));
    kxScene->addNode(second);
    const KxFloatProperty *x = second->getAllBones().first()->getXRotControl();
    QVector<KxTime> gotTimes;
    QVector<float> gotValues;
    for (const KxFloatProperty::Key &k : x->keys())
        gotTimes << k.time, gotValues << k.value;
    QCOMPARE(gotTimes, times);
    QCOMPARE(gotValues, values);
    QCOMPARE(kxScene->getFrameTime(), sceneFrameTime);
    QCOMPARE(kxScene->getPlayRange(), range);
    // An empty note is contained in any text, so the check below cannot tell whether a message was
    // due; this one can.
    QCOMPARE(said.isEmpty(), note.isEmpty());
    QVERIFY2(said.contains(note), qPrintable(said));
}

// Names may hold characters that a BVH word cannot, so there is one column for the word in the
// file and one for the name read back. Where the two differ, the original name has to travel in
// the file beside the word.
void TestKxBvh::names_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("words");  // as written, in the same order
    QTest::addColumn<QStringList>("back");   // as read back
    const QStringList clash{"Left Arm", "Left_Arm"};
    // "Left Arm" would be written Left_Arm, which is the true name of the second bone. The changed
    // name gives way and takes a suffix, although its bone comes first.
    QTest::newRow("space clashes with a name") << clash << QStringList{"Left_Arm_2", "Left_Arm"} << clash;
    const QStringList suffix{"Left Arm", "Left_Arm", "Left_Arm_2"};
    // _2 belongs to a third bone, so the search for a free suffix goes on to _3.
    QTest::newRow("suffix taken too") << suffix << QStringList{"Left_Arm_3", "Left_Arm", "Left_Arm_2"} << suffix;
    const QStringList spaced{"Left Upper Arm", "Right\tHand", "Hips"};
    QTest::newRow("spaces") << spaced << QStringList{"Left_Upper_Arm", "Right_Hand", "Hips"} << spaced;
    const QStringList odd{"a{b}", QStringLiteral("n") + QChar(0) + QStringLiteral("ul"), QStringLiteral("Größe #1%")};
    QTest::newRow("braces, NUL, percent") << odd << QStringList{"a_b_", "n_ul", "Größe_#1%"} << odd;
    // Names that are empty or used twice are not restored: the bones come back as Bone1 and
    // Hips_2, the words they were written with.
    QTest::newRow("empty and repeated") << QStringList{"", "Hips", "Hips"} << QStringList{"Bone1", "Hips", "Hips_2"}
                                        << QStringList{"Bone1", "Hips", "Hips_2"};
}

// Exports a figure built from the row's names and checks the words on the ROOT lines, then the
// names after reading back.
void TestKxBvh::names()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, words);
    QFETCH(QStringList, back);
    // Each bone a root with its own motion, so that a swap shows.
    KxSkeleton figure(QStringLiteral("F"));
    for (int i = 0; i < names.size(); ++i) {
        auto *bone = new KxBone(names[i]);
        bone->setOrigin(KxVec3(float(i), 1.0f, 0.0f));
        figure.addBone(bone);
        // Bone i turns from 10i to 10i + 5 degrees, so bone 2 goes from 20 to 25, and no two bones
        // share a value at the same time.
        bone->getZRotControl()->setValue(10.0f * i, 0);
        bone->getZRotControl()->setValue(10.0f * i + 5.0f, 120);
    }
    const QByteArray text = exportText(&figure, KxTimeRange(0, 120), 120);
    QStringList written;
    // The bones have no parent, so each has a ROOT line of its own; mid(5) drops the word and its
    // space.
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("ROOT "))
            written << QString::fromUtf8(line.mid(5));
    }
    QCOMPARE(written, words);

    QString error;
    const auto read = importText(text, &error);
    QVERIFY2(read, qPrintable(error));
    QStringList got;
    for (int i = 0; i < read->getNumBones(); ++i) {
        const KxBone *bone = read->getAllBones()[i];
        got << bone->getName();
        // Names alone could come back right on the wrong bones. The motion and the origin tie each
        // name to its place in the list.
        QCOMPARE(bone->getZRotControl()->getValue(120), 10.0f * i + 5.0f);
        QVERIFY(bone->getOrigin().equals(KxVec3(float(i), 1.0f, 0.0f), 1e-6f));
    }
    QCOMPARE(got, back);
}

// A reader written from the other convention: a joint's position channels
// add to its OFFSET. Gives every joint's world place at every frame.
static QHash<QString, QVector<KxVec3>> additiveReader(const QByteArray &text)
{
    // One joint as the text gives it. parent is an index into joints, or -1 for a root, and is
    // smaller than the joint's own index because a parent is opened first.
    struct Joint
    {
        QString name;
        int parent;
        double offset[3];
        QList<QByteArray> channels;
    };
    QVector<Joint> joints;
    QList<QByteArray> tokens;
    // Line ends count as spaces here, so the text becomes one run of words. This works because a
    // joint's name is written as a single word.
    for (QByteArray t : text.simplified().split(' '))
        tokens << t;
    int i = 0, frames = 0;
    // Indices of the joints whose blocks are open, the innermost last. A new joint takes the last
    // one as its parent.
    QVector<int> open;
    bool endSite = false;
    while (i < tokens.size() && tokens[i] != "MOTION") {
        const QByteArray &t = tokens[i];
        if (t == "ROOT" || t == "JOINT") {
            joints.append({QString::fromUtf8(tokens[i + 1]), open.isEmpty() ? -1 : open.last(), {0, 0, 0}, {}});
            open << joints.size() - 1;
            i += 2;
        } else if (t == "End") {
            endSite = true;
            i += 2;
        } else if (t == "OFFSET") {
            // The OFFSET inside an End Site belongs to the tip. Storing it would overwrite the
            // offset of the joint around it.
            if (!endSite) {
                for (int k = 0; k < 3; ++k)
                    joints[open.last()].offset[k] = tokens[i + 1 + k].toDouble();
            }
            i += 4;
        } else if (t == "CHANNELS") {
            const int n = tokens[i + 1].toInt();
            joints[open.last()].channels = tokens.mid(i + 2, n);
            // Skips the word, the count and the n channel names, so that none of these is taken
            // for a keyword.
            i += 2 + n;
        } else if (t == "}") {
            // An End Site puts nothing on the stack, so its closing brace only ends the flag;
            // taking a joint off here would hang the next ones on the wrong parent.
            if (endSite)
                endSite = false;
            else
                open.removeLast();
            ++i;
        } else {
            ++i;
        }
    }
    // i stands at MOTION, followed by Frames: and the count, hence i + 2.
    frames = tokens[i + 2].toInt();
    i += 6;  // MOTION Frames: n Frame Time: t
    QHash<QString, QVector<KxVec3>> places;
    for (int f = 0; f < frames; ++f) {
        QVector<std::array<double, 12>> world(joints.size());  // rotation rows, then place
        for (int j = 0; j < joints.size(); ++j) {
            double pos[3] = {joints[j].offset[0], joints[j].offset[1], joints[j].offset[2]};
            double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            // i runs on through all joints and frames, so joints and channels must be gone through
            // exactly in file order.
            for (const QByteArray &c : joints[j].channels) {
                const double v = tokens[i++].toDouble();
                const int axis = c[0] - 'X';
                if (c.endsWith("position")) {
                    // Adds to the OFFSET, where the importer takes the channel as the whole
                    // translation. For a joint with position channels both readings give the same
                    // place only if its OFFSET is zero on those axes.
                    pos[axis] += v;
                    continue;
                }
                const double a = v * M_PI / 180.0, co = std::cos(a), si = std::sin(a);
                double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                // p and q are the two other axes in cyclic order, which gets the signs right for
                // all three. For X they are 1 and 2, so m[5] becomes -sin and m[7] sin.
                const int p = (axis + 1) % 3, q = (axis + 2) % 3;
                m[p * 3 + p] = co, m[p * 3 + q] = -si, m[q * 3 + p] = si, m[q * 3 + q] = co;
                double out[9];
                // Computes r * m, with the new turn on the right, so the first channel ends up
                // outermost. The result goes to out first because r is still being read.
                for (int row = 0; row < 3; ++row)
                    for (int col = 0; col < 3; ++col)
                        out[row * 3 + col] = r[row * 3] * m[col] + r[row * 3 + 1] * m[3 + col] + r[row * 3 + 2] * m[6 + col];
                std::copy(out, out + 9, r);
            }
            std::array<double, 12> &w = world[j];
            if (joints[j].parent < 0) {
                std::copy(r, r + 9, w.begin());
                std::copy(pos, pos + 3, w.begin() + 9);
            } else {
                // Filled in already for this frame, because a parent stands before its children in
                // joints.
                const std::array<double, 12> &pw = world[joints[j].parent];
                for (int row = 0; row < 3; ++row) {
                    for (int col = 0; col < 3; ++col)
                        w[row * 3 + col] = pw[row * 3] * r[col] + pw[row * 3 + 1] * r[3 + col] + pw[row * 3 + 2] * r[6 + col];
                    // The joint's offset is turned by the parent's rotation only; its own rotation
                    // moves just the joints below it.
                    w[9 + row] = pw[9 + row] + pw[row * 3] * pos[0] + pw[row * 3 + 1] * pos[1] + pw[row * 3 + 2] * pos[2];
                }
            }
            places[joints[j].name].append(KxVec3(float(w[9]), float(w[10]), float(w[11])));
        }
    }
    return places;
}

// The figure to export and the times of its frames.
static KxSkeleton *secondConventionFigure(const QString &which, QString *error)
{
    // The demo figure comes from the test data and is animated here; the other two are BVH texts
    // that go through a file. All of them end up in the scene with a play range of three frames.
    if (which == QLatin1String("demo figure")) {
        KxSkeleton *figure = KxFigureLoader::load(QStringLiteral(SWAY_TEST_SOURCE_DIR "/data/demo-figure.json"), error);
        if (!figure)
            return nullptr;
        kxScene->addNode(figure);
        const QList<KxBone *> bones = figure->getAllBones();
        bones[0]->getYPosControl()->setValue(0.1f, 160);
        bones[0]->getYRotControl()->setValue(30.0f, 320);
        // Moved without keys: a plain OFFSET where it stands.
        bones[2]->getXPosControl()->setStaticValue(0.05f);
        // Keys every third bone from the second on, so keyed and unkeyed joints are mixed along
        // the chains. Bone 4, for one, gets 20 degrees about X and -12 about Z.
        for (int b = 1; b < bones.size(); b += 3) {
            bones[b]->getXRotControl()->setValue(5.0f * b, 0);
            bones[b]->getZRotControl()->setValue(-3.0f * b, 320);
        }
        // Step 160 over 0 to 320 gives three frames, the number that threeJsReader() expects.
        kxScene->setTimeStep(160);
        kxScene->setPlayRange(KxTimeRange(0, 320));
        return figure;
    }
    // Spine is below the root and has both an OFFSET and position channels, the case where the two
    // conventions differ. A frame has 6 + 6 + 3 = 15 values.
    const QByteArray sixChannels =
        "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 90 0\n\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
        "\tJOINT Spine\n\t{\n\t\tOFFSET 0 8 1.5\n\t\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
        "\t\tJOINT Head\n\t\t{\n\t\t\tOFFSET 0 20 0\n\t\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n"
        "\t\t\tEnd Site\n\t\t\t{\n\t\t\t\tOFFSET 0 10 0\n\t\t\t}\n\t\t}\n\t}\n}\n"
        "MOTION\nFrames: 3\nFrame Time: 0.0333333\n"
        "1 91 2 10 0 0 0 8 1.5 0 0 0 5 5 5\n"
        "2 92 3 20 5 0 1 9 2.5 10 0 -20 0 30 0\n"
        "3 89 4 30 -5 90 2 7 0.5 0 45 0 -10 0 60\n";
    // A free function has no access to the test's folder, so the file goes to the system's
    // temporary one. The process number keeps runs at the same time apart.
    const QString path = QDir::temp().filePath(QStringLiteral("tst_kxbvh_%1.bvh").arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(which == QLatin1String("real-style file") ? QByteArray(BaseFile) : sixChannels);
    // Closing writes out what is buffered; the loader opens the same path next.
    file.close();
    KxSkeleton *figure = KxFigureLoader::load(path, error);
    // Removed before the result is looked at, so a failed load leaves no file behind.
    QFile::remove(path);
    if (figure)
        kxScene->addNode(figure);
    return figure;
}

void TestKxBvh::secondConvention_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("demo figure") << "demo figure";
    QTest::newRow("real-style file") << "real-style file";
    QTest::newRow("six-channel non-root joint") << "six-channel non-root joint";
}

// Reads the export under the other convention and compares with the scene's own world positions,
// which shows that the file means the same to both kinds of reader.
void TestKxBvh::secondConvention()
{
    QFETCH(QString, which);
    QString error;
    KxSkeleton *figure = secondConventionFigure(which, &error);
    QVERIFY2(figure, qPrintable(error));
    const QByteArray text = exportText(figure, kxScene->getPlayRange(), kxScene->getTimeStep());
    const QHash<QString, QVector<KxVec3>> places = additiveReader(text);
    // The places are held by name, so two joints written under one name would make the count too
    // small.
    QCOMPARE(places.size(), figure->getNumBones());
    for (const KxBone *bone : figure->getAllBones()) {
        const QVector<KxVec3> read = places.value(bone->getName());
        // The range starts at 0 and includes its end: 320 ticks at step 160 is frame 2, which
        // makes three frames.
        QCOMPARE(read.size(), kxScene->frameAt(kxScene->getPlayRange().end) + 1);
        for (int f = 0; f < read.size(); ++f) {
            const KxVec3 ours = bone->getWorldTransform(kxScene->timeOfFrame(f)).translation();
            QVERIFY2(read[f].equals(ours, 1e-3f), qPrintable(QStringLiteral("%1 frame %2: (%3 %4 %5) vs (%6 %7 %8)")
                                                              .arg(bone->getName()).arg(f)
                                                              .arg(read[f].x()).arg(read[f].y()).arg(read[f].z())
                                                              .arg(ours.x()).arg(ours.y()).arg(ours.z())));
        }
    }
}

// three.js's BVHLoader, which adds the OFFSET to position channels, reads
// our exports where we put them. Installed from npm into the build tree.
void TestKxBvh::threeJsReader()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    // Without the tools the test is skipped and not failed.
    if (node.isEmpty() || npm.isEmpty())
        QSKIP("node and npm are needed to run three.js's BVHLoader");
    const QString prefix = QStringLiteral(SWAY_TEST_BINARY_DIR "/npm-three");
    // The package is installed once and used again by later runs from the same build tree.
    if (!QFile::exists(prefix + QStringLiteral("/node_modules/three/package.json"))) {
        QDir().mkpath(prefix);
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(npm, {QStringLiteral("install"), QStringLiteral("--prefix"), prefix, QStringLiteral("--no-audit"),
                            QStringLiteral("--no-fund"), QStringLiteral("three")});
        // No time limit, since a download may take long. The output and errors are merged above so
        // that a failure shows both.
        QVERIFY(install.waitForFinished(-1));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    }
    const QString script = prefix + QStringLiteral("/world.mjs");
    QFile js(script);
    QVERIFY(js.open(QIODevice::WriteOnly));
    // The script sets every bone to frame f, updates the matrices from the first bone down, and
    // collects world positions under the bone's name. Tracks come in pairs, positions at 2i and
    // rotations at 2i + 1, and end sites have none; they have to be filtered out before i is used
    // as an index.
    js.write("import fs from 'fs';\n"
             "import { Vector3 } from 'three';\n"
             "import { BVHLoader } from 'three/examples/jsm/loaders/BVHLoader.js';\n"
             "const { skeleton, clip } = new BVHLoader().parse(fs.readFileSync(process.argv[2], 'utf8'));\n"
             "const bones = skeleton.bones.filter(b => b.name !== 'ENDSITE');\n"
             "const frames = clip.tracks[0].times.length, out = {};\n"
             "for (let f = 0; f < frames; ++f) {\n"
             "  bones.forEach((b, i) => {\n"
             "    b.position.fromArray(clip.tracks[2 * i].values, 3 * f);\n"
             "    b.quaternion.fromArray(clip.tracks[2 * i + 1].values, 4 * f);\n"
             "  });\n"
             "  skeleton.bones[0].updateMatrixWorld(true);\n"
             "  for (const b of bones) (out[b.name] = out[b.name] || []).push(b.getWorldPosition(new Vector3()).toArray());\n"
             "}\n"
             "console.log(JSON.stringify(out));\n");
    // Closed before node is started, so that it reads the whole script.
    js.close();

    for (const QString &which : {QStringLiteral("demo figure"), QStringLiteral("six-channel non-root joint")}) {
        // Both figures run within one test, so init() does not come between them. A figure left in
        // the scene would decide the frame rate of the next.
        kxScene->clear();
        QString error;
        KxSkeleton *figure = secondConventionFigure(which, &error);
        QVERIFY2(figure, qPrintable(error));
        const QString bvh = m_dir->filePath(QStringLiteral("three.bvh"));
        QFile file(bvh);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(exportText(figure, kxScene->getPlayRange(), kxScene->getTimeStep()));
        file.close();
        QProcess run;
        run.start(node, {script, bvh});
        QVERIFY(run.waitForFinished(-1));
        // Only standard output holds the JSON; standard error is kept apart and shown if the
        // script fails.
        const QByteArray output = run.readAllStandardOutput();
        QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
        const QJsonObject places = QJsonDocument::fromJson(output).object();
        QCOMPARE(places.size(), figure->getNumBones());
        for (const KxBone *bone : figure->getAllBones()) {
            const QJsonArray read = places.value(bone->getName()).toArray();
            // Three frames for both figures; a bone missing from the output gives an empty array
            // and fails here.
            QCOMPARE(read.size(), 3);
            for (int f = 0; f < read.size(); ++f) {
                const QJsonArray p = read[f].toArray();
                const KxVec3 theirs(float(p[0].toDouble()), float(p[1].toDouble()), float(p[2].toDouble()));
                const KxVec3 ours = bone->getWorldTransform(kxScene->timeOfFrame(f)).translation();
                QVERIFY2(theirs.equals(ours, 1e-3f), qPrintable(QStringLiteral("%1: %2 frame %3").arg(which, bone->getName()).arg(f)));
            }
        }
    }
}

// Checks how numbers are spelled in the file: short, without exponents or a negative zero, and
// rounded enough to hide float noise.
void TestKxBvh::numbers()
{
    KxSkeleton figure(QStringLiteral("F"));
    auto *root = new KxBone(QStringLiteral("Root"));
    auto *child = new KxBone(QStringLiteral("Child"));
    child->setParentBone(root);
    figure.addBone(root);
    figure.addBone(child);
    // What arithmetic on floats leaves: 1.56 - 1.4 is 0.16000009.
    child->setOrigin(KxVec3(1.56f - 1.4f, 1e-4f, -0.0f));
    root->getXPosControl()->setValue(-1e-4f, 0);
    // The nearest float is 123456792, and with seven digits it is written 123456800.
    root->getYPosControl()->setValue(123456789.0f, 0);
    root->getZPosControl()->setValue(1e-30f, 0);
    child->getXRotControl()->setValue(0.1f + 0.2f, 0);
    // A range that starts and ends at 0 still gives one frame.
    const QByteArray text = exportText(&figure, KxTimeRange(0, 0), 160);
    QVERIFY2(text.contains("OFFSET 0.16 0.0001 0\n"), text.constData());
    // The motion line is found as the one after Frame Time; 160 ticks of 4800 are 1/30 s, written
    // here with all its digits.
    const QByteArray motion = text.split('\n').at(text.split('\n').indexOf("Frame Time: 0.03333333333333333") + 1);
    // Three positions and three turns for the root, then three turns for the child, whose X
    // channel comes last. The child's position is not keyed, so it has no position channels, and
    // 1e-30 is written as 0.
    QCOMPARE(motion, QByteArray("-0.0001 123456800 0 0 0 0 0 0 0.3"));
}

// Two figures from one file must not share a name, or a script could reach only one of them. The
// script throws when a name is wrong, which makes runCode() fail with that text.
void TestKxBvh::sameFileTwice()
{
    const QString path = writeFile(QStringLiteral("walk.bvh"), BaseFile);
    KxScriptEngine engine;
    QString error;
    QVERIFY2(engine.runCode(QStringLiteral("var a = Scene.loadFigure('%1'); var b = Scene.loadFigure('%1');\n"
                                           "if (a.getName() != 'walk' || b.getName() != 'walk 2') throw a.getName() + ', ' + b.getName();\n"
                                           "if (Scene.findNode('walk 2') === null || Scene.findNode('walk') === null) throw 'not found';\n")
                                .arg(path),
                            QStringLiteral("twice.js"), &error),
             qPrintable(error));
    // Finding both names is not enough; they must lead to two different nodes.
    QVERIFY(kxScene->findNode(QStringLiteral("walk")) != kxScene->findNode(QStringLiteral("walk 2")));
}

void TestKxBvh::jointLimit()
{
    // Braces that never close, and one joint too many: refused before a
    // single bone is made.
    QByteArray text = "HIERARCHY\nROOT J0\n{\n";
    // J0 is already there, so counting up to and including MaxJoints makes one joint more than
    // allowed. Each joint is a line that leaves its brace open.
    for (int i = 1; i <= KxBvhImporter::MaxJoints; ++i)
        text += "JOINT J" + QByteArray::number(i) + " {\n";
    QString error;
    QVERIFY(!importText(text, &error));
    // Three lines come before J1, so joint i is on line i + 3 and the one too many on MaxJoints +
    // 3. The 10000 is spelled out in the message and has to follow if the limit changes.
    QVERIFY2(error.contains(QStringLiteral("line %1: more than 10000 joints").arg(KxBvhImporter::MaxJoints + 3)),
             qPrintable(error));
}

// Runs the same import twice, once to the end with the reports collected and once stopped by the
// callback.
void TestKxBvh::progressAndCancel()
{
    const QString path = writeFile(QStringLiteral("long.bvh"), countingFile(5000, "0.01"));
    const qint64 size = QFileInfo(path).size();
    QVector<qint64> seen;
    QString error;
    bool wrongTotal = false;
    // Returning true lets the import go on. A wrong total is only noted here, since the check
    // macros return without a value and do not fit into a function that returns bool.
    auto report = [&](qint64 done, qint64 total) {
        wrongTotal = wrongTotal || total != size;
        seen << done;
        return true;
    };
    std::unique_ptr<KxSkeleton> figure(KxBvhImporter::importFigure(path, 1.0, KxBvhImporter::FileRate, &error, nullptr, report));
    QVERIFY2(figure, qPrintable(error));
    QVERIFY(!wrongTotal);
    QVERIFY(seen.size() >= 4);
    // Reports may repeat a position but not go back, and none may lie beyond the size of the file.
    QVERIFY(std::is_sorted(seen.begin(), seen.end()) && seen.last() <= size);
    // Read before the scene is cleared and checked at the end: 0.01 s is 48 ticks. The import sets
    // the scene's rate by itself, as the figure was not added to the scene.
    const KxTime step = kxScene->getTimeStep();

    // Cancelled part way: nothing made, the scene as it was.
    kxScene->clear();
    // The first call returns true and the second false.
    int calls = 0;
    QVERIFY(!KxBvhImporter::importFigure(path, 1.0, KxBvhImporter::FileRate, &error, nullptr,
                                         [&](qint64, qint64) { return ++calls < 2; }));
    QVERIFY2(error.contains(QStringLiteral("cancelled")), qPrintable(error));
    // Exactly two: a third would mean that the import went on after it was told to stop.
    QCOMPARE(calls, 2);
    // The step of a cleared scene, and not the 48 that the finished import of the same file had
    // set.
    QCOMPARE(kxScene->getTimeStep(), 160);
    QCOMPARE(step, 48);
}

// Supplies main(), which runs the slots above. The class is declared in a .cpp file, so the code
// that moc generates for it has to be included below.
QTEST_MAIN(TestKxBvh)
#include "tst_kxbvh.moc"
