/*
 * Checks how a sway pose stores, finds, captures and restores the transforms and properties of a
 * figure's nodes. A pose keeps one record per entry of its node list, matched purely by index, so
 * most cases build a pose on a fresh test figure, change records or controls, and compare both
 * sides. Capturing moves values from the controls into the records; applying and legacy conversion
 * move them from the records to the controls. The test figure is rebuilt around each case, while
 * the global scene object is shared, so scene update counts come from spies created inside the
 * case.
 */
#include "kxswaynodedata.h"
#include "kxswaypose.h"
#include "kxswayposeproperties.h"

#include "kxtestfigure.h"

#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmorph.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <QMetaMethod>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

// QTest::addColumn and QFETCH carry the rotation order through QVariant, which needs this
// declaration. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(KxRotationOrder::Order)

namespace {

// Absolute tolerance, used for degrees as well as for positions and scales. Rotations pass from
// angles to a quaternion and back in floating point, so exact equality can't be expected of them.
const float kTol = 1e-4f;

// Writes straight to the ten controls, so rotations are Euler angles in degrees here, whereas a
// pose record holds the same rotation as a quaternion.
void setTransform(KxNode *node, const KxVec3 &pos, const KxVec3 &rotDegrees, const KxVec3 &scale, float genScale)
{
    node->getXPosControl()->setValue(pos.x());
    node->getYPosControl()->setValue(pos.y());
    node->getZPosControl()->setValue(pos.z());
    node->getXRotControl()->setValue(rotDegrees.x());
    node->getYRotControl()->setValue(rotDegrees.y());
    node->getZRotControl()->setValue(rotDegrees.z());
    node->getXScaleControl()->setValue(scale.x());
    node->getYScaleControl()->setValue(scale.y());
    node->getZScaleControl()->setValue(scale.z());
    node->getScaleControl()->setValue(genScale);
}

// The ten transform controls in their fixed order.
QVector<float> transformOf(const KxNode *node)
{
    // Position, rotation, scale, then general scale. Literal lists compared with this result
    // depend on that order, for example {1, 2, 3, 0, 90, 0, 2, 2, 2, 1.5f} in
    // convertLegacyValues().
    return {node->getXPosControl()->getValue(),   node->getYPosControl()->getValue(),
            node->getZPosControl()->getValue(),   node->getXRotControl()->getValue(),
            node->getYRotControl()->getValue(),   node->getZRotControl()->getValue(),
            node->getXScaleControl()->getValue(), node->getYScaleControl()->getValue(),
            node->getZScaleControl()->getValue(), node->getScaleControl()->getValue()};
}

// Compares element by element with an absolute tolerance; lists of different length are unequal,
// and two empty lists are equal.
bool fuzzyEqual(const QVector<float> &a, const QVector<float> &b, float tol)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i] - b[i]) > tol)
            return false;
    }
    return true;
}

// Builds one string per public meta-method: the normalised signature, a space, then the parameter
// names joined by commas. A method without parameters therefore ends in a bare space, as in
// "getImagePath() ".
QStringList methodSignatures(const QMetaObject &mo)
{
    QStringList out;
    // Starting at methodOffset() leaves out what is inherited from QObject, so the result holds
    // just the class's own signals, slots and invokables in declaration order.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.access() == QMetaMethod::Public)
            out << QString::fromLatin1(m.methodSignature()) + QLatin1Char(' ')
                       + QString::fromLatin1(m.parameterNames().join(','));
    }
    return out;
}

}

// Qt Test runs the private slots in declaration order and pairs each test with the slot of the
// same name plus "_data", which supplies its rows. init() and cleanup() run around every row, so
// no row sees controls changed by an earlier one.
class TestKxSwayPose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void scriptInterface();
    void nodeList();
    void defaultRecords();
    void poseWithoutNode();
    void recordSlots();
    void findNodeData_data();
    void findNodeData();
    void setNodeData_data();
    void setNodeData();
    void addPropVal_data();
    void addPropVal();
    void signalCounts_data();
    void signalCounts();
    void poseProperties_data();
    void poseProperties();
    void figurePoseProperties();
    void captureReadsControls();
    void applyRestoresCapturedPose();
    void rotation90AboutX_data();
    void rotation90AboutX();
    void convertLegacyValues();
    void missingRecordsSkipped_data();
    void missingRecordsSkipped();
    void removedNodeLeavesPoseWithoutNode();

