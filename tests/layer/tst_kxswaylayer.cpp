/*
 * Tests a layer that blends a figure's pose from dots placed on a plane. The dots capture the
 * figure's values, the control point's place among them sets their weights, and the blend writes
 * keys for the values that differ between dots. A drag goes through startDrag(), timerUpdate() for
 * each tick and endDrag(); Record mode moves the time on, Preview mode stays on one frame. Most
 * tests drive the ticks by hand with a manual clock, and a few run on the real clock and event
 * loop. The scene, the undo stack and the audio output are shared, so init() and cleanup() reset
 * the first two around the tests.
 */
#include "kxcontrolpoint.h"
#include "kxpointkey.h"
#include "kxpointkeylist.h"
#include "kxswayelapsedclock.h"
#include "kxswayblendweights.h"
#include "kxswaylayer.h"
#include "kxswaymanualclock.h"
#include "kxswaynodedata.h"
#include "kxswaypane.h"
#include "kxswaypose.h"
#include "kxswayposeproperties.h"
#include "kxtestfigure.h"

#include "kxaudioclip.h"
#include "kxaudiodata.h"
#include "kxaudiooutput.h"
#include "kxbone.h"
#include "kxfloatproperty.h"
#include "kxmatrix4.h"
#include "kxmorph.h"
#include "kxquat.h"
#include "kxscene.h"
#include "kxskeleton.h"
#include "kxundostack.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

// Pose values a test dot is captured from.
struct DotValues
{
    float hipRotX = 0.0f;
    float hipPosY = 0.0f;
    float blink = 0.0f;
    float chestRotX = 0.0f;
    // The neutral value of a scale is 1, not 0 as for the other values.
    float figureScale = 1.0f;
};

// Qt Test calls init() and cleanup() around each data row as well, so a row starts with a new
// figure, layer and clock and without dots.
class TestKxSwayLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void paneOptions_data();
    void paneOptions();
    void paneMode();

    void construction();
    void changeMasks_data();
    void changeMasks();
    void removeSelectedAndLastPose();
    void newPoseIsNotAdded();
    void addPoseRefusesOwnedDot();
    void figureGainedBone();

    void controlOnDotReproducesDot_data();
    void controlOnDotReproducesDot();
    void eulerAnglesInNodeRotationOrder();
    void fastRouteMatchesReference();
    void dragKeysMatchPerTickBlend();
    void dotChangesMidDragReachTheBlend();
    void orthonormalizeRotation_data();
    void orthonormalizeRotation();

    void recordTickSkipsFrames();
    void recordPositionIsTotalElapsedTime_data();
    void recordPositionIsTotalElapsedTime();
    void recordKeepsRealTime_data();
    void recordKeepsRealTime();
    void recordRanges_data();
    void recordRanges();
    void previewKeysStartFrame();
    void dragIsOneUndoStep();
    void previewHistoryDoesNotGrowWithTicks();
    void interleavedHoldsStaySeparate();
    void layerDeletedDuringEdit_data();
    void layerDeletedDuringEdit();
    void dragNeedsModeAndDots();
    void playAudio_data();
    void playAudio();
    void recordDragSound_data();
    void recordDragSound();
    void fillSkippedFrames();
    void dragWhileFilling();
    void clearAnimation();
    void undoAfterLayerDeleted();

private:
    KxSwayPose *addDot(int x, int y, const DotValues &v);
    void recordSpan(KxTime start, int ticks, qint64 ms);

    // Made anew by init(), so a test can pose and key the figure without putting it back.
    KxTestFigure fig;
    KxSwayPane *pane = nullptr;
    KxSwayLayer *layer = nullptr;
    // Handed to the layer with setClock() and not deleted in this class. Time stands still for the
    // layer until a test advances it.
    KxSwayManualClock *clock = nullptr;
    // Lives as long as the test object, so the sink file in it is shared by the tests.
    // recordDragSound() therefore looks only at what was added after its drag began.
    QTemporaryDir soundDir;
};

static void setStatic(KxFloatProperty *p, float v)
{
    p->setStaticValue(v);
}

static bool hasKey(KxFloatProperty *p, KxTime t)
{
    // findKey() gives a negative index when there is no key at t.
    return p->findKey(t) >= 0;
}

static float keyValue(KxFloatProperty *p, KxTime t)
{
    const int index = p->findKey(t);
    // A missing key becomes NaN. A check such as qAbs(NaN - 30) < 0.01 is false, so the test fails
    // instead of taking the missing key for a zero.
    return index >= 0 ? p->getKeyValue(index) : std::nanf("");
}

