/*
 * Checks how figure descriptions in JSON become a KxSkeleton with bones, morphs and properties,
 * and how bad input is turned down. Files on disk go through KxFigureLoader::load and inline text
 * through fromJson; both report problems in an error string. Two tests read the demo figure, two
 * build bone lists to pin down ordering and parent links, and the rest expect a null result with a
 * message that names the source and the problem. Each test loads its own figure, so none depends
 * on another.
 */
#include "kxbone.h"
#include "kxfigureloader.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxobject.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxtestsupport.h"
#include "kxundostack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <memory>

class TestKxFigureLoader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void demoFigure();
    void demoFigureStandsUpright();
    void parentsComeBeforeChildren();
    void longChains_data();
    void longChains();
    void brokenFiles_data();
    void brokenFiles();
    void missingFile();
};

// Walks the loaded demo figure from its own names down to bones, object, morph and properties. A
// failed QVERIFY leaves the method at once, so the checks on fig, object, smile and breathing
// guard the lines that use those pointers.
void TestKxFigureLoader::demoFigure()
{
    QString error;
    // The undo stack is shared by the whole program, so the count is taken first and compared
    // after the load. Loading must push nothing, or undo could take back part of a figure's
    // construction.
    const int steps = kxUndoStack->count();
    // The caller owns the returned skeleton; the unique_ptr frees it on early returns from failed
    // checks too.
    std::unique_ptr<KxSkeleton> fig(KxFigureLoader::load(KxTestSupport::dataPath("demo-figure.json"), &error));
    QVERIFY2(fig, qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(kxUndoStack->count(), steps);
    QCOMPARE(fig->objectName(), QStringLiteral("Demo"));
    QCOMPARE(fig->getLabel(), QStringLiteral("Demo Figure"));
    // The 17 names below plus the two eyes checked later make 19 bones, which fits the range and
    // leaves room for a few more.
    QVERIFY(fig->getNumBones() >= 18 && fig->getNumBones() <= 24);
    for (const char *name : {"hip", "abdomen", "chest", "neck", "head", "lShoulder", "rShoulder", "lForearm",
                             "rForearm", "lHand", "rHand", "lThigh", "rThigh", "lShin", "rShin", "lFoot", "rFoot"})
        QVERIFY2(fig->findBone(name), name);
    QCOMPARE(fig->getAllBones().first()->objectName(), QStringLiteral("hip"));

    // Counts follow links and distinct rotation orders, so that the demo file is sure to exercise
    // both features. A follow bone must belong to this same figure.
    int follow = 0;
    QSet<int> orders;
    for (KxBone *bone : fig->getAllBones()) {
        orders.insert(int(bone->getRotationOrder().order()));
        if (KxBone *f = bone->getFollowBone()) {
            ++follow;
            QCOMPARE(f->getSkeleton(), fig.get());
        }
    }
    QVERIFY(follow >= 1);
    QVERIFY(orders.size() >= 2);
    // The link has a direction: rEye is the one that follows, lEye the one followed.
    QCOMPARE(fig->findBone("rEye")->getFollowBone(), fig->findBone("lEye"));
    QCOMPARE(fig->findBone("lShin")->getParentBone(), fig->findBone("lThigh"));
    QCOMPARE(fig->findBone("hip")->getRotationOrder().order(), KxRotationOrder::YZX);

    KxObject *object = fig->getObject();
    QVERIFY(object);
    QVERIFY(object->getNumModifiers() >= 3);
    auto *smile = qobject_cast<KxMorph *>(object->findModifier("Smile"));
    QVERIFY(smile);
    QCOMPARE(smile->getValueChannel()->getLabel(), QStringLiteral("Smile"));

    auto *breathing = qobject_cast<KxFloatProperty *>(fig->findProperty("breathing"));
    QVERIFY(breathing);
    // Index 10 means that ten properties stand ahead of the first one checked from the file, so
    // adding or removing a built-in property moves this number.
    QCOMPARE(fig->getProperty(10), static_cast<KxProperty *>(breathing));
    QVERIFY(breathing->canAnimate());
    QCOMPARE(breathing->getXYZInterest(), 0);
    QCOMPARE(breathing->getLabel(), QStringLiteral("Breathing"));
    auto *tone = qobject_cast<KxFloatProperty *>(fig->findProperty("muscleTone"));
    QVERIFY(tone && !tone->canAnimate());
    QCOMPARE(tone->getStaticValue(), 0.5f);
}

// The viewport draws the rest pose: the head sits high, the feet low, the
// hands apart on either side.
void TestKxFigureLoader::demoFigureStandsUpright()
{
    QString error;
    std::unique_ptr<KxSkeleton> fig(KxFigureLoader::load(KxTestSupport::dataPath("demo-figure.json"), &error));
    QVERIFY2(fig, qPrintable(error));
    // World positions take in the whole parent chain, so a wrong offset in a bone above the head,
    // foot or hand shows up here as well.
    const KxVec3 head = fig->findBone("head")->getWorldTransform(0).translation();
    const KxVec3 foot = fig->findBone("lFoot")->getWorldTransform(0).translation();
    const KxVec3 lHand = fig->findBone("lHand")->getWorldTransform(0).translation();
    const KxVec3 rHand = fig->findBone("rHand")->getWorldTransform(0).translation();
    QVERIFY(head.y() > 1.4f && head.y() < 1.9f);
    QVERIFY(foot.y() >= 0.0f && foot.y() < 0.2f);
    // The figure's left side lies toward positive x, so mirrored data would fail this check.
    QVERIFY(lHand.x() > 0.3f && rHand.x() < -0.3f);
    // The loose ranges above would miss a small shift; this exact point, within 1e-5, catches it.
    QVERIFY(fig->findBone("lHand")->getWorldTransform(0).translation().equals(KxVec3(0.72f, 1.46f, 0), 1e-5f));
}

void TestKxFigureLoader::parentsComeBeforeChildren()
{
    // Bone c is listed ahead of both its ancestors, so keeping file order would give c, a, b, d.
    // The loader has to bring a and b forward, while the separate root d stays last.
    const QByteArray json = R"({"name": "f", "bones": [
        {"name": "c", "parent": "b", "origin": [0, 3, 0]},
        {"name": "a", "origin": [0, 1, 0]},
        {"name": "b", "parent": "a", "origin": [0, 2, 0]},
        {"name": "d"}]})";
    QString error;
    std::unique_ptr<KxSkeleton> fig(KxFigureLoader::fromJson(json, "order.json", &error));
    QVERIFY2(fig, qPrintable(error));
    QStringList names;
    for (KxBone *b : fig->getAllBones())
        names << b->objectName();
    QCOMPARE(names, QStringList({"a", "b", "c", "d"}));
    // Origins in the file are figure coordinates, but getOrigin is relative to the parent: c at 3
    // minus b at 2 gives 1. The world transform adds the offsets up again, 1 + 1 + 1 = 3.
    QVERIFY(fig->findBone("c")->getOrigin().equals(KxVec3(0, 1, 0), 1e-6f));
    QVERIFY(fig->findBone("c")->getWorldTransform(0).translation().equals(KxVec3(0, 3, 0), 1e-6f));
    QVERIFY(!fig->getObject());
}

