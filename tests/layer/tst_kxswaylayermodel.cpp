/*
 * Checks how a layer keeps its list of dots and works out from them which nodes and properties it
 * drives. The masks hold one entry per node, in the order of the figure's node list, and come from
 * comparing the dots with a reference dot; a blend keys what they mark. Removing a dot brings them
 * up to date, while a direct change to a dot's records needs a call of updateChangeMasks(). When
 * the figure gains a node, the masks keep their old size until that call.
 */
#include "kxswaylayertestcase.h"

#include "kxcontrolpoint.h"
#include "kxpointkeylist.h"
#include "kxswaynodedata.h"

#include <QRegularExpression>

// The layer's dots and the change masks they give.
class TestKxSwayLayerModel : public KxSwayLayerTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpLayer(); }
    void cleanup() { tearDownLayer(); }

    void construction();
    void changeMasks_data();
    void changeMasks();
    void removeSelectedAndLastPose();
    void newPoseIsNotAdded();
    void addPoseRefusesOwnedDot();
    void figureGainedBone();
};

void TestKxSwayLayerModel::construction()
{
    QCOMPARE(layer->metaObject()->className(), "KxSwayLayer");
    QCOMPARE(layer->objectName(), QStringLiteral("Layer"));
    QCOMPARE(layer->getTitle(), QStringLiteral("Layer 1"));
    QCOMPARE(layer->getPane(), pane);
    QVERIFY(!layer->getView());
    QVERIFY(layer->isVisible());
    QCOMPARE(maskText(layer->getTransformMask()), QStringLiteral("000"));

    kxScene->setTime(480);
    KxSwayLayer script;  // as the class factory makes it
    QCOMPARE(script.objectName(), QStringLiteral("SwayLayer"));
    QVERIFY(!script.getPane());  // no main window
    QVERIFY(script.getTitle().isEmpty());
    QVERIFY(!script.getNode());
    // A layer starts at the scene's current time, and its recording position starts there too.
    QCOMPARE(script.getTime(), 480);
    QCOMPARE(script.getRecordTicks(), 480);
    QVERIFY(!script.getPlayTimer()->isActive());
    script.setVisible(false);
    QVERIFY(!script.isVisible());

    // Without a node or with one dot a blend does nothing.
    script.applyBlend();
    addDot(0, 0, DotA);
    layer->getControlPoint()->x = 40.0f;
    layer->applyBlend();
    QVERIFY(!fig.hip->getXRotControl()->hasKeys());
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 0);
}

void TestKxSwayLayerModel::changeMasks_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("transform");  // Hip, Chest, Figure
    QTest::addColumn<QString>("property");

    QTest::newRow("identical dots") << "identical" << "000" << "000";
    QTest::newRow("hip rotation differs") << "hip" << "100" << "000";
    QTest::newRow("position below tolerance") << "tiny" << "000" << "000";
    QTest::newRow("general scale differs") << "genScale" << "001" << "000";
    QTest::newRow("property differs") << "blink" << "000" << "001";
    // The comparison goes through the values held by the reference dot: a value missing in a later
    // dot counts as a difference, while one that the reference lacks is not looked at.
    QTest::newRow("value missing in a later dot") << "missingLater" << "000" << "001";
    QTest::newRow("value only in a later dot") << "missingReference" << "000" << "000";
    QTest::newRow("disabled dot still counts") << "disabled" << "010" << "000";
}

void TestKxSwayLayerModel::changeMasks()
{
    QFETCH(QString, variant);
    QFETCH(QString, transform);
    QFETCH(QString, property);

    KxSwayPose *first = addDot(0, 0, DotA);
    DotValues b = DotA;
    if (variant == QLatin1String("hip"))
        b.hipRotX += 20.0f;
    else if (variant == QLatin1String("genScale"))
        b.figureScale = 1.5f;
    else if (variant == QLatin1String("blink"))
        b.blink = 0.25f;
    KxSwayPose *second = addDot(100, 0, b);
    if (variant == QLatin1String("tiny")) {
        // Node data 0 is the hip and 2 the figure. The records are edited after addDot() has put
        // the dot into the layer, so the masks do not show these changes until they are computed
        // again below.
        KxSwayNodeData *hip = second->getNodeData(0);
        hip->setPos(KxVec3(hip->getPos().x() + 1e-7f, hip->getPos().y(), hip->getPos().z()));
    }
    if (variant == QLatin1String("missingLater"))
        second->getNodeData(2)->removePropertyValue(fig.blink);
    if (variant == QLatin1String("missingReference"))
        first->getNodeData(2)->removePropertyValue(fig.blink);
    if (variant == QLatin1String("disabled")) {
        DotValues c = DotA;
        c.chestRotX = 45.0f;
        addDot(0, 100, c)->setDisabled(true);
    }
    layer->updateChangeMasks(nullptr);  // against the first dot

    QCOMPARE(maskText(layer->getTransformMask()), transform);
    QCOMPARE(maskText(layer->getPropertyMask()), property);
}