// Writes a mask as text, so that {true, false, false} compares and prints as "100".
static QString maskText(const QVector<bool> &mask)
{
    QString text;
    for (bool on : mask)
        text += on ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

void TestKxSwayLayer::initTestCase()
{
    // What the drags play lands in this file instead of a sound device.
    QVERIFY(soundDir.isValid());
    QString error;
    QVERIFY2(KxAudioOutput::instance()->setSinkFile(soundDir.filePath(QStringLiteral("sink.wav")), &error),
             qPrintable(error));
}

void TestKxSwayLayer::init()
{
    kxScene->clear();
    fig = KxTestSupport::makeTestFigure();
    kxScene->addNode(fig.figure);
    pane = new KxSwayPane;
    layer = new KxSwayLayer(pane, nullptr, QStringLiteral("Layer 1"), QStringLiteral("Layer"));
    // The node has to be set before dots are added, because a dot is captured from it.
    layer->setNode(fig.figure);
    clock = new KxSwayManualClock;
    layer->setClock(clock);
    // Cleared last, so that nothing done during the set-up counts as a step in a test.
    kxUndoStack->clear();
}

void TestKxSwayLayer::cleanup()
{
    // The layer was built on the pane, so it goes first. Tests that delete the layer themselves
    // set the pointer to null, which makes this delete harmless.
    delete layer;
    layer = nullptr;
    delete pane;
    pane = nullptr;
    kxScene->clear();
    kxScene->setAudio(nullptr);
}

KxSwayPose *TestKxSwayLayer::addDot(int x, int y, const DotValues &v)
{
    // Sets all five values for each dot, so none is carried over from the dot before. Afterwards
    // the figure stays in the pose of the last dot.
    setStatic(fig.hip->getXRotControl(), v.hipRotX);
    setStatic(fig.hip->getYPosControl(), v.hipPosY);
    setStatic(fig.blink, v.blink);
    setStatic(fig.chest->getXRotControl(), v.chestRotX);
    setStatic(fig.figure->getScaleControl(), v.figureScale);
    // This form of addPose() captures the figure as it stands now and also selects the new dot.
    return layer->addPose(x, y);
}

// Three dots spanning the plane: the hip and Blink vary, the chest does not.
static const DotValues DotA{10.0f, 1.0f, 0.0f, 5.0f, 1.0f};
static const DotValues DotB{50.0f, 3.0f, 1.0f, 5.0f, 1.0f};
static const DotValues DotC{30.0f, 5.0f, 0.5f, 5.0f, 1.0f};

void TestKxSwayLayer::recordSpan(KxTime start, int ticks, qint64 ms)
{
    pane->setMode(KxSwayPane::RecordMode);
    kxScene->setTime(start);
    QVERIFY(layer->startDrag(10.0f, 10.0f));
    // The clock and the point move before the tick that reads them. With two ticks of 100 ms from
    // time 0, the keys land at 480 and 960 with the point at x 20 and 30; the start frame gets no
    // key.
    for (int i = 0; i < ticks; ++i) {
        clock->advance(ms);
        layer->getControlPoint()->x += 10.0f;
        layer->timerUpdate();
    }
    layer->endDrag();
}

// --- pane ---------------------------------------------------------------------

void TestKxSwayLayer::paneOptions_data()
{
    // The getter, setter and signal are passed by name and called through the meta-object system,
    // so one test body serves the three options.
    QTest::addColumn<QByteArray>("getter");
    QTest::addColumn<QByteArray>("setter");
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("play audio") << QByteArray("playAudio") << QByteArray("setPlayAudio")
                                << QByteArray(SIGNAL(playAudioChanged(bool)));
    QTest::newRow("fill frames") << QByteArray("fillFrames") << QByteArray("setFillFrames")
                                 << QByteArray(SIGNAL(fillFramesChanged(bool)));
    QTest::newRow("extend frames") << QByteArray("extendFrames") << QByteArray("setExtendFrames")
                                   << QByteArray(SIGNAL(extendFramesChanged(bool)));
}

void TestKxSwayLayer::paneOptions()
{
    QFETCH(QByteArray, getter);
    QFETCH(QByteArray, setter);
    QFETCH(QByteArray, signal);

    auto value = [&]() {
        // Stays false if the call cannot be made, so a misspelt getter fails the first check
        // instead of passing unnoticed.
        bool on = false;
        QMetaObject::invokeMethod(pane, getter.constData(), Qt::DirectConnection, Q_RETURN_ARG(bool, on));
        return on;
    };
    // The options start switched on; the two setter calls below depend on that to be first a
    // repeat and then a change.
    QVERIFY(value());
    QSignalSpy spy(pane, signal.constData());
    // Setting the value it already has still tells the listeners.
    QVERIFY(QMetaObject::invokeMethod(pane, setter.constData(), Qt::DirectConnection, Q_ARG(bool, true)));
    QVERIFY(QMetaObject::invokeMethod(pane, setter.constData(), Qt::DirectConnection, Q_ARG(bool, false)));
    // The spy has seen both calls: the repeat with true and the change with false.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(!value());
}

void TestKxSwayLayer::paneMode()
{
    QCOMPARE(pane->objectName(), QStringLiteral("Sway"));
    QCOMPARE(pane->mode(), KxSwayPane::EditMode);
    pane->setMode(KxSwayPane::RecordMode);
    QCOMPARE(pane->mode(), KxSwayPane::RecordMode);
    // A mode without a button is ignored and the earlier one stays in force.
    pane->setMode(7);  // no such button
    QCOMPARE(pane->mode(), KxSwayPane::RecordMode);
    pane->setMode(KxSwayPane::PreviewMode);
    QCOMPARE(pane->mode(), KxSwayPane::PreviewMode);
}

// --- dots and masks -------------------------------------------------------------

void TestKxSwayLayer::construction()
{
    QCOMPARE(layer->metaObject()->className(), "KxSwayLayer");
    QCOMPARE(layer->objectName(), QStringLiteral("Layer"));
    QCOMPARE(layer->getTitle(), QStringLiteral("Layer 1"));
    QCOMPARE(layer->getPane(), pane);
    QVERIFY(!layer->getView());
    QVERIFY(layer->isVisible());
    QCOMPARE(maskText(layer->getTransformMask()), QStringLiteral("000"));

    // Set before the layer is made, to show that a new layer takes its time and its record
    // position from the scene and does not start at 0.
    kxScene->setTime(480);
    KxSwayLayer script;  // as the class factory makes it
    QCOMPARE(script.objectName(), QStringLiteral("SwayLayer"));
    QVERIFY(!script.getPane());  // no main window
    QVERIFY(script.getTitle().isEmpty());
    QVERIFY(!script.getNode());
    QCOMPARE(script.getTime(), 480);
    QCOMPARE(script.getRecordTicks(), 480);
    QVERIFY(!script.getPlayTimer()->isActive());
    script.setVisible(false);
    QVERIFY(!script.isVisible());

    // Without a node or with one dot a blend does nothing.
    script.applyBlend();
    // One dot has nothing to be blended with, so moving the point writes no key, neither on the
    // figure nor on the point's own track.
    addDot(0, 0, DotA);
    layer->getControlPoint()->x = 40.0f;
    layer->applyBlend();
    QVERIFY(!fig.hip->getXRotControl()->hasKeys());
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 0);
}

void TestKxSwayLayer::changeMasks_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("transform");  // Hip, Chest, Figure
    QTest::addColumn<QString>("property");

    QTest::newRow("identical dots") << "identical" << "000" << "000";
    QTest::newRow("hip rotation differs") << "hip" << "100" << "000";
    QTest::newRow("position below tolerance") << "tiny" << "000" << "000";
    QTest::newRow("general scale differs") << "genScale" << "001" << "000";
    QTest::newRow("property differs") << "blink" << "000" << "001";
    // The first dot decides which values are compared. Blink is equal in both dots here, and yet a
    // later dot without it counts as a difference; in the next row the first dot lacks it, so it
    // is not looked at.
    QTest::newRow("value missing in a later dot") << "missingLater" << "000" << "001";
    QTest::newRow("value only in a later dot") << "missingReference" << "000" << "000";
    // The third dot has the chest at 45 instead of 5. It is disabled, but the chest's mark is set
    // all the same.
    QTest::newRow("disabled dot still counts") << "disabled" << "010" << "000";
}

void TestKxSwayLayer::changeMasks()
{
    QFETCH(QString, variant);
    QFETCH(QString, transform);
    QFETCH(QString, property);

    KxSwayPose *first = addDot(0, 0, DotA);
    // Starts as a copy of the first dot, so a variant differs in the one value it changes, for
    // example hip rotation 30 against 10.
    DotValues b = DotA;
    if (variant == QLatin1String("hip"))
        b.hipRotX += 20.0f;
    else if (variant == QLatin1String("genScale"))
        b.figureScale = 1.5f;
    else if (variant == QLatin1String("blink"))
        b.blink = 0.25f;
    KxSwayPose *second = addDot(100, 0, b);
    // From here on the variants change the captured records or add a dot, not the figure, which is
    // why the masks are computed again before the comparison.
    if (variant == QLatin1String("tiny")) {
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

void TestKxSwayLayer::removeSelectedAndLastPose()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    KxSwayPose *third = addDot(0, 100, DotC);
    QCOMPARE(layer->getSelectedPose(), third);
    QCOMPARE(layer->getNumPoses(), 3);
    QCOMPARE(layer->getPose(2), third);
    // An index past either end gives null.
    QVERIFY(!layer->getPose(3));
    QVERIFY(!layer->getPose(-1));

    layer->removePose(third);
    // Removing the selected dot leaves no selection; it does not pass to a neighbour.
    QVERIFY(!layer->getSelectedPose());
    QCOMPARE(layer->getNumPoses(), 2);
    // Dots A and B remain, and of the three nodes only the hip differs between them.
    QCOMPARE(maskText(layer->getTransformMask()), QStringLiteral("100"));

    // Removing null changes nothing. After that, index 0 is removed twice, because the second dot
    // moves down when the first one goes.
    layer->removePose(nullptr);
    layer->removePose(layer->getPose(0));
    layer->removePose(layer->getPose(0));
    QCOMPARE(layer->getNumPoses(), 0);
    // Without dots there are no differences, so the masks go back to zeros and keep their length.
    QCOMPARE(maskText(layer->getTransformMask()), QStringLiteral("000"));
    QCOMPARE(maskText(layer->getPropertyMask()), QStringLiteral("000"));
}

void TestKxSwayLayer::newPoseIsNotAdded()
{
    // Gives a dot with its place and one empty record for each of the three nodes. Nothing is
    // captured from the figure, and the layer does not know the dot until addPose() is called with
    // it.
    KxSwayPose *pose = layer->newPose(12, -7);
    QCOMPARE(layer->getNumPoses(), 0);
    QCOMPARE(pose->getX(), 12.0f);
    QCOMPARE(pose->getY(), -7.0f);
    QCOMPARE(pose->getNumNodeData(), 3);
    QCOMPARE(pose->getNodeData(0)->getPos(), KxVec3(0.0f, 0.0f, 0.0f));
    QVERIFY(pose->getNodeData(2)->getPropertyValues().isEmpty());

    layer->addPose(pose);
    QCOMPARE(layer->getNumPoses(), 1);
    QCOMPARE(layer->getPose(0), pose);
    // Adding a dot does not select it; only the capturing form does.
    QVERIFY(!layer->getSelectedPose());
}

void TestKxSwayLayer::addPoseRefusesOwnedDot()
{
    KxSwayPose *dot = addDot(0, 0, DotA);
    // Shares the pane and the figure with the main layer. Being a local object, it is gone before
    // cleanup() deletes the pane.
    KxSwayLayer other(pane, nullptr, QStringLiteral("Other"), QStringLiteral("Layer"));
    other.setNode(fig.figure);

    // Has to be announced before the call, and Qt Test fails the test if the warning never comes.
    // The dot is offered first to its own layer and then to another one; both must refuse it, or
    // two owners would hold the same dot.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already belongs")));
    layer->addPose(dot, false);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already belongs")));
    other.addPose(dot);
    QCOMPARE(layer->getNumPoses(), 1);
    QCOMPARE(other.getNumPoses(), 0);
}

void TestKxSwayLayer::figureGainedBone()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    // A new bone takes the figure's old slot; the dots hold no record for the
    // figure's new slot.
    auto *tail = new KxBone(QStringLiteral("Tail"));
    tail->setParentBone(fig.hip);
    fig.figure->addBone(tail);
    // The order is now Hip, Chest, Tail, Figure. Index 2, where the dots keep the figure's record,
    // belongs to the new bone, and index 3 has no record at all.
    QCOMPARE(KxSwayPose::nodeListOf(fig.figure).size(), 4);

    layer->applyBlend();  // masks still sized for the old list
    layer->updateChangeMasks(nullptr);
    QCOMPARE(layer->getTransformMask().size(), 4);
    // The hip still differs between the dots, while the slot without a record counts as unchanged.
    QCOMPARE(maskText(layer->getTransformMask()), QStringLiteral("1000"));
    layer->getControlPoint()->x = 50.0f;
    layer->applyBlend();
    // Clearing and editing walk the same node list as the blend, so they too have to cope with the
    // slot that has no record.
    layer->clearAnimation(KxTimeRange(0, 4800));
    layer->beginAnimationEdit();
    layer->finishAnimationEdit(QStringLiteral("Edit"));
    QVERIFY(!fig.figure->getXRotControl()->hasKeys());
}