private:
    // Holds raw pointers to the figure's nodes and properties. They are usable only while m_owner
    // still holds the figure, and init() refills them before each run.
    KxTestFigure f;
    std::unique_ptr<KxSkeleton> m_owner;
};

void TestKxSwayPose::init()
{
    f = KxTestSupport::makeTestFigure();
    // Ownership of the figure passes to m_owner here; f.figure remains a plain observer and must
    // not be deleted by a test.
    m_owner.reset(f.figure);
}

void TestKxSwayPose::cleanup()
{
    // Does nothing if the test has already destroyed the figure itself, as
    // removedNodeLeavesPoseWithoutNode() does.
    m_owner.reset();
}

void TestKxSwayPose::scriptInterface()
{
    // Scripts see these members in this order with these parameter names.
    const QStringList pose = {
        QStringLiteral("poseChanged() "),
        QStringLiteral("getImagePath() "),
        QStringLiteral("setImagePath(QString) path"),
        QStringLiteral("setNodeData(QString,KxVec3,KxVec3,double,KxQuat) nodeName,pos,scale,genScale,rot"),
        QStringLiteral("setDisabled(bool) disabled"),
        QStringLiteral("isDisabled() "),
        QStringLiteral("findNodeData(QString,bool) nodeName,isTopLevel"),
        QStringLiteral("findNodeData(QString) nodeName"),
        QStringLiteral("getImage() "),
        QStringLiteral("getImageScale() "),
        QStringLiteral("setImageScale(double) scale"),
    };
    // The whole list is compared, so adding, reordering or renaming a public invokable member or
    // one of its parameters fails here. A default argument yields a second entry, which is why
    // findNodeData appears twice.
    QCOMPARE(methodSignatures(KxSwayPose::staticMetaObject), pose);
    const QMetaObject &mo = KxSwayPose::staticMetaObject;
    // A method signature doesn't include the return type, so the list above can't pin it; this
    // line checks it separately.
    QCOMPARE(mo.method(mo.indexOfMethod("getImage()")).returnType(), int(QMetaType::Void));

    const QStringList nodeData = {
        QStringLiteral("setPos(KxVec3) pos"),
        QStringLiteral("setScale(KxVec3,double) scale,genScale"),
        QStringLiteral("setRot(KxQuat) rot"),
        QStringLiteral("addPropVal(KxNode*,QString,double) node,name,val"),
    };
    QCOMPARE(methodSignatures(KxSwayNodeData::staticMetaObject), nodeData);
}

void TestKxSwayPose::nodeList()
{
    // Bones come first and the figure itself last. Record slots use the same indexes, so on this
    // figure slot 0 is the hip, 1 the chest and 2 the figure.
    QCOMPARE(KxSwayPose::nodeListOf(f.figure), (QList<KxNode *>{f.hip, f.chest, f.figure}));
    // A bone stands for itself alone, and a bone that follows another yields nothing, even when it
    // is the node asked about.
    QCOMPARE(KxSwayPose::nodeListOf(f.chest), (QList<KxNode *>{f.chest}));
    QVERIFY(KxSwayPose::nodeListOf(f.mirror).isEmpty());
    QVERIFY(KxSwayPose::nodeListOf(nullptr).isEmpty());

    // Computed fresh: a bone given a follow bone later drops out.
    f.hip->setFollowBone(f.chest);
    KxSwayPose pose(0, 0, f.figure, false);
    QCOMPARE(pose.getNodeList(), (QList<KxNode *>{f.chest, f.figure}));
}

void TestKxSwayPose::defaultRecords()
{
    // With false as the last argument nothing is read from the controls: each record starts at the
    // identity transform with no property values, and the pose counts as legacy.
    KxSwayPose pose(1.5f, -2.0f, f.figure, false);
    QCOMPARE(pose.getX(), 1.5f);
    QCOMPARE(pose.getY(), -2.0f);
    QCOMPARE(pose.getNode(), static_cast<KxNode *>(f.figure));
    QVERIFY(pose.isLegacy());
    QVERIFY(!pose.isDisabled());
    QCOMPARE(pose.getImageScale(), 1.0);
    QVERIFY(pose.getImagePath().isEmpty());

    QCOMPARE(pose.getNumNodeData(), 3);
    for (int i = 0; i < 3; ++i) {
        const KxSwayNodeData *data = pose.getNodeData(i);
        QVERIFY(data);
        QCOMPARE(data->getPos(), KxVec3(0, 0, 0));
        QCOMPARE(data->getScale(), KxVec3(1, 1, 1));
        QCOMPARE(data->getGenScale(), 1.0);
        QVERIFY(data->getRot() == KxQuat(0, 0, 0, 1));
        QVERIFY(data->getPropertyValues().isEmpty());
    }
}

