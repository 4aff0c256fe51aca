/*
 * Checks which keys a layer writes when it blends its dots at the control point. A test poses the
 * figure, captures that state as a dot, places the point and runs applyBlend() or a drag tick; the
 * keys then found on the figure's channels are the result. They are compared with the dot itself,
 * with the reference route or with a blend rebuilt in the test. The dots have to be added before
 * the point is placed and blended, since a layer with fewer than two dots keys nothing.
 */
#include "kxswaylayertestcase.h"

#include "kxcontrolpoint.h"
#include "kxswayblendweights.h"
#include "kxswaynodedata.h"
#include "kxswayposeproperties.h"

#include "kxmatrix4.h"
#include "kxquat.h"

#include <cmath>
#include <cstring>

// Blending the dots at the control point.
class TestKxSwayLayerBlend : public KxSwayLayerTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUpLayer(); }
    void cleanup() { tearDownLayer(); }

    void controlOnDotReproducesDot_data();
    void controlOnDotReproducesDot();
    void eulerAnglesInNodeRotationOrder();
    void fastRouteMatchesReference();
    void dragKeysMatchPerTickBlend();
    void dotChangesMidDragReachTheBlend();
    void orthonormalizeRotation_data();
    void orthonormalizeRotation();
};

void TestKxSwayLayerBlend::controlOnDotReproducesDot_data()
{
    QTest::addColumn<int>("dot");
    QTest::newRow("dot A") << 0;
    QTest::newRow("dot B") << 1;
    QTest::newRow("dot C") << 2;
}

// With the point exactly on a dot, that dot alone must decide the result, so the keys equal the
// values it was captured with and the other two dots must not show through.
void TestKxSwayLayerBlend::controlOnDotReproducesDot()
{
    QFETCH(int, dot);
    const DotValues values[] = {DotA, DotB, DotC};
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    addDot(0, 100, DotC);
    const KxSwayPose *pose = layer->getPose(dot);
    layer->getControlPoint()->x = pose->getX();
    layer->getControlPoint()->y = pose->getY();

    layer->applyBlend();

    const KxTime t = layer->getTime();
    QCOMPARE(t, 0);
    // Rotation gets the wider tolerance because it goes through a matrix and back to degrees;
    // position and blink are blended as plain numbers.
    QVERIFY(qAbs(keyValue(fig.hip->getXRotControl(), t) - values[dot].hipRotX) < 1e-3f);
    QVERIFY(qAbs(keyValue(fig.hip->getYPosControl(), t) - values[dot].hipPosY) < 1e-5f);
    QVERIFY(qAbs(keyValue(fig.blink, t) - values[dot].blink) < 1e-5f);
    // Values equal in every dot are left for the user to pose.
    QVERIFY(!fig.chest->getXRotControl()->hasKeys());
    QVERIFY(!fig.figure->getXPosControl()->hasKeys());
    QVERIFY(!fig.brow->hasKeys());
    QVERIFY(layer->getControlPoint()->keyAt(t));
}