// --- blending -------------------------------------------------------------------

void TestKxSwayLayer::controlOnDotReproducesDot_data()
{
    QTest::addColumn<int>("dot");
    QTest::newRow("dot A") << 0;
    QTest::newRow("dot B") << 1;
    QTest::newRow("dot C") << 2;
}

void TestKxSwayLayer::controlOnDotReproducesDot()
{
    QFETCH(int, dot);
    const DotValues values[] = {DotA, DotB, DotC};
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    addDot(0, 100, DotC);
    const KxSwayPose *pose = layer->getPose(dot);
    // With the point exactly on a dot, that dot has the full weight and the others none, so the
    // keys must give back the dot's own values.
    layer->getControlPoint()->x = pose->getX();
    layer->getControlPoint()->y = pose->getY();

    layer->applyBlend();

    const KxTime t = layer->getTime();
    QCOMPARE(t, 0);
    // Rotation gets a wider tolerance than position, since it is blended as a matrix and then
    // turned back into angles in degrees.
    QVERIFY(qAbs(keyValue(fig.hip->getXRotControl(), t) - values[dot].hipRotX) < 1e-3f);
    QVERIFY(qAbs(keyValue(fig.hip->getYPosControl(), t) - values[dot].hipPosY) < 1e-5f);
    QVERIFY(qAbs(keyValue(fig.blink, t) - values[dot].blink) < 1e-5f);
    // Values equal in every dot are left for the user to pose.
    QVERIFY(!fig.chest->getXRotControl()->hasKeys());
    QVERIFY(!fig.figure->getXPosControl()->hasKeys());
    QVERIFY(!fig.brow->hasKeys());
    // The blend keys the point's own place at the same time as the figure.
    QVERIFY(layer->getControlPoint()->keyAt(t));
}

void TestKxSwayLayer::eulerAnglesInNodeRotationOrder()
{
    // If both bones used the same order, a blend with one fixed order would pass, so the test
    // first makes sure that they differ.
    QVERIFY(fig.chest->getRotationOrder() != fig.hip->getRotationOrder());
    auto pose = [&](float x, float y, float z) {
        for (KxNode *nd : {static_cast<KxNode *>(fig.hip), static_cast<KxNode *>(fig.chest)}) {
            setStatic(nd->getXRotControl(), x);
            setStatic(nd->getYRotControl(), y);
            setStatic(nd->getZRotControl(), z);
        }
    };
    pose(0.0f, 0.0f, 0.0f);
    layer->addPose(0, 0);
    // Three different angles that are not zero: with fewer, several rotation orders would give the
    // same result and hide a mistake.
    pose(20.0f, 30.0f, 40.0f);
    layer->addPose(100, 0);
    layer->getControlPoint()->x = 100.0f;
    layer->applyBlend();

    for (KxNode *nd : {static_cast<KxNode *>(fig.hip), static_cast<KxNode *>(fig.chest)}) {
        QVERIFY2(qAbs(keyValue(nd->getXRotControl(), 0) - 20.0f) < 1e-3f, qPrintable(nd->objectName()));
        QVERIFY2(qAbs(keyValue(nd->getYRotControl(), 0) - 30.0f) < 1e-3f, qPrintable(nd->objectName()));
        QVERIFY2(qAbs(keyValue(nd->getZRotControl(), 0) - 40.0f) < 1e-3f, qPrintable(nd->objectName()));
    }
}

void TestKxSwayLayer::fastRouteMatchesReference()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    addDot(0, 100, DotC);
    DotValues d = DotB;
    d.hipRotX = -70.0f;
    d.blink = 0.8f;
    // A fourth dot at an uneven place and a point away from the dots, so that the weights are not
    // simple fractions.
    addDot(120, 130, d);
    layer->getControlPoint()->x = 37.5f;
    layer->getControlPoint()->y = 61.25f;

    // The reference route writes its keys at time 0. The layer is then moved to 160, where the
    // other route writes its own, so both sets stay on the channels and can be compared.
    layer->setReferenceBlend(true);
    layer->applyBlend();
    kxScene->setTime(160);
    layer->sceneTimeChanged(160);  // moves `time`; the point has no track there
    // Set again, so that both routes blend at exactly the same place whatever the change of time
    // did to the point.
    layer->getControlPoint()->x = 37.5f;
    layer->getControlPoint()->y = 61.25f;
    layer->setReferenceBlend(false);
    layer->applyBlend();

    const QList<KxFloatProperty *> channels = {
        fig.hip->getXPosControl(), fig.hip->getYPosControl(), fig.hip->getXRotControl(),
        fig.hip->getYRotControl(), fig.hip->getZRotControl(), fig.hip->getScaleControl(), fig.blink};
    // The tolerance grows with the value: 1e-4 up to a size of 1, and 0.005 for a value of 50.
    for (KxFloatProperty *p : channels) {
        QVERIFY2(hasKey(p, 0) && hasKey(p, 160), qPrintable(p->getName()));
        // Both routes differ only in rounding.
        QVERIFY2(qAbs(keyValue(p, 0) - keyValue(p, 160)) <= 1e-4f * qMax(1.0f, qAbs(keyValue(p, 0))),
                 qPrintable(p->getName()));
    }
}