// Without a node every operation does nothing and emits nothing. This differs from setNodeData()
// with an unknown name on a pose that has a node, which still emits poseChanged once.
void TestKxSwayPose::poseWithoutNode()
{
    QSignalSpy updates(kxScene, &KxScene::sceneUpdated);
    KxSwayPose pose;
    QSignalSpy changed(&pose, &KxSwayPose::poseChanged);
    QCOMPARE(pose.getNumNodeData(), 0);
    QVERIFY(pose.isLegacy());

    pose.captureFromScene();
    pose.applyToScene();
    pose.convertLegacyValues();
    pose.setNodeData(QStringLiteral("Figure"), KxVec3(1, 1, 1), KxVec3(1, 1, 1), 1.0, KxQuat());
    QCOMPARE(pose.getNumNodeData(), 0);
    QVERIFY(!pose.findNodeData(QStringLiteral("Figure"), true));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(updates.count(), 0);
}

void TestKxSwayPose::recordSlots()
{
    KxSwayPose pose(0, 0, f.figure, false);
    // A QPointer turns null as soon as its object is deleted, which is how this test sees that the
    // pose owns its records and frees them at once rather than later.
    QPointer<KxSwayNodeData> first = pose.getNodeData(0);
    QVERIFY(!pose.getNodeData(-1));
    QVERIFY(!pose.getNodeData(3));

    auto *replacement = new KxSwayNodeData;
    pose.setNodeDataAt(0, replacement);
    QVERIFY(first.isNull());
    QCOMPARE(pose.getNodeData(0), replacement);

    // Writing past the end grows the list: from 3 records, index 5 gives 6 slots, with 3 and 4
    // left null. Callers of getNodeData() must therefore expect null even for an index in range.
    pose.setNodeDataAt(5, new KxSwayNodeData);
    QCOMPARE(pose.getNumNodeData(), 6);
    QVERIFY(!pose.getNodeData(3));
    QVERIFY(!pose.getNodeData(4));
    QVERIFY(pose.getNodeData(5));

    // The pose takes ownership even when it can't store the record. A negative index deletes the
    // argument, so the caller must not use it afterwards.
    QPointer<KxSwayNodeData> discarded = new KxSwayNodeData;
    pose.setNodeDataAt(-1, discarded);
    QVERIFY(discarded.isNull());

    // Shrinking to 2 keeps slots 0 and 1 and deletes the records from slot 2 on.
    QPointer<KxSwayNodeData> fallsOff = pose.getNodeData(2);
    pose.resizeNodeData(2);
    QCOMPARE(pose.getNumNodeData(), 2);
    QVERIFY(fallsOff.isNull());
    QCOMPARE(pose.getNodeData(0), replacement);
}

void TestKxSwayPose::findNodeData_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isTopLevel");
    QTest::addColumn<int>("slot");

    QTest::newRow("bone") << "Hip" << false << 0;
    QTest::newRow("second bone") << "Chest" << false << 1;
    QTest::newRow("figure by name") << "Figure" << false << 2;
    // The top-level flag is a fallback: a name that matches no node yields the figure's record in
    // slot 2. A matching bone name still takes precedence, as the next row shows.
    QTest::newRow("unknown name, top level") << "Nobody" << true << 2;
    QTest::newRow("bone wins over top level") << "Chest" << true << 1;
    QTest::newRow("unknown name") << "Nobody" << false << -1;
    QTest::newRow("following bone has no record") << "ChestMirror" << false << -1;
    QTest::newRow("case matters") << "hip" << false << -1;
}

void TestKxSwayPose::findNodeData()
{
    QFETCH(QString, name);
    QFETCH(bool, isTopLevel);
    QFETCH(int, slot);

    KxSwayPose pose(0, 0, f.figure, false);
    KxSwayNodeData *expected = slot < 0 ? nullptr : pose.getNodeData(slot);
    // Without this check a missing record in a valid slot would make the expected value null, and
    // a failed lookup would then pass the comparison.
    QVERIFY(slot < 0 || expected);
    QCOMPARE(pose.findNodeData(name, isTopLevel), expected);
    // The one-argument form behaves as if the flag were false, so it can be compared only in those
    // rows.
    if (!isTopLevel)
        QCOMPARE(pose.findNodeData(name), expected);
}