// The same three angles give different rotations on two nodes whose rotation orders differ. The
// blend works on rotations, so it must turn the result back into angles in the order of the node
// it keys; one order for both nodes would miss 20, 30, 40 on at least one of them.
void TestKxSwayLayerBlend::eulerAnglesInNodeRotationOrder()
{
    QVERIFY(fig.chest->getRotationOrder() != fig.hip->getRotationOrder());
    auto pose = [&](float x, float y, float z) {
        for (KxNode *nd : {static_cast<KxNode *>(fig.hip), static_cast<KxNode *>(fig.chest)}) {
            setStatic(nd->getXRotControl(), x);
            setStatic(nd->getYRotControl(), y);
            setStatic(nd->getZRotControl(), z);
        }
    };
    // The first dot is at zero so that all three angles differ between the dots; a transform equal
    // in the dots would get no key to read.
    pose(0.0f, 0.0f, 0.0f);
    layer->addPose(0, 0);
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

// Both routes blend the same four dots at the same point, one keyed at time 0 and the other at
// 160, so that the second result does not overwrite the first and the two can be read side by
// side.
void TestKxSwayLayerBlend::fastRouteMatchesReference()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    addDot(0, 100, DotC);
    DotValues d = DotB;
    d.hipRotX = -70.0f;
    d.blink = 0.8f;
    addDot(120, 130, d);
    layer->getControlPoint()->x = 37.5f;
    layer->getControlPoint()->y = 61.25f;

    layer->setReferenceBlend(true);
    layer->applyBlend();
    kxScene->setTime(160);
    layer->sceneTimeChanged(160);  // moves `time`; the point has no track there
    // The point is placed again because a change of scene time can move it, and the second blend
    // must start from the same place as the first.
    layer->getControlPoint()->x = 37.5f;
    layer->getControlPoint()->y = 61.25f;
    layer->setReferenceBlend(false);
    layer->applyBlend();

    const QList<KxFloatProperty *> channels = {
        fig.hip->getXPosControl(), fig.hip->getYPosControl(), fig.hip->getXRotControl(),
        fig.hip->getYRotControl(), fig.hip->getZRotControl(), fig.hip->getScaleControl(), fig.blink};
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
void TestKxSwayLayerBlend::dragKeysMatchPerTickBlend()
{
    KxFloatProperty *smile = fig.smile->getValueChannel();
    // Columns: hip X rotation, hip Y rotation, chest Z rotation, smile, figure scale, hip Y scale.
    // The last one less 1 is also the hip's Z position, so 0.9 in the first row gives -0.1.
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
    const QList<KxFloatProperty *> checked = {
        fig.hip->getXRotControl(), fig.hip->getYRotControl(), fig.hip->getZRotControl(), fig.hip->getZPosControl(),
        fig.hip->getYScaleControl(), fig.chest->getXRotControl(), fig.chest->getZRotControl(),
        fig.figure->getScaleControl(), smile};

    // Every tick's expected keys, blended channel by channel from the records.
    auto expectedKeys = [&](float cx, float cy) {
        // Nothing kept from the start of the drag is used here: the weights come from the dots'
        // present places and the values from their records. The arithmetic stays in double and is
        // narrowed to float at the end of a sum; another order of steps could change the last
        // bits.
        QVector<KxSwayBlendDot> dots;
        for (const KxSwayPose *dot : layer->getPoses())
            dots.append({dot->getX(), dot->getY()});
        KxSwayBlendWeights weights;
        weights.compute(dots, cx, cy);
        auto blend = [&](int i, auto read) {
            QVector<double> v;
            for (const KxSwayPose *dot : layer->getPoses())
                v.append(read(dot->getNodeData(i)));
            return weights.evaluate(v.constData());
        };
        QMap<KxFloatProperty *, float> keys;
        for (int i = 0; i < nodes.size(); ++i) {
            KxNode *nd = nodes[i];
            float entries[16];
            // The rotation is blended as matrix entries, not as angles. A weighted sum of rotation
            // matrices is in general no rotation, so it is orthonormalized before the quaternion
            // and the node's angles are taken from it.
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
            rot.getValue(nd->getRotationOrder(), angles);
            keys[nd->getXRotControl()] = float(angles.x() * kxSwayRadToDeg);
            keys[nd->getYRotControl()] = float(angles.y() * kxSwayRadToDeg);
            keys[nd->getZRotControl()] = float(angles.z() * kxSwayRadToDeg);
            keys[nd->getZPosControl()] = float(blend(i, [](const KxSwayNodeData *r) { return double(r->getPos().z()); }));
            keys[nd->getYScaleControl()] =
                float(blend(i, [](const KxSwayNodeData *r) { return double(r->getScale().y()); }));
            keys[nd->getScaleControl()] = float(blend(i, [](const KxSwayNodeData *r) { return r->getGenScale(); }));
        }
        // Index 2 is the figure, which follows the hip and the chest in the node list and holds
        // the property values.
        keys[smile] = float(blend(2, [smile](const KxSwayNodeData *r) { return r->getPropertyValue(smile); }));
        return keys;
    };

    pane->setMode(KxSwayPane::RecordMode);
    kxScene->setTime(0);
    QVERIFY(layer->startDrag(10.0f, 10.0f));
    for (int tick = 0; tick < 12; ++tick) {
        // Ticks of 70 ms and 15 ms are 336 and 72 host ticks, so some jump over a 160 tick frame
        // and others key the same frame again: the first three reach 336, 408 and 480, on the
        // frames 320, 320 and 480.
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
            // The bytes are compared because a float comparison would accept 0.0 for -0.0, and
            // QCOMPARE would also accept a small rounding difference.
            QVERIFY2(std::memcmp(&got, &want, sizeof(float)) == 0,
                     qPrintable(QString("tick %1, %2: %3 instead of %4")
                                    .arg(tick).arg(p->getName()).arg(double(got), 0, 'g', 9)
                                    .arg(double(want), 0, 'g', 9)));
        }
    }
    layer->endDrag();
    QVERIFY(layer->getTime() > 0);
}