// The keys a Record drag writes, from values gathered once per drag, are
// bit for bit those of blending every channel from the dots' records on
// every tick.
void TestKxSwayLayer::dragKeysMatchPerTickBlend()
{
    KxFloatProperty *smile = fig.smile->getValueChannel();
    // The columns are hip X rotation, hip Y rotation, chest Z rotation, smile, figure scale and
    // hip Y scale. The last one also gives the hip's Z position, less 1, so 0.9 becomes about
    // -0.1.
    const float values[4][6] = {{10, 0, 5, 0.2f, 1.0f, 0.9f},
                                {50, 30, -20, 0.8f, 1.5f, 1.1f},
                                {-30, 60, 40, 0.5f, 0.7f, 1.3f},
                                {80, -45, 10, 0.1f, 1.2f, 0.6f}};
    const int places[4][2] = {{0, 0}, {100, 0}, {0, 100}, {130, 120}};
    for (int d = 0; d < 4; ++d) {
        setStatic(fig.hip->getXRotControl(), values[d][0]);
        setStatic(fig.hip->getYRotControl(), values[d][1]);
        setStatic(fig.chest->getZRotControl(), values[d][2]);
        setStatic(smile, values[d][3]);
        setStatic(fig.figure->getScaleControl(), values[d][4]);
        setStatic(fig.hip->getYScaleControl(), values[d][5]);
        setStatic(fig.hip->getZPosControl(), values[d][5] - 1.0f);
        layer->addPose(places[d][0], places[d][1]);
    }
    const QList<KxNode *> nodes = KxSwayPose::nodeListOf(fig.figure);
    // Hip Z and chest X rotation are not varied by the table but are checked too: a node's three
    // angles come from one blended rotation, so they are keyed together.
    const QList<KxFloatProperty *> checked = {
        fig.hip->getXRotControl(), fig.hip->getYRotControl(), fig.hip->getZRotControl(), fig.hip->getZPosControl(),
        fig.hip->getYScaleControl(), fig.chest->getXRotControl(), fig.chest->getZRotControl(),
        fig.figure->getScaleControl(), smile};

    // Every tick's expected keys, blended channel by channel from the records.
    auto expectedKeys = [&](float cx, float cy) {
        // Read anew on each call from the dots as they are, without using anything the layer
        // gathered for the drag.
        QVector<KxSwayBlendDot> dots;
        for (const KxSwayPose *dot : layer->getPoses())
            dots.append({dot->getX(), dot->getY()});
        KxSwayBlendWeights weights;
        weights.compute(dots, cx, cy);
        // Collects one value of node i from the dots, in the dots' order, and weighs them. The
        // order matters, because the weights were computed from the same list.
        auto blend = [&](int i, auto read) {
            QVector<double> v;
            for (const KxSwayPose *dot : layer->getPoses())
                v.append(read(dot->getNodeData(i)));
            return weights.evaluate(v.constData());
        };
        QMap<KxFloatProperty *, float> keys;
        for (int i = 0; i < nodes.size(); ++i) {
            KxNode *nd = nodes[i];
            // The rotation is blended entry by entry as a matrix. A mix of rotation matrices is in
            // general not a rotation itself, so it is made orthonormal before it becomes a
            // quaternion and then angles.
            float entries[16];
            for (int e = 0; e < 16; ++e) {
                entries[e] = float(blend(i, [e](const KxSwayNodeData *r) {
                    KxMatrix4 m;
                    r->getRot().getValue(m);
                    return double(m.value(e));
                }));
            }
            KxMatrix4 matrix(entries);
            KxSwayLayer::orthonormalizeRotation(matrix);
            KxQuat rot;
            rot.setValue(matrix);
            rot.normalize();
            KxVec3 angles(0.0f, 0.0f, 0.0f);
            // The angles come out in radians and in the node's own rotation order; the keys are in
            // degrees.
            rot.getValue(nd->getRotationOrder(), angles);
            keys[nd->getXRotControl()] = float(angles.x() * kxSwayRadToDeg);
            keys[nd->getYRotControl()] = float(angles.y() * kxSwayRadToDeg);
            keys[nd->getZRotControl()] = float(angles.z() * kxSwayRadToDeg);
            keys[nd->getZPosControl()] = float(blend(i, [](const KxSwayNodeData *r) { return double(r->getPos().z()); }));
            keys[nd->getYScaleControl()] =
                float(blend(i, [](const KxSwayNodeData *r) { return double(r->getScale().y()); }));
            keys[nd->getScaleControl()] = float(blend(i, [](const KxSwayNodeData *r) { return r->getGenScale(); }));
        }
        // Record 2 belongs to the figure, after the hip and the chest, and the figure's record
        // holds the morph values.
        keys[smile] = float(blend(2, [smile](const KxSwayNodeData *r) { return r->getPropertyValue(smile); }));
        return keys;
    };

    pane->setMode(KxSwayPane::RecordMode);
    kxScene->setTime(0);
    QVERIFY(layer->startDrag(10.0f, 10.0f));
    for (int tick = 0; tick < 12; ++tick) {
        // At 4800 host ticks a second, 70 ms are 336 ticks and jump past at least one frame of
        // 160, while 15 ms are 72 and often stay in the same frame. The drag therefore both skips
        // frames and keys frames again.
        clock->advance(tick % 3 == 0 ? 70 : 15);
        KxControlPoint *control = layer->getControlPoint();
        control->x = 10.0f + 9.7f * tick;
        control->y = 10.0f + 13.3f * float(std::sin(tick));
        layer->timerUpdate();
        const QMap<KxFloatProperty *, float> expected = expectedKeys(control->x, control->y);
        for (KxFloatProperty *p : checked) {
            if (!expected.contains(p))
                continue;
            const float got = keyValue(p, layer->getTime());
            const float want = expected.value(p);
            // Compares the bits, so 0 and -0 count as different and a missing key, read as NaN,
            // does not pass. The message prints nine digits, enough to tell any two floats apart.
            QVERIFY2(std::memcmp(&got, &want, sizeof(float)) == 0,
                     qPrintable(QString("tick %1, %2: %3 instead of %4")
                                    .arg(tick).arg(p->getName()).arg(double(got), 0, 'g', 9)
                                    .arg(double(want), 0, 'g', 9)));
        }
    }
    layer->endDrag();
    // Makes sure that the time really moved on; otherwise the loop would have compared one frame
    // twelve times.
    QVERIFY(layer->getTime() > 0);
}

// Values are gathered once per drag, but a dot disabled, moved or updated
// during the drag is blended as it is now.
void TestKxSwayLayer::dotChangesMidDragReachTheBlend()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    KxSwayPose *c = addDot(0, 100, DotC);
    // Preview keeps keying the frame it started on, time 0, so tick() can read the newest blend
    // from the same key each time.
    pane->setMode(KxSwayPane::PreviewMode);
    QVERIFY(layer->startDrag(0.0f, 100.0f));
    auto tick = [&]() {
        clock->advance(5);
        layer->timerUpdate();
        return keyValue(fig.hip->getYPosControl(), 0);
    };
    // The drag began on dot C, so its hip position of 5 comes out unchanged.
    QVERIFY(qAbs(tick() - DotC.hipPosY) < 1e-4f);

    c->setDisabled(true);
    const float withoutC = tick();
    // Without C the value comes from A and B alone, whose positions are 1 and 3, so it must leave
    // 5 clearly.
    QVERIFY(qAbs(withoutC - DotC.hipPosY) > 0.1f);
    c->setDisabled(false);
    // Enabling the dot again brings the old result back within the same drag.
    QVERIFY(qAbs(tick() - DotC.hipPosY) < 1e-4f);

    c->setPosition(100.0f, 100.0f);  // the control point no longer on it
    QVERIFY(qAbs(tick() - DotC.hipPosY) > 0.1f);
    c->setPosition(0.0f, 100.0f);

    fig.hip->getYPosControl()->setValue(9.0f, 0);  // the figure as the user posed it
    // Captures the figure into the existing dot. The drag had gathered 5 for this dot, and the
    // next tick must give 9.
    layer->setPose(c);
    QVERIFY(qAbs(tick() - 9.0f) < 1e-4f);
    layer->endDrag();
}

void TestKxSwayLayer::orthonormalizeRotation_data()
{
    QTest::addColumn<QVector<float>>("rows");  // rows 1-3, columns 1-3
    QTest::addColumn<QVector<float>>("expected");

    const QVector<float> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const QVector<float> rotZ{c, -s, 0, s, c, 0, 0, 0, 1};
    QTest::newRow("identity stays") << identity << identity;
    QTest::newRow("rotation stays") << rotZ << rotZ;
    // The common factor of 0.5 has to go while the direction stays.
    QTest::newRow("scaled rotation") << QVector<float>{0.5f * c, -0.5f * s, 0, 0.5f * s, 0.5f * c, 0, 0, 0, 0.5f}
                                     << rotZ;
    // The skew is the same on both axes and has to be taken out evenly. Keeping the first row's
    // direction and straightening the second against it would leave about 0.05 beside the
    // diagonal, far outside the tolerance of 0.001.
    QTest::newRow("slightly skewed") << QVector<float>{1, 0.05f, 0, 0.05f, 1, 0, 0, 0, 1} << identity;
}

