#include "kxcontrolpoint.h"
#include "kxswaylayer.h"
#include "kxswaymanualclock.h"
#include "kxswaypane.h"
#include "kxtestfigure.h"
#include "kxtestsupport.h"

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
#include <QTemporaryDir>
#include <QtTest>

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
    void swayRecordingExported();
    void exportOnFullDisk();

private:
    QString writeFile(const QString &name, const QByteArray &text);
    std::unique_ptr<QTemporaryDir> m_dir;
};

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

static KxFloatProperty *control(const KxNode *node, int index)
{
    return static_cast<KxFloatProperty *>(node->getProperty(index));
}

// Everything a figure read from a file holds, as text, so that two
// figures compare in one line.
static QString describe(const KxSkeleton *figure)
{
    QStringList lines;
    for (const KxBone *bone : figure->getAllBones()) {
        QStringList ends;
        for (const KxVec3 &e : bone->getEnds())
            ends << QStringLiteral("(%1 %2 %3)").arg(e.x()).arg(e.y()).arg(e.z());
        const KxVec3 o = bone->getOrigin();
        lines << QStringLiteral("%1 <%2> at (%3 %4 %5) %6 ends %7")
                     .arg(bone->getName(), bone->getParentBone() ? bone->getParentBone()->getName() : QString())
                     .arg(o.x()).arg(o.y()).arg(o.z())
                     .arg(bone->getRotationOrder().toString(), ends.join(QLatin1Char(' ')));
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

static void compareFigures(const KxSkeleton *a, const KxSkeleton *b, const QVector<KxTime> &times)
{
    QCOMPARE(b->getNumBones(), a->getNumBones());
    for (const KxBone *boneA : a->getAllBones()) {
        const KxBone *boneB = b->findBone(boneA->getName());
        QVERIFY2(boneB, qPrintable(boneA->getName()));
        QCOMPARE(boneB->getParentBone() ? boneB->getParentBone()->getName() : QString(),
                 boneA->getParentBone() ? boneA->getParentBone()->getName() : QString());
        QCOMPARE(boneB->getRotationOrder().toString(), boneA->getRotationOrder().toString());
        QVERIFY(boneB->getOrigin().equals(boneA->getOrigin(), 1e-4f));
        QCOMPARE(boneB->getEnds().size(), boneA->getEnds().size());
        for (int e = 0; e < boneA->getEnds().size(); ++e)
            QVERIFY(boneB->getEnds()[e].equals(boneA->getEnds()[e], 1e-4f));
        for (KxTime t : times) {
            for (int c = 0; c < 6; ++c) {
                const float va = control(boneA, c)->getValue(t), vb = control(boneB, c)->getValue(t);
                QVERIFY2(qAbs(va - vb) <= 1e-4f, qPrintable(QStringLiteral("%1 %2 at %3: %4 vs %5")
                                                                .arg(boneA->getName(), control(boneA, c)->getName())
                                                                .arg(t).arg(va).arg(vb)));
            }
        }
    }
}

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

QString TestKxBvh::writeFile(const QString &name, const QByteArray &text)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestKxBvh::hierarchyAndRestPose()
{
    QString error;
    const auto figure = importText(BaseFile, &error);
    QVERIFY2(figure, qPrintable(error));
    QCOMPARE(figure->getName(), QStringLiteral("test"));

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
    QCOMPARE(hips->getEnds(), QVector<KxVec3>());

    // The rest pose, with the keys out of the way.
    for (KxBone *bone : bones)
        bone->clearTransformData(KxTimeRange(0, 1000));
    QVERIFY(hips->getWorldTransform(0).translation().equals(KxVec3(1, 2, 3), 1e-6f));
    QVERIFY(leg->getWorldTransform(0).translation().equals(KxVec3(5, 2, 3), 1e-6f));
    QVERIFY(chest->getWorldTransform(0).translation().equals(KxVec3(1, 8, 3), 1e-6f));
}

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

void TestKxBvh::channelOrders()
{
    QFETCH(QString, channels);
    QFETCH(QString, order);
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
    for (int i = 0; i < 3; ++i) {
        const int axis = channels.at(i).toLatin1() - 'X';
        const double half = angles[i] * M_PI / 360.0;
        double c[4] = {0.0, 0.0, 0.0, std::cos(half)};
        c[axis] = std::sin(half);
        expected = expected * KxQuat(c[0], c[1], c[2], c[3]);
    }
    KxMatrix4 m;
    expected.getValue(m);
    QVERIFY2(joint->getLocalTransform(0).equals(m, 1e-5f), qPrintable(channels));
}

void TestKxBvh::motionValues()
{
    const auto figure = importText(BaseFile);
    QVERIFY(figure);
    const KxBone *hips = figure->findBone(QStringLiteral("Hips"));
    const KxBone *chest = figure->findBone(QStringLiteral("Chest"));

    // One key per frame, frame i at i * 120 ticks.
    QCOMPARE(hips->getZRotControl()->getNumKeys(), 3);
    QCOMPARE(hips->getZRotControl()->getKeyTime(2), 240);
    QCOMPARE(hips->getZRotControl()->getValue(120), 2.0f);
    QCOMPARE(hips->getXRotControl()->getValue(120), 3.0f);
    QCOMPARE(hips->getYRotControl()->getValue(120), 4.0f);
    QCOMPARE(figure->findBone(QStringLiteral("mixamorig:Left-Leg.001"))->getZRotControl()->getValue(240), -170.0f);

    // Position channels give the translation from the parent: the controls
    // hold what the OFFSET leaves, on the root and on a joint below it.
    QCOMPARE(hips->getXPosControl()->getValue(0), 9.0f);
    QVERIFY(hips->getLocalTransform(120).translation().equals(KxVec3(11, 21, 31), 1e-6f));
    QVERIFY(chest->getLocalTransform(0).translation().equals(KxVec3(0, 6, 0), 1e-6f));
    QVERIFY(chest->getLocalTransform(240).translation().equals(KxVec3(1, 7, -1), 1e-6f));
    QCOMPARE(chest->getYPosControl()->getValue(240), 1.0f);
    QCOMPARE(chest->getYRotControl()->getValue(240), 9.0f);
    QCOMPARE(chest->getZRotControl()->getValue(240), 10.0f);
    QCOMPARE(chest->getXRotControl()->getValue(240), 11.0f);
    // Scale controls stay unkeyed; reading made no undo steps.
    QVERIFY(!chest->getScaleControl()->hasKeys());
    QCOMPARE(kxUndoStack->count(), 0);
}

void TestKxBvh::sceneTakesFrameRateFromFirstFigure()
{
    const QString first = writeFile(QStringLiteral("first.bvh"), BaseFile);
    const QString second = writeFile(QStringLiteral("second.bvh"), SmallFile);
    QString error;
    KxSkeleton *a = KxFigureLoader::load(first, &error);
    QVERIFY2(a, qPrintable(error));
    kxScene->addNode(a);
    QCOMPARE(kxScene->getTimeStep(), 120);
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, 240));
    QCOMPARE(kxScene->getAnimRange(), KxTimeRange(0, 240));

    // A second figure is keyed at the scene's rate, the scene unchanged.
    KxSkeleton *b = KxFigureLoader::load(second, &error);
    QVERIFY2(b, qPrintable(error));
    kxScene->addNode(b);
    QCOMPARE(b->findBone(QStringLiteral("Leg"))->getZRotControl()->getKeyTime(1), 120);
    QCOMPARE(kxScene->getTimeStep(), 120);
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, 240));
}