void TestKxSwayPose::setNodeData_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("slot");

    QTest::newRow("bone") << "Chest" << 1;
    QTest::newRow("figure") << "Figure" << 2;
    QTest::newRow("not in the node list") << "ChestMirror" << -1;
    QTest::newRow("unknown") << "Nobody" << -1;
}

void TestKxSwayPose::setNodeData()
{
    QFETCH(QString, name);
    QFETCH(int, slot);

    KxSwayPose pose(0, 0, f.figure, false);
    // Kept to tell replacement from editing: the named slot must hold a different object
    // afterwards, while the other slots keep the very same ones.
    const QVector<KxSwayNodeData *> before = {pose.getNodeData(0), pose.getNodeData(1), pose.getNodeData(2)};
    QSignalSpy changed(&pose, &KxSwayPose::poseChanged);

    const KxQuat rot(0.0, 0.0, 0.0, 2.0);  // kept as given, not normalised
    pose.setNodeData(name, KxVec3(1, 2, 3), KxVec3(4, 5, 6), 1.5, rot);

    // The signal comes once in every row, including those where the name matches no node and no
    // record changes.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(pose.getNumNodeData(), 3);
    for (int i = 0; i < 3; ++i) {
        if (i != slot)
            QCOMPARE(pose.getNodeData(i), before[i]);
    }
    if (slot >= 0) {
        const KxSwayNodeData *data = pose.getNodeData(slot);
        QVERIFY(data && data != before[slot]);
        QCOMPARE(data->getPos(), KxVec3(1, 2, 3));
        QCOMPARE(data->getScale(), KxVec3(4, 5, 6));
        QCOMPARE(data->getGenScale(), 1.5);
        QVERIFY(data->getRot() == rot);
        // The new record starts without property values, so any that are wanted must be added
        // after setNodeData(), not before.
        QVERIFY(data->getPropertyValues().isEmpty());
    }
}

void TestKxSwayPose::addPropVal_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("morph name") << "Figure" << "Smile" << QStringList{"Smile"};
    // Being hidden doesn't exclude a morph, but it does exclude an ordinary property, as the
    // "Secret" row shows.
    QTest::newRow("hidden morph") << "Figure" << "Frown" << QStringList{"Frown"};
    // Giving the node's own name selects its eligible plain properties only: Blink and Brow are
    // set, while the morphs Smile and Frown are not.
    QTest::newRow("node name sets all its own") << "Figure" << "Figure" << QStringList{"Blink", "Brow"};
    QTest::newRow("property name") << "Figure" << "Blink" << QStringList{"Blink"};
    QTest::newRow("scale label left out") << "Figure" << "EyeScale" << QStringList{};
    QTest::newRow("hidden property") << "Figure" << "Secret" << QStringList{};
    QTest::newRow("not animatable") << "Figure" << "Locked" << QStringList{};
    QTest::newRow("case matters") << "Figure" << "smile" << QStringList{};
    QTest::newRow("bone name") << "Chest" << "Chest" << QStringList{"Curl"};
    QTest::newRow("another node's property") << "Chest" << "Blink" << QStringList{};
    QTest::newRow("no node") << "" << "Blink" << QStringList{};
}

void TestKxSwayPose::addPropVal()
{
    QFETCH(QString, node);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);

    // A morph is stored under its value channel, not under the morph itself, so the morph tags map
    // to those channels.
    const QHash<QString, KxFloatProperty *> byTag = {
        {"Smile", f.smile->getValueChannel()}, {"Frown", f.frown->getValueChannel()},
        {"Blink", f.blink}, {"Brow", f.brow}, {"Curl", f.curl}};
    KxNode *target = node == "Figure" ? static_cast<KxNode *>(f.figure)
                   : node == "Chest"  ? static_cast<KxNode *>(f.chest)
                                      : nullptr;

    KxSwayNodeData data;
    // Starting with one entry shows that unmatched values survive. For node "Figure" and name
    // "Figure" the map ends as Brow 0.25 and Blink 0.25; for "Blink" it ends as Brow -1 and Blink
    // 0.25.
    data.setPropertyValue(f.brow, -1.0);  // overwritten when matched
    data.addPropVal(target, name, 0.25);

    QMap<KxFloatProperty *, double> want;
    want.insert(f.brow, -1.0);
    for (const QString &tag : expected)
        want.insert(byTag.value(tag), 0.25);
    QCOMPARE(data.getPropertyValues(), want);
}