void TestKxSwayLayer::orthonormalizeRotation()
{
    QFETCH(QVector<float>, rows);
    QFETCH(QVector<float>, expected);

    KxMatrix4 m;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m.setValue(r, col, rows[r * 3 + col]);
    // Marks outside the 3 by 3 part, to show that the function leaves them alone.
    m.setValue(0, 3, 7.0f);
    m.setValue(3, 0, 9.0f);
    KxSwayLayer::orthonormalizeRotation(m);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            QVERIFY2(qAbs(m.value(r, col) - expected[r * 3 + col]) < 1e-3f, qPrintable(QString("%1,%2").arg(r).arg(col)));
    // Row 4 and column 4 are not touched.
    QCOMPARE(m.value(0, 3), 7.0f);
    QCOMPARE(m.value(3, 0), 9.0f);
    QCOMPARE(m.value(3, 3), 1.0f);
}

// --- recording and playback -----------------------------------------------------

void TestKxSwayLayer::recordTickSkipsFrames()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::RecordMode);
    kxScene->setTime(320);
    // Keys on the two frames the tick will jump over, and one on a node the
    // layer does not drive.
    fig.hip->getXRotControl()->setValue(1.0f, 480);
    fig.hip->getXRotControl()->setValue(2.0f, 640);
    fig.blink->setValue(0.5f, 640);
    fig.chest->getXRotControl()->setValue(3.0f, 480);

    QVERIFY(layer->startDrag(50.0f, 0.0f));
    QCOMPARE(layer->getRecordTicks(), 320);
    clock->advance(100);
    layer->timerUpdate();

    // 100 ms are 480 ticks at 4800 a second, so the position goes from 320 to 800 and passes the
    // frames 480 and 640 on the way.
    QCOMPARE(layer->getRecordTicks(), 800);
    QCOMPARE(layer->getTime(), 800);
    QCOMPARE(kxScene->getTime(), 800);
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 480));
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 640));
    QVERIFY(!hasKey(fig.blink, 640));
    // The point is half way between A and B, so the hip rotation is the mean of 10 and 50.
    QVERIFY(qAbs(keyValue(fig.hip->getXRotControl(), 800) - 30.0f) < 1e-2f);
    QVERIFY(hasKey(fig.chest->getXRotControl(), 480));
    QVERIFY(layer->getControlPoint()->keyAt(800));

    // A tick inside the same frame keys that frame again.
    clock->advance(20);
    layer->getControlPoint()->x = 100.0f;
    layer->timerUpdate();
    // 20 ms add 96 ticks. 896 still lies in the frame that starts at 800, so the time does not
    // change while the position does.
    QCOMPARE(layer->getRecordTicks(), 896);
    QCOMPARE(layer->getTime(), 800);
    // The point is on B now, and its 50 replaces the 30 keyed by the first tick; the track still
    // has one key.
    QVERIFY(qAbs(keyValue(fig.hip->getXRotControl(), 800) - 50.0f) < 1e-2f);
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 1);

    // The scene's time change during the drag reaches the layer too; it must
    // not arm the fill timer, which would close the drag's step early.
    layer->sceneTimeChanged(kxScene->getTime());
    // An armed timer would also mean that the layer took its own recording for a user moving
    // through the time line.
    QVERIFY(!layer->getUndoTimer()->isActive());
    layer->endDrag();
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
}

void TestKxSwayLayer::recordPositionIsTotalElapsedTime_data()
{
    // recordTicks is the exact position and time the frame it falls in. Ten ticks of 0.3 ms make 3
    // ms or 14.4 host ticks, kept as 14; rounding each tick's 1.44 down by itself would give 10.
    QTest::addColumn<KxTime>("start");
    QTest::addColumn<qint64>("tickNs");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<KxTime>("recordTicks");
    QTest::addColumn<KxTime>("time");

    // Ticks shorter than a millisecond, or than a host tick, still add up.
    QTest::newRow("ten 0.3 ms ticks") << 0 << qint64(300000) << 10 << 14 << 0;
    // One second in all, exactly 4800. Dropping the fraction of 4.8 on each tick would end at
    // 4000.
    QTest::newRow("1000 ticks of 1 ms") << 0 << qint64(1000000) << 1000 << 4800 << 4800;
    // 750 ms are 3600 ticks, and the last frame at or before that is 22 * 160 = 3520.
    QTest::newRow("5000 ticks of 0.15 ms") << 0 << qint64(150000) << 5000 << 3600 << 3520;
    // Before 0 the frame grid still keys the frame at or before the position.
    QTest::newRow("negative time inside a frame") << -480 << qint64(50000000) << 1 << -240 << -320;
    QTest::newRow("negative time on a frame") << -480 << qint64(100000000) << 1 << 0 << 0;
    // 90 ms are 432 ticks, so the position is -4368. Rounding down gives frame -28 and time -4480;
    // a plain integer division would round towards zero and give -4320.
    QTest::newRow("negative time, long tick") << -4800 << qint64(30000000) << 3 << -4368 << -4480;
}

void TestKxSwayLayer::recordPositionIsTotalElapsedTime()
{
    QFETCH(KxTime, start);
    QFETCH(qint64, tickNs);
    QFETCH(int, ticks);
    QFETCH(KxTime, recordTicks);
    QFETCH(KxTime, time);

    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::RecordMode);
    // Wide enough for the rows on both sides of 0, so no row is cut off or ends its recording
    // early.
    kxScene->setPlayRange(KxTimeRange(-4800, 4800));
    kxScene->setAnimRange(KxTimeRange(-4800, 4800));
    kxScene->setTime(start);
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    for (int i = 0; i < ticks; ++i) {
        clock->advanceNsecs(tickNs);
        layer->timerUpdate();
    }
    QCOMPARE(layer->getRecordTicks(), recordTicks);
    QCOMPARE(layer->getTime(), time);
    QCOMPARE(kxScene->getTime(), time);
    QVERIFY(hasKey(fig.hip->getXRotControl(), time));
    layer->endDrag();
}

void TestKxSwayLayer::recordKeepsRealTime_data()
{
    QTest::addColumn<int>("busyUs");  // extra work per tick
    // The rows change only how long each tick takes. The recorded position must not depend on it.
    QTest::newRow("ticks as fast as the loop runs") << 0;
    QTest::newRow("0.4 ms ticks") << 400;
    QTest::newRow("5 ms ticks") << 5000;
}

// A Record drag on the real event loop and wall clock: the recorded position
// follows the time that really passed, whatever the tick length.
void TestKxSwayLayer::recordKeepsRealTime()
{
    QFETCH(int, busyUs);

    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    // Replaces the manual clock, so the layer measures the time that really passes.
    layer->setClock(new KxSwayElapsedClock);
    pane->setMode(KxSwayPane::RecordMode);
    // Ten seconds of range, so the drag of half a second never comes near the end.
    kxScene->setPlayRange(KxTimeRange(0, 48000));
    kxScene->setAnimRange(KxTimeRange(0, 48000));
    kxScene->setTime(0);

    // Runs after the layer's own tick: burns time, then notes the wall time
    // at which the tick's position was taken.
    int ticks = 0;
    qint64 lastTickNs = 0;
    QElapsedTimer wall;
    // Qt calls slots in the order they were connected, which is what puts this one after the
    // layer's own.
    connect(layer->getPlayTimer(), &QTimer::timeout, layer, [&]() {
        ++ticks;
        lastTickNs = wall.nsecsElapsed();
        QElapsedTimer busy;
        busy.start();
        // Spins instead of waiting, so the event loop is blocked just as it would be by a heavy
        // scene.
        while (busy.nsecsElapsed() < qint64(busyUs) * 1000) {
        }
    });
    wall.start();
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    // Ends the drag from the event loop, between ticks, as a mouse release would. The check below
    // keeps the loop running until then.
    QTimer::singleShot(500, layer, [&]() { layer->endDrag(); });
    QTRY_VERIFY_WITH_TIMEOUT(!layer->isDragging(), 5000);

    QVERIFY(ticks > 0);
    // Converts the wall time into host ticks: 500 ms give 2400.
    const double wallTicks = double(lastTickNs) * KxTicksPerSecond / 1e9;
    const KxTime step = kxScene->getTimeStep();
    qInfo("%d ticks in %.1f ms, recorded %d of %.0f host ticks", ticks, lastTickNs / 1e6,
          layer->getRecordTicks(), wallTicks);
    // The position is read just before the wall time is noted.
    QVERIFY2(layer->getRecordTicks() <= wallTicks && layer->getRecordTicks() >= wallTicks - step,
             qPrintable(QString("recorded %1, wall clock %2").arg(layer->getRecordTicks()).arg(wallTicks)));
    // The scene stands on the frame at or before the position; 2390, for example, gives 14 * 160 =
    // 2240. The integer division is enough because the drag starts at 0.
    QCOMPARE(kxScene->getTime(), layer->getRecordTicks() / step * step);
    QVERIFY(hasKey(fig.hip->getXRotControl(), kxScene->getTime()));
}