void TestKxFigureLoader::longChains_data()
{
    QTest::addColumn<bool>("childrenFirst");
    QTest::newRow("parents first") << false;
    QTest::newRow("children first") << true;
}

void TestKxFigureLoader::longChains()
{
    // Deeper than any fixed walk bound; listed in either order the chain
    // must load whole and the last bone hang where the file puts it.
    QFETCH(bool, childrenFirst);
    const int count = 5000;
    QJsonArray bones;
    for (int i = 0; i < count; ++i) {
        // With children first, i = 0 gives b4999 and i = 4999 gives b0; otherwise the number
        // equals the position in the array.
        const int b = childrenFirst ? count - 1 - i : i;
        QJsonObject bone{{"name", QStringLiteral("b%1").arg(b)},
                         {"origin", QJsonArray{0, -0.01 * b, 0}}};
        // b0 gets no parent and is the only root, which is why it must come out first in either
        // order.
        if (b > 0)
            bone.insert("parent", QStringLiteral("b%1").arg(b - 1));
        bones.append(bone);
    }
    const QByteArray json = QJsonDocument(QJsonObject{{"name", "chain"}, {"bones", bones}}).toJson();
    QString error;
    std::unique_ptr<KxSkeleton> fig(KxFigureLoader::fromJson(json, "chain.json", &error));
    QVERIFY2(fig, qPrintable(error));
    QCOMPARE(fig->getNumBones(), count);
    QCOMPARE(fig->getAllBones().first()->objectName(), QStringLiteral("b0"));
    const KxBone *last = fig->findBone(QStringLiteral("b%1").arg(count - 1));
    // The last bone is b4999, and -0.01 * 4999 = -49.99. The tolerance allows for float rounding
    // that builds up over thousands of offsets.
    QVERIFY(std::fabs(last->getWorldTransform(0).translation().y() - -49.99f) < 1e-2f);

    // A loop at the far end of the chain is still found.
    bones[childrenFirst ? count - 1 : 0] = QJsonObject{{"name", "b0"}, {"parent", QStringLiteral("b%1").arg(count - 1)}};
    // b0 now hangs from b4999, so all 5000 bones form one ring with no root. Its entry is at index
    // 4999 when children come first and at index 0 otherwise.
    const QByteArray looped = QJsonDocument(QJsonObject{{"name", "chain"}, {"bones", bones}}).toJson();
    QVERIFY(!KxFigureLoader::fromJson(looped, "chain.json", &error));
    QVERIFY2(error.contains("its parent links form a cycle"), qPrintable(error));
}