void TestKxSwayPose::signalCounts_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("count");

    // One call with both coordinates emits poseChanged twice, so a listener must cope with
    // repeated notifications.
    QTest::newRow("setPosition") << "position" << 2;
    QTest::newRow("setImageScale") << "scale" << 1;
    QTest::newRow("setImagePath") << "path" << 1;
    QTest::newRow("setDisabled") << "disable" << 1;
    // The signal is emitted even when the flag already has the given value; a listener that calls
    // setDisabled() in response would trigger itself again.
    QTest::newRow("setDisabled unchanged") << "enable" << 1;
    // Capturing and converting rewrite the records without emitting poseChanged, so code that
    // displays a pose isn't told about them through this signal.
    QTest::newRow("captureFromScene") << "capture" << 0;
    QTest::newRow("convertLegacyValues") << "convert" << 0;
}

void TestKxSwayPose::signalCounts()
{
    QFETCH(QString, operation);
    QFETCH(int, count);

    KxSwayPose pose(0, 0, f.figure, true);
    // Attached after construction, so whatever the constructor does, including its capture, isn't
    // counted.
    QSignalSpy changed(&pose, &KxSwayPose::poseChanged);
    if (operation == "position") {
        pose.setPosition(3.0f, 4.0f);
        QCOMPARE(pose.getX(), 3.0f);
        QCOMPARE(pose.getY(), 4.0f);
    } else if (operation == "scale") {
        pose.setImageScale(2.5);
        QCOMPARE(pose.getImageScale(), 2.5);
    } else if (operation == "path") {
        pose.setImagePath("a.png");
        QCOMPARE(pose.getImagePath(), QString("a.png"));
    } else if (operation == "disable") {
        pose.setDisabled(true);
        QVERIFY(pose.isDisabled());
    } else if (operation == "enable") {
        pose.setDisabled(false);
        QVERIFY(!pose.isDisabled());
    } else if (operation == "capture") {
        pose.captureFromScene();
    } else if (operation == "convert") {
        pose.convertLegacyValues();
    }
    QCOMPARE(changed.count(), count);
}

void TestKxSwayPose::poseProperties_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("interest");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("animatable");
    QTest::addColumn<bool>("included");

    QTest::newRow("plain") << "Blink" << 0 << false << true << true;
    QTest::newRow("scale alone") << "scale" << 0 << false << true << false;
    // The label is searched for "scale" anywhere and in any letter case, so "Upscaled" is left out
    // although it only contains the word.
    QTest::newRow("scale inside a word") << "Upscaled" << 0 << false << true << false;
    QTest::newRow("scale in capitals") << "EYE SCALE" << 0 << false << true << false;
    QTest::newRow("mixed case") << "Head sCaLe" << 0 << false << true << false;
    QTest::newRow("hidden") << "Blink" << 0 << true << true << false;
    QTest::newRow("not animatable") << "Blink" << 0 << false << false << false;
    // A property tied to a transform axis is left out, since any nonzero interest here marks it as
    // part of a transform and not as a pose value.
    QTest::newRow("transform component") << "Blink" << int(KxProperty::YInterest) << false << true << false;
}

void TestKxSwayPose::poseProperties()
{
    QFETCH(QString, label);
    QFETCH(int, interest);
    QFETCH(bool, hidden);
    QFETCH(bool, animatable);
    QFETCH(bool, included);

    KxNode node(QStringLiteral("Probe"));
    // The internal name stays "probe" in every row, so only the label can decide the scale rows.
    auto *property = new KxFloatProperty(&node, QStringLiteral("probe"), label);
    property->setXYZInterest(interest);
    property->setHidden(hidden);
    property->setCanAnimate(animatable);
    node.addProperty(property);

    QList<KxFloatProperty *> list;
    collectPoseProperties(&node, list);
    // The node's own transform controls never count.
    QCOMPARE(list, included ? QList<KxFloatProperty *>{property} : QList<KxFloatProperty *>{});
}