void TestKxSwayLayer::recordRanges_data()
{
    QTest::addColumn<bool>("extend");
    QTest::addColumn<KxTime>("playEnd");
    QTest::addColumn<KxTime>("animEnd");
    QTest::addColumn<KxTime>("start");
    QTest::addColumn<KxTime>("time");
    QTest::addColumn<KxTime>("newPlayEnd");
    QTest::addColumn<KxTime>("newAnimEnd");

    // One tick of 100 ms: 480 ticks, three frames of 160.
    QTest::newRow("extend past the animation range") << true << 4800 << 480 << 480 << 960 << 4800 << 1120;
    // 320 + 480 = 800 lies beyond the play range, which grows to one frame past it, 960. The row
    // above does the same to the animation range: 960 and 1120.
    QTest::newRow("extend past the play range") << true << 480 << 4800 << 320 << 800 << 960 << 4800;
    // 800 would be past the end, so the time stops at 480 and neither range changes.
    QTest::newRow("clamp at the play range's end") << false << 480 << 4800 << 320 << 480 << 480 << 4800;
}

void TestKxSwayLayer::recordRanges()
{
    QFETCH(bool, extend);
    QFETCH(KxTime, playEnd);
    QFETCH(KxTime, animEnd);
    QFETCH(KxTime, start);
    QFETCH(KxTime, time);
    QFETCH(KxTime, newPlayEnd);
    QFETCH(KxTime, newAnimEnd);

    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::RecordMode);
    pane->setExtendFrames(extend);
    kxScene->setPlayRange(KxTimeRange(0, playEnd));
    kxScene->setAnimRange(KxTimeRange(0, animEnd));
    kxScene->setTime(start);

    QVERIFY(layer->startDrag(0.0f, 0.0f));
    clock->advance(100);
    layer->timerUpdate();
    QCOMPARE(layer->getTime(), time);
    QCOMPARE(kxScene->getTime(), time);
    QCOMPARE(kxScene->getPlayRange(), KxTimeRange(0, newPlayEnd));
    QCOMPARE(kxScene->getAnimRange(), KxTimeRange(0, newAnimEnd));

    if (!extend) {
        // Recording has ended: further ticks key nothing.
        const int keys = fig.hip->getXRotControl()->getNumKeys();
        clock->advance(100);
        layer->getControlPoint()->x = 70.0f;
        layer->timerUpdate();
        QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), keys);
        QCOMPARE(kxScene->getTime(), playEnd);
        // The track still has the one key written at the end of the range, although the point has
        // moved since.
        QCOMPARE(layer->getControlPoint()->getKeys()->count(), 1);
    }
    layer->endDrag();
}

void TestKxSwayLayer::previewKeysStartFrame()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::PreviewMode);
    kxScene->setTime(320);
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    for (int i = 0; i < 4; ++i) {
        clock->advance(100);
        layer->getControlPoint()->x += 25.0f;
        layer->timerUpdate();
    }
    layer->endDrag();

    // The clock moved on by 400 ms, which would be 1920 ticks in Record mode. In Preview the scene
    // stays on the start frame.
    QCOMPARE(kxScene->getTime(), 320);
    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), 1);
    QVERIFY(hasKey(fig.hip->getXRotControl(), 320));
    // Four moves of 25 bring the point to B, so the one key holds the value of the last tick, not
    // of the first.
    QVERIFY(qAbs(keyValue(fig.hip->getXRotControl(), 320) - 50.0f) < 1e-2f);
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 1);
    QVERIFY(layer->getControlPoint()->keyAt(320));
}

void TestKxSwayLayer::dragIsOneUndoStep()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    const int steps = kxUndoStack->index();
    // 40 ms are 192 ticks, so the five ticks reach 192, 384, 576, 768 and 960 and fall in five
    // different frames. The check below asks for at least four keys.
    recordSpan(0, 5, 40);

    QVERIFY(!layer->isDragging());
    QVERIFY(!layer->getPlayTimer()->isActive());
    QCOMPARE(kxUndoStack->index(), steps + 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
    const int hipKeys = fig.hip->getXRotControl()->getNumKeys();
    const int blinkKeys = fig.blink->getNumKeys();
    const int controlKeys = layer->getControlPoint()->getKeys()->count();
    QVERIFY(hipKeys >= 4);
    // Each keyed frame gets the hip, the morph and the point's place together, so the counts
    // agree.
    QCOMPARE(blinkKeys, hipKeys);
    QCOMPARE(controlKeys, hipKeys);

    kxUndoStack->undo();
    // One undo takes back the figure's keys and the point's track; they must not need separate
    // steps.
    QVERIFY(!fig.hip->getXRotControl()->hasKeys());
    QVERIFY(!fig.blink->hasKeys());
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 0);

    kxUndoStack->redo();
    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), hipKeys);
    QCOMPARE(fig.blink->getNumKeys(), blinkKeys);
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), controlKeys);
}

void TestKxSwayLayer::previewHistoryDoesNotGrowWithTicks()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    addDot(0, 100, DotC);
    pane->setMode(KxSwayPane::PreviewMode);
    kxScene->setTime(320);
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    auto tick = [&](int i) {
        clock->advance(1);
        // The point goes to another place on each tick, so the value changes and each tick really
        // writes its keys.
        layer->getControlPoint()->x = float(i % 97);
        layer->getControlPoint()->y = float(i % 89);
        layer->timerUpdate();
    };
    for (int i = 0; i < 10; ++i)
        tick(i);
    // Taken once the frame has been keyed a few times. The other 1990 ticks write over the same
    // keys and must not add to the history.
    const qint64 early = kxUndoStack->memoryUsed();
    for (int i = 10; i < 2000; ++i)
        tick(i);
    QCOMPARE(kxUndoStack->memoryUsed(), early);
    layer->endDrag();
    QCOMPARE(kxUndoStack->memoryUsed(), early);

    // The folded step still undoes to the state before the drag.
    kxUndoStack->undo();
    QVERIFY(!fig.hip->getXRotControl()->hasKeys());
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 0);
    kxUndoStack->redo();
    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), 1);
    // The last tick is 1999, and 1999 - 20 * 97 = 59.
    QCOMPARE(layer->getControlPoint()->keyAt(320)->x, float(1999 % 97));
}