// Each row pairs a document with a fragment of the message it must cause. Keep a new document
// correct apart from the problem it is about, or another check may answer first.
void TestKxFigureLoader::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("problem");
    QTest::newRow("bad json") << QByteArray(R"({"name": "f", "bones": [)") << "invalid JSON at offset";
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "must be a JSON object";
    QTest::newRow("no name") << QByteArray(R"({"bones": []})") << "has no \"name\"";
    QTest::newRow("wrong version") << QByteArray(R"({"version": 2, "name": "f"})") << "version 2";
    // The text "1" is refused for its type; it is not converted to a number.
    QTest::newRow("version as text") << QByteArray(R"({"version": "1", "name": "f"})")
                                     << "\"version\" must be a number";
    QTest::newRow("unknown parent") << QByteArray(R"({"name": "f", "bones": [{"name": "a", "parent": "zz"}]})")
                                    << "unknown parent \"zz\"";
    QTest::newRow("unknown follow") << QByteArray(R"({"name": "f", "bones": [{"name": "a", "follow": "zz"}]})")
                                    << "unknown follow bone \"zz\"";
    QTest::newRow("duplicate bone") << QByteArray(R"({"name": "f", "bones": [{"name": "a"}, {"name": "a"}]})")
                                    << "duplicate bone name \"a\"";
    QTest::newRow("bone named like figure") << QByteArray(R"({"name": "f", "bones": [{"name": "f"}]})")
                                            << "figure's own name";
    QTest::newRow("bad rotation order")
        << QByteArray(R"({"name": "f", "bones": [{"name": "a", "rotationOrder": "XXZ"}]})") << "bad rotation order \"XXZ\"";
    QTest::newRow("parent cycle")
        << QByteArray(R"({"name": "f", "bones": [{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})")
        << "parent links form a cycle";
    // The shortest possible cycle, a single bone that is its own parent.
    QTest::newRow("self parent") << QByteArray(R"({"name": "f", "bones": [{"name": "a", "parent": "a"}]})")
                                 << "parent links form a cycle";
    QTest::newRow("follow cycle")
        << QByteArray(R"({"name": "f", "bones": [{"name": "a", "follow": "b"}, {"name": "b", "follow": "a"}]})")
        << "follow links form a cycle";
    QTest::newRow("short origin") << QByteArray(R"({"name": "f", "bones": [{"name": "a", "origin": [1, 2]}]})")
                                  << "array of three finite numbers";
    QTest::newRow("NUL in a bone name") << QByteArray(R"({"name": "f", "bones": [{"name": "a\u0000b"}]})")
                                        << "\"name\" holds a NUL character";
    // Messages count bones from one, so the entry at array index 0 is called bone 1.
    QTest::newRow("bone not object") << QByteArray(R"({"name": "f", "bones": [3]})") << "bone 1 is not an object";
    QTest::newRow("morph value text") << QByteArray(R"({"name": "f", "morphs": [{"name": "m", "value": "x"}]})")
                                      << "\"value\" must be a finite number";
    QTest::newRow("duplicate morph") << QByteArray(R"({"name": "f", "morphs": [{"name": "m"}, {"name": "m"}]})")
                                     << "duplicate morph name";
    QTest::newRow("property min over max")
        << QByteArray(R"({"name": "f", "properties": [{"name": "p", "min": 2, "max": 1, "value": 1}]})")
        << "greater than max";
    // The document holds no other xRot, so the clash is with a control the figure already has.
    QTest::newRow("property clashes with control")
        << QByteArray(R"({"name": "f", "properties": [{"name": "xRot"}]})") << "already taken";
    // A number is not taken for a flag, not even 1 for true.
    QTest::newRow("property flag not bool")
        << QByteArray(R"({"name": "f", "properties": [{"name": "p", "animatable": 1}]})") << "must be true or false";
    QTest::newRow("bones not array") << QByteArray(R"({"name": "f", "bones": {}})") << "\"bones\" must be an array";
}

void TestKxFigureLoader::brokenFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, problem);
    QString error;
    // A plain pointer is enough here, since the expected result is null and there is nothing to
    // free.
    KxSkeleton *fig = KxFigureLoader::fromJson(json, "broken.json", &error);
    QVERIFY(!fig);
    // fromJson is handed the text itself; the file name passed along turns up as the prefix of the
    // message.
    QVERIFY2(error.startsWith("broken.json: "), qPrintable(error));
    QVERIFY2(error.contains(problem), qPrintable(error));
}

void TestKxFigureLoader::missingFile()
{
    QString error;
    // load uses the path it was given as the message prefix, in the same place as the name passed
    // to fromJson.
    QVERIFY(!KxFigureLoader::load("/nonexistent/figure.json", &error));
    QVERIFY2(error.startsWith("/nonexistent/figure.json: cannot be read"), qPrintable(error));
}

// Runs without a GUI application object. The test class is declared in this source file, so its
// moc output has to be included below it.
QTEST_GUILESS_MAIN(TestKxFigureLoader)
#include "tst_kxfigureloader.moc"