void TestKxSwayPose::figurePoseProperties()
{
    QList<KxFloatProperty *> list{f.curl};  // appended to, not replaced
    collectPoseProperties(f.figure, list);
    // Morph channels come before the node's own properties. Curl is present only because it was in
    // the list beforehand: it belongs to the chest, and collecting from the figure doesn't descend
    // into bones.
    QCOMPARE(list, (QList<KxFloatProperty *>{f.curl, f.smile->getValueChannel(), f.frown->getValueChannel(),
                                             f.blink, f.brow}));
    list.clear();
    collectPoseProperties(nullptr, list);
    QVERIFY(list.isEmpty());
}

void TestKxSwayPose::captureReadsControls()
{
    // 90 degrees about Z becomes the quaternion (0, 0, sin 45, cos 45), about (0, 0, 0.7071,
    // 0.7071), with the scalar part last.
    setTransform(f.chest, KxVec3(1, 2, 3), KxVec3(0, 0, 90), KxVec3(2, 3, 4), 0.5f);
    f.curl->setValue(0.75f);
    f.blink->setValue(0.5f);
    f.frown->getValueChannel()->setValue(0.25f);
    f.eyeScale->setValue(3.0f);

    KxSwayPose pose(0, 0, f.figure, true);
    QCOMPARE(pose.getNumNodeData(), 3);
    const KxSwayNodeData *chest = pose.getNodeData(1);
    QCOMPARE(chest->getPos(), KxVec3(1, 2, 3));
    QCOMPARE(chest->getScale(), KxVec3(2, 3, 4));
    QCOMPARE(chest->getGenScale(), 0.5);
    const double h = std::sqrt(0.5);
    QVERIFY(chest->getRot().equals(KxQuat(0, 0, h, h), 1e-6f));
    QCOMPARE(chest->getPropertyValues().keys(), (QList<KxFloatProperty *>{f.curl}));
    QCOMPARE(chest->getPropertyValue(f.curl), 0.75);

    const KxSwayNodeData *figure = pose.getNodeData(2);
    // The four are Smile, Frown, Blink and Brow. Brow is recorded although this test never sets
    // it, since capture stores each eligible property whatever its value.
    QCOMPARE(figure->getPropertyValues().size(), 4);
    QCOMPARE(figure->getPropertyValue(f.blink), 0.5);
    QCOMPARE(figure->getPropertyValue(f.frown->getValueChannel()), 0.25);
    QVERIFY(!figure->hasPropertyValue(f.eyeScale));

    // A fresh capture replaces every record.
    QPointer<KxSwayNodeData> old = pose.getNodeData(0);
    pose.captureFromScene();
    QVERIFY(old.isNull());
    QCOMPARE(pose.getNumNodeData(), 3);
}

void TestKxSwayPose::applyRestoresCapturedPose()
{
    QSignalSpy updates(kxScene, &KxScene::sceneUpdated);
    setTransform(f.figure, KxVec3(0.5f, 1, -2), KxVec3(10, 20, 30), KxVec3(1, 1, 1), 1.25f);
    setTransform(f.hip, KxVec3(0, 0.1f, 0), KxVec3(-45, 15, 5), KxVec3(1, 2, 1), 1.0f);
    // Angles come back from a quaternion as the same triple only while the middle axis of the
    // rotation order stays within 90 degrees. The 120 about Z relies on Z not being the chest's
    // middle axis; keep this in mind when changing the angles or the order.
    setTransform(f.chest, KxVec3(0, 0, 0), KxVec3(60, -30, 120), KxVec3(0.5f, 0.5f, 0.5f), 2.0f);
    f.smile->getValueChannel()->setValue(0.4f);
    f.blink->setValue(0.9f);
    f.curl->setValue(-0.3f);
    // Taken before the pose is built, so the expected values come from the controls and not from
    // the records under test.
    const QVector<float> figure = transformOf(f.figure), hip = transformOf(f.hip), chest = transformOf(f.chest);

    KxSwayPose pose(0, 0, f.figure, true);
    // Applying a fresh capture must leave the controls where they were, which isolates the
    // conversion to a quaternion and back from the restoring checked further down.
    pose.applyToScene();  // on the unchanged figure
    QCOMPARE(updates.count(), 1);
    QVERIFY(fuzzyEqual(transformOf(f.figure), figure, kTol));
    QVERIFY(fuzzyEqual(transformOf(f.hip), hip, kTol));
    QVERIFY(fuzzyEqual(transformOf(f.chest), chest, kTol));

    // Every transform control gets a value unlike its captured one, so a control that apply
    // skipped would show up in the comparisons.
    for (KxNode *node : {static_cast<KxNode *>(f.figure), static_cast<KxNode *>(f.hip), static_cast<KxNode *>(f.chest)})
        setTransform(node, KxVec3(9, 9, 9), KxVec3(1, 2, 3), KxVec3(3, 3, 3), 7.0f);
    f.smile->getValueChannel()->setValue(0.0f);
    f.blink->setValue(0.0f);
    f.curl->setValue(0.0f);
    f.eyeScale->setValue(5.0f);
    f.locked->setValue(6.0f);

    pose.applyToScene();
    // The count is cumulative: each applyToScene() adds one scene update for the whole figure, not
    // one per node.
    QCOMPARE(updates.count(), 2);
    QVERIFY(fuzzyEqual(transformOf(f.figure), figure, kTol));
    QVERIFY(fuzzyEqual(transformOf(f.hip), hip, kTol));
    QVERIFY(fuzzyEqual(transformOf(f.chest), chest, kTol));
    QCOMPARE(f.smile->getValueChannel()->getValue(), 0.4f);
    QCOMPARE(f.blink->getValue(), 0.9f);
    QCOMPARE(f.curl->getValue(), -0.3f);
    // Not pose properties: left as they are.
    QCOMPARE(f.eyeScale->getValue(), 5.0f);
    QCOMPARE(f.locked->getValue(), 6.0f);
}