// Values are gathered once per drag, but a dot disabled, moved or updated
// during the drag is blended as it is now.
void TestKxSwayLayerBlend::dotChangesMidDragReachTheBlend()
{
    addDot(0, 0, DotA);
    addDot(100, 0, DotB);
    KxSwayPose *c = addDot(0, 100, DotC);
    pane->setMode(KxSwayPane::PreviewMode);
    QVERIFY(layer->startDrag(0.0f, 100.0f));
    // Preview mode keys the frame the drag began on, here 0, so each call reads the newest result
    // from the same key.
    auto tick = [&]() {
        clock->advance(5);
        layer->timerUpdate();
        return keyValue(fig.hip->getYPosControl(), 0);
    };
    QVERIFY(qAbs(tick() - DotC.hipPosY) < 1e-4f);

    c->setDisabled(true);
    const float withoutC = tick();
    QVERIFY(qAbs(withoutC - DotC.hipPosY) > 0.1f);
    c->setDisabled(false);
    QVERIFY(qAbs(tick() - DotC.hipPosY) < 1e-4f);

    c->setPosition(100.0f, 100.0f);  // the control point no longer on it
    QVERIFY(qAbs(tick() - DotC.hipPosY) > 0.1f);
    c->setPosition(0.0f, 100.0f);

    fig.hip->getYPosControl()->setValue(9.0f, 0);  // the figure as the user posed it
    // setPose() captures the figure as it stands into the dot. The point is on that dot again, so
    // the next tick must give the new 9 and not the value gathered when the drag began.
    layer->setPose(c);
    QVERIFY(qAbs(tick() - 9.0f) < 1e-4f);
    layer->endDrag();
}

void TestKxSwayLayerBlend::orthonormalizeRotation_data()
{
    QTest::addColumn<QVector<float>>("rows");  // rows 1-3, columns 1-3
    QTest::addColumn<QVector<float>>("expected");

    const QVector<float> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const QVector<float> rotZ{c, -s, 0, s, c, 0, 0, 0, 1};
    QTest::newRow("identity stays") << identity << identity;
    QTest::newRow("rotation stays") << rotZ << rotZ;
    QTest::newRow("scaled rotation") << QVector<float>{0.5f * c, -0.5f * s, 0, 0.5f * s, 0.5f * c, 0, 0, 0, 0.5f}
                                     << rotZ;
    // This matrix is symmetric, with the skew shared evenly by both axes, so the nearest rotation
    // is the identity. Keeping the direction of row 1 and fitting the others to it would give
    // about 0.9988, 0.0499 there and miss the 1e-3 tolerance.
    QTest::newRow("slightly skewed") << QVector<float>{1, 0.05f, 0, 0.05f, 1, 0, 0, 0, 1} << identity;
}

void TestKxSwayLayerBlend::orthonormalizeRotation()
{
    QFETCH(QVector<float>, rows);
    QFETCH(QVector<float>, expected);

    KxMatrix4 m;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m.setValue(r, col, rows[r * 3 + col]);
    // Marker values outside the 3x3 part. The corner at 3,3 is not written here and is expected to
    // keep the 1 the matrix starts with.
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

QTEST_MAIN(TestKxSwayLayerBlend)
#include "tst_kxswaylayerblend.moc"