void TestKxSwayLayerModel::removeSelectedAndLastPose()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    KxSwayPose *third = addDot(0, 100, DotC);
    // Capturing a dot also selects it. An index outside the list, negative or too large, gives
    // null.
    QCOMPARE(layer->getSelectedPose(), third);
    QCOMPARE(layer->getNumPoses(), 3);
    QCOMPARE(layer->getPose(2), third);
    QVERIFY(!layer->getPose(3));
    QVERIFY(!layer->getPose(-1));

    layer->removePose(third);
    QVERIFY(!layer->getSelectedPose());
    QCOMPARE(layer->getNumPoses(), 2);
    // Without the third dot only A and B are compared, and their transforms differ in the hip
    // alone.
    QCOMPARE(maskText(layer->getTransformMask()), QStringLiteral("100"));

    // Removing null changes nothing. The list closes up after a removal, so index 0 names a dot
    // both times.
    layer->removePose(nullptr);
    layer->removePose(layer->getPose(0));
    layer->removePose(layer->getPose(0));
    QCOMPARE(layer->getNumPoses(), 0);
    QCOMPARE(maskText(layer->getTransformMask()), QStringLiteral("000"));
    QCOMPARE(maskText(layer->getPropertyMask()), QStringLiteral("000"));
}

void TestKxSwayLayerModel::newPoseIsNotAdded()
{
    KxSwayPose *pose = layer->newPose(12, -7);
    QCOMPARE(layer->getNumPoses(), 0);
    QCOMPARE(pose->getX(), 12.0f);
    QCOMPARE(pose->getY(), -7.0f);
    // The new dot has a record for each of the three nodes, but with no property values in the
    // figure's: newPose() makes the records without capturing the figure.
    QCOMPARE(pose->getNumNodeData(), 3);
    QCOMPARE(pose->getNodeData(0)->getPos(), KxVec3(0.0f, 0.0f, 0.0f));
    QVERIFY(pose->getNodeData(2)->getPropertyValues().isEmpty());

    layer->addPose(pose);
    QCOMPARE(layer->getNumPoses(), 1);
    QCOMPARE(layer->getPose(0), pose);
    // Adding a dot does not select it; only the capturing form does.
    QVERIFY(!layer->getSelectedPose());
}

void TestKxSwayLayerModel::addPoseRefusesOwnedDot()
{
    KxSwayPose *dot = addDot(0, 0, DotA);
    // Both layers use the same figure, so the refusal rests on the dot's owner and not on a
    // different node.
    KxSwayLayer other(pane, nullptr, QStringLiteral("Other"), QStringLiteral("Layer"));
    other.setNode(fig.figure);

    // An ignoreMessage() covers one warning and fails the test if that warning does not come, so
    // it is set before both calls.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already belongs")));
    layer->addPose(dot, false);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already belongs")));
    other.addPose(dot);
    QCOMPARE(layer->getNumPoses(), 1);
    QCOMPARE(other.getNumPoses(), 0);
}

void TestKxSwayLayerModel::figureGainedBone()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    // A new bone takes the figure's old slot; the dots hold no record for the
    // figure's new slot.
    auto *tail = new KxBone(QStringLiteral("Tail"));
    tail->setParentBone(fig.hip);
    fig.figure->addBone(tail);
    QCOMPARE(KxSwayPose::nodeListOf(fig.figure).size(), 4);

    // The list is now hip, chest, tail, figure, while the masks and the dots still have three
    // entries. A blend, a mask update, clearing and an edit must all cope with the shorter size.
    layer->applyBlend();  // masks still sized for the old list
    layer->updateChangeMasks(nullptr);
    QCOMPARE(layer->getTransformMask().size(), 4);
    // The fourth entry is the figure; with no record to compare it counts as unchanged, and so it
    // gets no key below.
    QCOMPARE(maskText(layer->getTransformMask()), QStringLiteral("1000"));
    layer->getControlPoint()->x = 50.0f;
    layer->applyBlend();
    layer->clearAnimation(KxTimeRange(0, 4800));
    layer->beginAnimationEdit();
    layer->finishAnimationEdit(QStringLiteral("Edit"));
    QVERIFY(!fig.figure->getXRotControl()->hasKeys());
}

QTEST_MAIN(TestKxSwayLayerModel)
#include "tst_kxswaylayermodel.moc"