// In each of these orders X is the first or last axis. With X in the middle, 90 degrees would be
// gimbal lock, where the other two angles are no longer unique and the zero checks for Y and Z
// would lose their basis.
void TestKxSwayPose::rotation90AboutX_data()
{
    QTest::addColumn<KxRotationOrder::Order>("order");
    QTest::newRow("XYZ") << KxRotationOrder::XYZ;
    QTest::newRow("XZY") << KxRotationOrder::XZY;
    QTest::newRow("YZX") << KxRotationOrder::YZX;
    QTest::newRow("ZYX") << KxRotationOrder::ZYX;
}

void TestKxSwayPose::rotation90AboutX()
{
    QFETCH(KxRotationOrder::Order, order);
    f.hip->setRotationOrder(order);
    f.hip->getXRotControl()->setValue(90.0f);

    KxSwayPose pose(0, 0, f.figure, true);
    const double h = std::sqrt(0.5);
    // A turn about a single axis gives the same quaternion in every rotation order, here (sin 45,
    // 0, 0, cos 45), so one expected value serves all rows.
    QVERIFY(pose.getNodeData(0)->getRot().equals(KxQuat(h, 0, 0, h), 1e-6f));

    // Cleared first, so that the 90 degrees checked next can only come from the record.
    f.hip->getXRotControl()->setValue(0.0f);
    pose.applyToScene();
    QVERIFY(std::fabs(f.hip->getXRotControl()->getValue() - 90.0f) < kTol);
    QVERIFY(std::fabs(f.hip->getYRotControl()->getValue()) < kTol);
    QVERIFY(std::fabs(f.hip->getZRotControl()->getValue()) < kTol);
}