void TestKxBvh::textVariants_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray base(BaseFile);
    QByteArray crlf = base;
    crlf.replace("\n", "\r\n");
    QByteArray spaces = base;
    spaces.replace('\t', "    ").replace(" 2 3 4", "\t2\t 3  4");
    QByteArray blank = base;
    blank.replace("\n", "\n \t\n");
    QByteArray timing = base;
    timing.replace("Frames: 3", "Frames:3").replace("Frame Time: 0.025", "Frame   Time :\t0.025");
    QByteArray braces = base;
    braces.replace("ROOT Hips\n{", "ROOT Hips {").replace("\t\t}\n\t}\n}\n", "\t\t}}}\n");
    QByteArray unterminated = base;
    unterminated.chop(1);

    QTest::newRow("CRLF") << crlf;
    QTest::newRow("spaces and tabs") << spaces;
    QTest::newRow("blank lines") << blank;
    QTest::newRow("Frame Time spacing") << timing;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + base;
    QTest::newRow("brace on the ROOT line") << braces;
    QTest::newRow("no final line end") << unterminated;
    QTest::newRow("plus signs and exponents") << QByteArray(base).replace("10 20 30", "+10 2e1 30.0");
}

void TestKxBvh::textVariants()
{
    QFETCH(QByteArray, text);
    QString error;
    const auto variant = importText(text, &error);
    QVERIFY2(variant, qPrintable(error));
    QCOMPARE(describe(variant.get()), describe(importText(BaseFile).get()));
}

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
    QTest::newRow("value out of range") << 19 << QByteArray("0 1e300 0 0 0 0") << 19 << "is not a number";
    QTest::newRow("fewer frames than said") << 17 << QByteArray("Frames: 3") << 20 << "ends after 2 of 3 frames";
    QTest::newRow("more frames than said") << 17 << QByteArray("Frames: 1") << 20 << "more motion lines";
    QTest::newRow("bad Frames line") << 17 << QByteArray("Frames: many") << 17 << "Frames: <count>";
    QTest::newRow("frame time zero") << 18 << QByteArray("Frame Time: 0") << 18 << "positive number";
    QTest::newRow("too many frames for the time range") << 17 << QByteArray("Frames: 2000000000") << 17
                                                        << "past the longest scene time";
}