// A layer's fill step closing while another layer's drag is open: two steps
// that undo one at a time.
void TestKxSwayLayer::interleavedHoldsStaySeparate()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    // A second layer on the same figure, whose dots differ in the hip's Y rotation. The two layers
    // write at different times, 640 and 320, so their keys can be told apart.
    KxSwayLayer filler(pane, nullptr, QStringLiteral("Layer 2"), QStringLiteral("Layer"));
    filler.setNode(fig.figure);
    setStatic(fig.hip->getYRotControl(), 0.0f);
    filler.addPose(0, 0);
    setStatic(fig.hip->getYRotControl(), 40.0f);
    filler.addPose(100, 0);
    {
        // A recorded track for the filler, without an undo step.
        kxUndoStack->setEnabled(false);
        filler.getControlPoint()->x = 50.0f;
        filler.getControlPoint()->insertKeyAt(0);
        // The track now runs from 0 to 960, so 640 is inside it, on the frame grid and without a
        // key: a frame to be filled.
        filler.getControlPoint()->insertKeyAt(960);
        kxUndoStack->setEnabled(true);
    }
    const int steps = kxUndoStack->count();

    kxScene->setTime(640);
    filler.sceneTimeChanged(640);  // opens the fill step
    QVERIFY(hasKey(fig.hip->getYRotControl(), 640));
    QVERIFY(filler.getUndoTimer()->isActive());

    pane->setMode(KxSwayPane::PreviewMode);
    kxScene->setTime(320);
    QVERIFY(layer->startDrag(20.0f, 0.0f));
    clock->advance(10);
    layer->timerUpdate();
    // The fill timer fires on the event loop while the drag goes on.
    QTRY_VERIFY_WITH_TIMEOUT(!filler.getUndoTimer()->isActive(), 3000);
    // The fill step is on the stack already, and the drag's hold is still open. Closing one hold
    // must not close the other or take in its changes.
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Sway Fill Frames"));
    QVERIFY(kxUndoStack->isHolding());
    clock->advance(10);
    layer->getControlPoint()->x = 80.0f;
    layer->timerUpdate();
    layer->endDrag();

    // One step for the fill and one for the drag, with the drag on top because it was closed last.
    QCOMPARE(kxUndoStack->count(), steps + 2);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
    QVERIFY(hasKey(fig.hip->getXRotControl(), 320));
    kxUndoStack->undo();
    // The undo removes the drag's keys at 320 and leaves the fill's keys at 640 alone.
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 320));
    QVERIFY(!layer->getControlPoint()->keyAt(320));
    QVERIFY(hasKey(fig.hip->getYRotControl(), 640));
    QVERIFY(filler.getControlPoint()->keyAt(640));
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Sway Fill Frames"));
    kxUndoStack->undo();
    QVERIFY(!hasKey(fig.hip->getYRotControl(), 640));
    QVERIFY(!filler.getControlPoint()->keyAt(640));
    // This key was placed while the stack was switched off, so no undo reaches it.
    QVERIFY(filler.getControlPoint()->keyAt(960));
}

void TestKxSwayLayer::layerDeletedDuringEdit_data()
{
    QTest::addColumn<bool>("drag");
    QTest::addColumn<QString>("caption");
    QTest::newRow("during a drag") << true << QStringLiteral("Swaying");
    QTest::newRow("while filling") << false << QStringLiteral("Sway Fill Frames");
}

void TestKxSwayLayer::layerDeletedDuringEdit()
{
    QFETCH(bool, drag);
    QFETCH(QString, caption);

    // Long enough to go on playing through the drag, so that it can only fall silent because the
    // layer stops it.
    auto *clip = new KxAudioClip(48000);
    kxScene->setAudio(clip);
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    if (drag) {
        pane->setMode(KxSwayPane::RecordMode);
        QVERIFY(layer->startDrag(30.0f, 0.0f));
        QVERIFY(clip->isPlaying());
        clock->advance(100);
        layer->timerUpdate();
    } else {
        // Leaves a track with keys at 480 and 960. Moving the scene to 640, between them, then
        // opens a fill step.
        recordSpan(0, 2, 100);
        kxScene->setTime(640);
        layer->sceneTimeChanged(640);
        QVERIFY(kxUndoStack->isHolding());
    }
    // The open hold is not counted yet. Deleting the layer has to close it, and that adds exactly
    // one step.
    const int steps = kxUndoStack->count();
    delete layer;
    layer = nullptr;

    QVERIFY(!kxUndoStack->isHolding());
    QCOMPARE(kxUndoStack->count(), steps + 1);
    QCOMPARE(kxUndoStack->undoCaption(), caption);
    QVERIFY(!clip->isPlaying());
    // The edit begun on the nodes has to be ended as well, or they would stay in editing state
    // after the layer is gone.
    QVERIFY(!fig.hip->isEditing());
    QVERIFY(!fig.figure->isEditing());
    kxUndoStack->undo();
    // The drag's one tick of 100 ms keyed 480, and the fill keyed 640. The undo must work although
    // the layer no longer exists.
    QVERIFY(!hasKey(fig.hip->getXRotControl(), drag ? 480 : 640));
}

void TestKxSwayLayer::dragNeedsModeAndDots()
{
    auto *clip = new KxAudioClip(48000);
    kxScene->setAudio(clip);
    // Started by the test and not by a drag, so neither the refused drags nor the release at the
    // end may stop it.
    clip->play();
    addDot(0, 0, DotA);

    pane->setMode(KxSwayPane::RecordMode);
    QVERIFY(!layer->startDrag(0.0f, 0.0f));  // one dot only
    addDot(100, 0, DotB);
    pane->setMode(KxSwayPane::EditMode);
    // There are enough dots now, but Edit mode does not start a drag; nothing may be left running
    // or held open afterwards.
    QVERIFY(!layer->startDrag(0.0f, 0.0f));
    QVERIFY(!layer->getPlayTimer()->isActive());
    QVERIFY(!kxUndoStack->isHolding());

    // A release without a started drag ends nothing.
    const int steps = kxUndoStack->count();
    layer->endDrag();
    QCOMPARE(kxUndoStack->count(), steps);
    QVERIFY(clip->isPlaying());
}

void TestKxSwayLayer::playAudio_data()
{
    QTest::addColumn<bool>("playAudio");
    QTest::addColumn<KxTime>("length");
    QTest::addColumn<bool>("playing");

    // Start frame 2 at step 160 and scene time 320: position 640.
    QTest::newRow("inside the clip") << true << 48000 << true;
    // The position 640 is exactly the clip's length, and a start at the end counts as past it.
    QTest::newRow("past the clip's end") << true << 640 << false;
    QTest::newRow("play audio off") << false << 48000 << false;
}

void TestKxSwayLayer::playAudio()
{
    QFETCH(bool, playAudio);
    QFETCH(KxTime, length);
    QFETCH(bool, playing);

    auto *clip = new KxAudioClip(length);
    kxScene->setAudio(clip);
    kxScene->setAudioStartFrame(2);
    // A speed left over from something else. The drag must set it back to 1, or the sound would
    // not keep step with the recording.
    clip->setFactor(0.25);
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    pane->setPlayAudio(playAudio);
    pane->setMode(KxSwayPane::PreviewMode);
    kxScene->setTime(320);

    QVERIFY(layer->startDrag(0.0f, 0.0f));
    QCOMPARE(clip->isPlaying(), playing);
    if (playing) {
        QCOMPARE(clip->getPosition(), 640);
        QCOMPARE(clip->getFactor(), 1.0);
    }
    layer->endDrag();
    // Releasing the drag leaves the clip silent in each row, also where it never started.
    QVERIFY(!clip->isPlaying());
}

void TestKxSwayLayer::recordDragSound_data()
{
    QTest::addColumn<bool>("playAudio");
    QTest::addColumn<int>("dragMs");

    QTest::newRow("play audio on") << true << 2000;
    QTest::newRow("play audio off") << false << 300;
}