// Conversion writes the stored legacy values to the controls, after which the pose no longer
// counts as legacy and its records still describe the same transforms.
void TestKxSwayPose::convertLegacyValues()
{
    QSignalSpy updates(kxScene, &KxScene::sceneUpdated);
    f.hip->getXPosControl()->setValue(7.0f);

    KxSwayPose pose(0, 0, f.figure, false);
    const double h = std::sqrt(0.5);
    const KxQuat aboutY(0, h, 0, h);
    pose.setNodeData("Chest", KxVec3(1, 2, 3), KxVec3(2, 2, 2), 1.5, aboutY);
    // These values go in after setNodeData() on the chest, because that call replaces the record
    // and would drop them.
    pose.findNodeData("Chest")->addPropVal(f.chest, "Curl", 0.4);
    pose.findNodeData("Figure")->addPropVal(f.figure, "Blink", 0.7);
    // An empty slot must survive conversion: the hip keeps its X position of 7 and slot 0 is still
    // null at the end, so conversion doesn't create a record from the current control.
    pose.setNodeDataAt(0, nullptr);  // the hip has no record
    QVERIFY(pose.isLegacy());

    pose.convertLegacyValues();
    QCOMPARE(updates.count(), 1);
    QVERIFY(!pose.isLegacy());

    // The quaternion (0, h, 0, h) is 90 degrees about Y, hence the 0, 90, 0 in the rotation
    // places.
    QVERIFY(fuzzyEqual(transformOf(f.chest), {1, 2, 3, 0, 90, 0, 2, 2, 2, 1.5f}, kTol));
    QCOMPARE(f.curl->getValue(), 0.4f);
    QCOMPARE(f.blink->getValue(), 0.7f);
    QCOMPARE(f.hip->getXPosControl()->getValue(), 7.0f);

    const KxSwayNodeData *chest = pose.findNodeData("Chest");
    QCOMPARE(chest->getPos(), KxVec3(1, 2, 3));
    QVERIFY(chest->getRot().equals(aboutY, 1e-6f));
    QCOMPARE(chest->getScale(), KxVec3(2, 2, 2));
    QCOMPARE(chest->getGenScale(), 1.5);
    QVERIFY(!pose.getNodeData(0));
}

void TestKxSwayPose::missingRecordsSkipped_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("figure gained a bone") << "gained";
    QTest::newRow("records cut short") << "short";
    QTest::newRow("empty slot") << "empty";
}

void TestKxSwayPose::missingRecordsSkipped()
{
    QFETCH(QString, change);
    f.figure->getXPosControl()->setValue(5.0f);
    f.chest->getXPosControl()->setValue(4.0f);
    // Captures 5 for the figure and 4 for the chest, and the controls then move to 9 and 8. A node
    // that was restored shows the first number, a node that was skipped the second.
    KxSwayPose pose(0, 0, f.figure, true);
    f.figure->getXPosControl()->setValue(9.0f);
    f.chest->getXPosControl()->setValue(8.0f);

    KxBone *tail = nullptr;
    if (change == "gained") {
        tail = new KxBone("Tail");
        tail->setParentBone(f.hip);
        f.figure->addBone(tail);
        // The figure's record now sits in the new bone's slot; the figure's
        // own slot lies beyond the records.
        QVERIFY(!pose.findNodeData("Figure"));
        QVERIFY(!pose.findNodeData("Nobody", true));
        QCOMPARE(pose.findNodeData("Tail"), pose.getNodeData(2));
    } else if (change == "short") {
        // Only the hip's record in slot 0 remains, so the chest and the figure must both be
        // skipped.
        pose.resizeNodeData(1);
    } else {
        pose.setNodeDataAt(2, nullptr);
        pose.setNodeDataAt(1, nullptr);
    }

    // Applying and converting must both skip nodes without a record. The second round runs on the
    // state left by the first, and the expected values are the same.
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            pose.applyToScene();
        else
            pose.convertLegacyValues();
        QCOMPARE(f.figure->getXPosControl()->getValue(), 9.0f);
        if (tail) {
            // Records aren't tied to names. The node list is now hip, chest, tail, figure, so the
            // tail in slot 2 receives the figure's captured 5, while the figure in slot 3 has no
            // record and stays at 9.
            QCOMPARE(tail->getXPosControl()->getValue(), 5.0f);
            QCOMPARE(f.chest->getXPosControl()->getValue(), 4.0f);
        } else {
            QCOMPARE(f.chest->getXPosControl()->getValue(), 8.0f);
        }
    }
}

void TestKxSwayPose::removedNodeLeavesPoseWithoutNode()
{
    KxSwayPose pose(0, 0, f.figure, true);
    // Destroys the figure while the pose is still alive; the pose must notice and report no node.
    // From here on the pointers in f are dangling and must not be used.
    m_owner.reset();
    // Created after the figure is gone, so an update caused by its destruction wouldn't be
    // counted.
    QSignalSpy updates(kxScene, &KxScene::sceneUpdated);
    QVERIFY(!pose.getNode());
    QVERIFY(pose.getNodeList().isEmpty());
    pose.applyToScene();
    QVERIFY(!pose.findNodeData("Figure", true));
    QCOMPARE(updates.count(), 0);
    QCOMPARE(pose.getNumNodeData(), 3);  // the records themselves are kept
}

// Supplies main() with the application object the tests run under. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestKxSwayPose)
#include "tst_kxswaypose.moc"