void TestKxBvh::malformed()
{
    QFETCH(int, line);
    QFETCH(QByteArray, replacement);
    QFETCH(int, errorLine);
    QFETCH(QString, message);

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
    QCOMPARE(kxScene->getTimeStep(), 160);
}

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
    compareFigures(original, back.get(), {0, 60, 120, 240});
    // Read a third time, the text is the same.
    QCOMPARE(exportText(back.get(), KxTimeRange(0, 240), 120), text);
}

void TestKxBvh::sceneFileKeepsEnds()
{
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(writeFile(QStringLiteral("walk.bvh"), BaseFile), &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    const QString before = describe(figure);
    QVERIFY2(before.contains(QStringLiteral("ends (0 2 0) (1 1 0)")), qPrintable(before));
    const QString exported = m_dir->filePath(QStringLiteral("before.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(exported, 1.0, &error), qPrintable(error));

    const QString scene = m_dir->filePath(QStringLiteral("walk.pws"));
    QVERIFY2(KxSceneFile::save(scene, &error), qPrintable(error));
    kxScene->clear();
    QVERIFY2(KxSceneFile::load(scene, &error), qPrintable(error));
    auto *reopened = qobject_cast<KxSkeleton *>(kxScene->getPrimarySelection());
    QVERIFY(reopened);
    QCOMPARE(describe(reopened), before);

    const QString again = m_dir->filePath(QStringLiteral("after.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(again, 1.0, &error), qPrintable(error));
    QFile a(exported), b(again);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray text = a.readAll();
    QCOMPARE(text.count("End Site"), 3);
    QCOMPARE(b.readAll(), text);
}

void TestKxBvh::exportFoldsFigureMotion()
{
    // A figure built in the program: bones at the origin, a moved and
    // turned figure node that BVH has no place for.
    KxTestFigure f = KxTestSupport::makeTestFigure();
    std::unique_ptr<KxSkeleton> figure(f.figure);
    f.chest->setOrigin(KxVec3(0, 0.5f, 0));
    f.mirror->setOrigin(KxVec3(0.2f, 0.4f, 0));
    f.chest->setEnds({KxVec3(0, 0.3f, 0)});
    f.figure->getXPosControl()->setValue(0.0f, 0);
    f.figure->getXPosControl()->setValue(2.0f, 320);
    f.figure->getYRotControl()->setStaticValue(90.0f);
    f.hip->getZRotControl()->setValue(10.0f, 0);
    f.hip->getZRotControl()->setValue(40.0f, 320);
    f.hip->getXRotControl()->setStaticValue(20.0f);
    f.chest->getXRotControl()->setValue(-30.0f, 160);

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
    KxBone *bone = figure->getAllBones().last();
    const QString name = bone->getName();
    delete bone->getXRotControl();
    QVERIFY(!bone->getXRotControl());

    const auto back = importText(exportText(figure.get(), KxTimeRange(0, 240), 120), &error);
    QVERIFY2(back, qPrintable(error));
    KxBone *again = back->findBone(name);
    QVERIFY(again);
    for (KxTime t : {0, 120, 240})
        QCOMPARE(again->getXRotControl()->getValue(t), 0.0f);
}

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
    QVERIFY(!engine.runCode(QStringLiteral("Scene.loadFigure('%1', 2)").arg(json), QStringLiteral("b.js"), &error));
    QVERIFY2(error.contains(QStringLiteral("BVH files only")), qPrintable(error));
    QVERIFY(!engine.runCode(QStringLiteral("Scene.loadFigure('%1', -1)").arg(path), QStringLiteral("c.js"), &error));
    QVERIFY2(error.contains(QStringLiteral("positive")), qPrintable(error));

    // Centimetres in, metres in the scene, centimetres out again.
    QVERIFY2(engine.runCode(QStringLiteral("var f = Scene.loadFigure('%1', 0.01);\n"
                                           "Scene.setPrimarySelection(f);\n"
                                           "Scene.exportBVH('%2', 100);\n").arg(path, out),
                            QStringLiteral("d.js"), &error), qPrintable(error));
    auto *figure = qobject_cast<KxSkeleton *>(kxScene->findNode(QStringLiteral("walk")));
    QVERIFY(figure);
    const KxBone *hips = figure->findBone(QStringLiteral("Hips"));
    QVERIFY(hips->getOrigin().equals(KxVec3(0.01f, 0.02f, 0.03f), 1e-7f));
    QVERIFY(hips->getLocalTransform(0).translation().equals(KxVec3(0.1f, 0.2f, 0.3f), 1e-6f));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto back = importText(file.readAll(), &error);
    QVERIFY2(back, qPrintable(error));
    compareFigures(importText(BaseFile).get(), back.get(), {0, 120, 240});

    // A folder that does not exist.
    QVERIFY(!engine.runCode(QStringLiteral("Scene.exportBVH('%1/missing/out.bvh')").arg(m_dir->path()),
                            QStringLiteral("e.js"), &error));
    QVERIFY2(error.contains(QStringLiteral("cannot be written")), qPrintable(error));
}

void TestKxBvh::swayRecordingExported()
{
    QString error;
    KxSkeleton *figure = KxFigureLoader::load(writeFile(QStringLiteral("pose.bvh"), BaseFile), &error);
    QVERIFY2(figure, qPrintable(error));
    kxScene->addNode(figure);
    kxScene->setPrimarySelection(figure);
    KxBone *hips = figure->findBone(QStringLiteral("Hips"));
    KxBone *chest = figure->findBone(QStringLiteral("Chest"));

    KxSwayPane pane;
    auto *layer = new KxSwayLayer(&pane, nullptr, QStringLiteral("Layer 1"), QStringLiteral("Layer"));
    std::unique_ptr<KxSwayLayer> owner(layer);
    layer->setNode(figure);
    auto *clock = new KxSwayManualClock;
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
    for (int i = 0; i < 8; ++i) {
        clock->advance(50);
        layer->getControlPoint()->x += 12.5f;
        layer->timerUpdate();
    }
    layer->endDrag();
    // The gesture ran past the file's three frames and the range grew.
    const KxTimeRange range = kxScene->getPlayRange();
    QVERIFY2(range.end >= 1800, qPrintable(QString::number(range.end)));
    QVERIFY(chest->getXRotControl()->getValue(range.end) > 30.0f);

    const QString out = m_dir->filePath(QStringLiteral("sway.bvh"));
    QVERIFY2(KxBvhExporter::exportSelection(out, 1.0, &error), qPrintable(error));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto back = importText(file.readAll(), &error, kxScene->getTimeStep());
    QVERIFY2(back, qPrintable(error));
    QVector<KxTime> frames;
    for (KxTime t = range.start; t <= range.end; t += kxScene->getTimeStep())
        frames << t;
    compareFigures(figure, back.get(), frames);
}

// A small export fails only when the file is closed on a full disk: that
// is reported and the old file kept.
void TestKxBvh::exportOnFullDisk()
{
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
        KxTestSupport::FileSizeLimit full(0);
        QVERIFY(full.isActive());
        saved = KxBvhExporter::exportSelection(out, 2.0, &error);
    }
    QVERIFY(!saved);
    QVERIFY2(error.startsWith(out + QStringLiteral(": ")), qPrintable(error));
    QCOMPARE(KxTestSupport::fileBytes(out), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("out")).size(), 1);
}

QTEST_MAIN(TestKxBvh)
#include "tst_kxbvh.moc"