// A Record drag with the real clock, event loop, clip and output: the sink
// holds the clip's samples from the drag's start position for as long as
// the drag lasted.
void TestKxSwayLayer::recordDragSound()
{
    QFETCH(bool, playAudio);
    QFETCH(int, dragMs);

    const int rate = 44100;
    std::vector<qint16> samples(size_t(rate) * 6);
    // Steps by a prime through 60000 values, so no value comes back within 60000 samples, about
    // 1.4 s. Sound that starts a few samples early or late therefore cannot match. The range from
    // -30000 to 29999 fits 16 bits.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(int((i * 7919) % 60000) - 30000);
    kxScene->setAudio(new KxAudioClip(KxAudioData::fromSamples(samples, 1, rate)));
    kxScene->setAudioStartFrame(15);
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    layer->setClock(new KxSwayElapsedClock);
    pane->setPlayAudio(playAudio);
    pane->setMode(KxSwayPane::RecordMode);
    // Ten seconds of play range, so the drag is ended by the timer and not by the range.
    kxScene->setPlayRange(KxTimeRange(0, 48000));
    kxScene->setTime(480);
    const QString sink = soundDir.filePath(QStringLiteral("sink.wav"));
    auto sinkData = [&sink] { return KxAudioData::decode(sink, nullptr); };
    const auto before = sinkData();
    // The sink may hold sound from earlier tests, or may not be readable yet. Its length now is
    // the offset at which this drag's sound begins.
    const qint64 framesBefore = before ? before->frames() : 0;

    QElapsedTimer wall;
    qint64 dragNs = 0;
    wall.start();
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    QTimer::singleShot(dragMs, layer, [&]() {
        layer->endDrag();
        // Noted right after the release, so it covers the whole time in which sound could be sent.
        dragNs = wall.nsecsElapsed();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!layer->isDragging(), dragMs + 10000);
    QVERIFY(!kxScene->getAudio()->isPlaying());

    const auto after = sinkData();
    const qint64 sent = (after ? after->frames() : 0) - framesBefore;
    if (!playAudio) {
        // With the option off, not one frame may reach the sink.
        QCOMPARE(sent, qint64(0));
        return;
    }
    QVERIFY(after);
    const double seconds = double(dragNs) / 1e9;
    // No more sound than the drag lasted, and at most a thirtieth of a second less, which is 1470
    // frames at this rate.
    QVERIFY2(sent <= qint64(seconds * rate) + 1 && sent > qint64((seconds - 1.0 / 30.0) * rate),
             qPrintable(QStringLiteral("%1 frames for a drag of %2 s").arg(sent).arg(seconds)));
    // time + step * start frame = 480 + 160 * 15 ticks = 0.6 s into the clip
    const qint64 first = qint64(480 + 160 * 15) * rate / KxTicksPerSecond;
    // The first sample is 2880 * 44100 / 4800 = 26460. A drag of 2 s ends near 114660, well inside
    // the 264600 samples of the clip.
    for (qint64 i = 0; i < sent; ++i) {
        if (after->samples()[framesBefore + i] != samples[size_t(first + i)])
            QFAIL(qPrintable(QStringLiteral("sink frame %1 is not clip frame %2").arg(i).arg(first + i)));
    }
}

void TestKxSwayLayer::fillSkippedFrames()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    recordSpan(0, 2, 100);  // keys at 480 and 960, frames 640 and 800 skipped
    KxControlPoint *control = layer->getControlPoint();
    QCOMPARE(control->keyRange(), KxTimeRange(480, 960));
    QVERIFY(!control->keyAt(640));
    const int steps = kxUndoStack->index();
    // Remembered so that visiting the frame later can be shown to leave its key as it was.
    const float at480 = keyValue(fig.hip->getXRotControl(), 480);

    for (KxTime t : {480, 640, 700, 800, 1120}) {
        kxScene->setTime(t);
        layer->sceneTimeChanged(t);
    }
    // The recorded frame stays, the skipped ones are filled, the time off the
    // frame grid and the one outside the span fill nothing.
    QCOMPARE(keyValue(fig.hip->getXRotControl(), 480), at480);
    QVERIFY(hasKey(fig.hip->getXRotControl(), 640));
    QVERIFY(hasKey(fig.hip->getXRotControl(), 800));
    QVERIFY(hasKey(fig.blink, 800));
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 700));
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 1120));
    QVERIFY(control->keyAt(640) && control->keyAt(800));
    QVERIFY(!control->keyAt(1120));
    // Filled at the track's position: a third of the way between the keys.
    const float expectedX = (control->keyAt(480)->x * 2.0f + control->keyAt(960)->x) / 3.0f;
    // At 480 and 960 the point was at x 20 and 30, so at 640 it should be at about 23.33.
    QVERIFY(qAbs(control->keyAt(640)->x - expectedX) < 1e-4f);

    // The fills are collected in one open step. The single shot of 500 ms closes it once the user
    // has stopped moving, so a long scrub does not leave a step for each frame.
    QVERIFY(kxUndoStack->isHolding());
    QVERIFY(layer->getUndoTimer()->isActive());
    QVERIFY(layer->getUndoTimer()->isSingleShot());
    QCOMPARE(layer->getUndoTimer()->interval(), 500);
    QCOMPARE(kxUndoStack->index(), steps);

    // Called directly instead of waiting for the timer.
    layer->undoTimeout();
    QVERIFY(!kxUndoStack->isHolding());
    QCOMPARE(kxUndoStack->index(), steps + 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Sway Fill Frames"));
    kxUndoStack->undo();
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 640));
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 800));
    QVERIFY(!control->keyAt(640) && !control->keyAt(800));
    // Undoing the fill leaves the keys that the drag recorded.
    QVERIFY(hasKey(fig.hip->getXRotControl(), 480) && control->keyAt(960));

    // With the option off, scrubbing only moves the point.
    pane->setFillFrames(false);
    kxScene->setTime(640);
    layer->sceneTimeChanged(640);
    QVERIFY(!hasKey(fig.hip->getXRotControl(), 640));
    QVERIFY(!kxUndoStack->isHolding());
}

void TestKxSwayLayer::dragWhileFilling()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    recordSpan(0, 2, 100);
    const int steps = kxUndoStack->index();
    kxScene->setTime(640);
    layer->sceneTimeChanged(640);
    QVERIFY(layer->getUndoTimer()->isActive());

    // The pending fill gets its own step before the drag opens its one.
    QVERIFY(layer->startDrag(0.0f, 0.0f));
    QVERIFY(!layer->getUndoTimer()->isActive());
    // Starting the drag closes the fill at once. Otherwise the filled keys would end up in the
    // drag's step and be undone with it.
    QCOMPARE(kxUndoStack->index(), steps + 1);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Sway Fill Frames"));
    clock->advance(100);
    layer->timerUpdate();
    layer->endDrag();
    QCOMPARE(kxUndoStack->index(), steps + 2);
    QCOMPARE(kxUndoStack->undoCaption(), QStringLiteral("Swaying"));
    // The fill and the drag each began an edit on the nodes; both have to be ended, so none is
    // left open.
    QVERIFY(!fig.hip->isEditing());
    QVERIFY(!fig.figure->isEditing());
}

void TestKxSwayLayer::clearAnimation()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    recordSpan(0, 4, 100);
    // One key beyond the range to be cleared. The next two lie inside it but on values that are
    // the same in all dots, so the layer does not drive them.
    fig.hip->getXRotControl()->setValue(7.0f, 4960);
    fig.chest->getXRotControl()->setValue(3.0f, 160);
    fig.brow->setValue(0.5f, 160);
    QVERIFY(fig.blink->hasKeys());
    const int steps = kxUndoStack->count();

    layer->clearAnimation(KxTimeRange(0, 4800));

    // The four recorded keys, from 480 to 1920, are gone and the one at 4960 remains.
    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), 1);
    QVERIFY(hasKey(fig.hip->getXRotControl(), 4960));
    QVERIFY(!fig.hip->getYPosControl()->hasKeys());
    QVERIFY(!fig.blink->hasKeys());
    QVERIFY(hasKey(fig.chest->getXRotControl(), 160));
    QVERIFY(hasKey(fig.brow, 160));
    // The point's track is cleared along with the figure. Left behind, it would let the fill write
    // the cleared frames again.
    QCOMPARE(layer->getControlPoint()->getKeys()->count(), 0);
    QVERIFY(!kxUndoStack->isHolding());
    QVERIFY(kxUndoStack->count() > steps);
}

void TestKxSwayLayer::undoAfterLayerDeleted()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    recordSpan(0, 3, 100);
    const int hipKeys = fig.hip->getXRotControl()->getNumKeys();
    delete layer;
    layer = nullptr;

    // The step still holds control-point items of the deleted layer.
    kxUndoStack->undo();
    QVERIFY(!fig.hip->getXRotControl()->hasKeys());
    // Redo has to bring back the figure's keys as well, although the point's part of the step has
    // nowhere to go.
    kxUndoStack->redo();
    QCOMPARE(fig.hip->getXRotControl()->getNumKeys(), hipKeys);
}

QTEST_MAIN(TestKxSwayLayer)
#include "tst_kxswaylayer.moc"
