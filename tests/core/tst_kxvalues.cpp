/*
 * Checks the vector, quaternion, matrix, rotation order and time range types against hand-worked
 * values and against one another. The rotation tests mostly go round a loop: angles or a matrix
 * are turned into a quaternion, read back, and compared either as numbers or, where several
 * answers are right, as rotations. Independent axis matrices pin down the direction of turn and
 * the order of multiplication, which a round trip alone would not notice if both ways shared the
 * same mistake. Many tests are table driven, with rows that cover the six axis orders, half turns
 * and the boundaries of ranges.
 */
#include "kxmatrix4.h"
#include "kxquat.h"
#include "kxrotationorder.h"
#include "kxtime.h"
#include "kxvec3.h"

#include <QtTest>

#include <cmath>

// Test table columns pass through Qt's meta-type system; this makes the enum known there for
// addColumn and QFETCH. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(KxRotationOrder::Order)

namespace {
const double kPi = 3.14159265358979323846;
const float kTol = 1e-5f;

float deg(double d) { return float(d * kPi / 180.0); }

// Rotation about one axis as a matrix, built independently of KxQuat.
KxMatrix4 axisMatrix(int axis, double angle)
{
    // The four cells set below leave the rest as the default constructor made it, so this relies
    // on a new matrix being the identity.
    KxMatrix4 m;
    // The other two axes are taken in cyclic order, which keeps the sign of the sine right for all
    // three. For axis 1 this gives a = 2 and b = 0, so -s lands at row 2, column 0 and s at row 0,
    // column 2, as in the usual Y rotation.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    const float c = float(std::cos(angle)), s = float(std::sin(angle));
    m.setValue(a, a, c);
    m.setValue(a, b, -s);
    m.setValue(b, a, s);
    m.setValue(b, b, c);
    return m;
}
}

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills the table
// for the test of the same name, which then runs once for each row, so the two names must be kept
// in step.
class TestKxValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void vectorOperations();
    void eulerRoundTrip_data();
    void eulerRoundTrip();
    void eulerMatchesAxisProduct_data();
    void eulerMatchesAxisProduct();
    void gimbalLockKeepsRotation_data();
    void gimbalLockKeepsRotation();
    void quarterTurnAboutX();
    void degreesNearFollowPastAHalfTurn_data();
    void degreesNearFollowPastAHalfTurn();
    void matrixRoundTrip_data();
    void matrixRoundTrip();
    void equalsTreatsNegatedQuaternionAsSame();
    void fourComponentSetterKeepsFloats();
    void normalizeZeroGivesIdentity();
    void rotationOrderStrings_data();
    void rotationOrderStrings();
    void timeRangeInclude_data();
    void timeRangeInclude();
    void matrixTransformsPoints();
};

void TestKxValues::vectorOperations()
{
    const KxVec3 a(1, 2, 3), b(4, -5, 6);
    // 1*4 + 2*(-5) + 3*6 = 12, exact in floats.
    QCOMPARE(a.dot(b), 12.0f);
    QVERIFY(a.cross(b).equals(KxVec3(27, 6, -13), kTol));
    QVERIFY((a + b).equals(KxVec3(5, -3, 9), kTol));
    QVERIFY((a * 2.0f).equals(KxVec3(2, 4, 6), kTol));
    KxVec3 n(3, 0, 4);
    // normalize() returns the length from before the scaling: 3, 0, 4 gives 5, and the vector
    // becomes 0.6, 0, 0.8. A zero vector must return 0 and stay zero instead of being divided by
    // its length.
    QCOMPARE(n.normalize(), 5.0f);
    QVERIFY(n.equals(KxVec3(0.6f, 0, 0.8f), kTol));
    KxVec3 zero;
    QCOMPARE(zero.normalize(), 0.0f);
    QVERIFY(zero.equals(KxVec3(0, 0, 0), 0.0f));
    QVERIFY(!a.equals(KxVec3(1, 2, 3.1f), 0.05f));
}

void TestKxValues::eulerRoundTrip_data()
{
    QTest::addColumn<KxRotationOrder::Order>("order");
    QTest::addColumn<KxVec3>("angles");
    // The names are row labels, matched to the enum by number, so they must follow the order of
    // its values 0 to 5.
    const char *names[] = {"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"};
    for (int o = 0; o < 6; ++o) {
        const auto order = KxRotationOrder::Order(o);
        QTest::addRow("%s 90 about X", names[o]) << order << KxVec3(deg(90), 0, 0);
        QTest::addRow("%s mixed", names[o]) << order << KxVec3(deg(30), deg(-45), deg(60));
        const KxRotationOrder ro(order);
        KxVec3 outer;
        // The angles are placed by their position in the order, not by axis. The outer two may lie
        // anywhere within a half turn either way, while the middle one stays inside 90 degrees,
        // where the decomposition is unique. For YZX the -150 goes to Y, the 20 to Z and the 170
        // to X.
        outer[ro.axis(0)] = deg(-150);
        outer[ro.axis(1)] = deg(20);
        outer[ro.axis(2)] = deg(170);
        QTest::addRow("%s large outer", names[o]) << order << outer;
        QTest::addRow("%s zero", names[o]) << order << KxVec3(0, 0, 0);
    }
}

// Middle-axis angles within (-90, 90) come back unchanged.
void TestKxValues::eulerRoundTrip()
{
    QFETCH(KxRotationOrder::Order, order);
    QFETCH(KxVec3, angles);
    KxQuat q;
    q.setValue(order, angles);
    // Starts from values no row uses, so a getValue() that writes nothing cannot pass, not even in
    // the zero rows.
    KxVec3 back(7, 7, 7);
    q.getValue(order, back);
    QVERIFY2(back.equals(angles, 1e-5f),
             qPrintable(QStringLiteral("got %1 %2 %3").arg(back.x()).arg(back.y()).arg(back.z())));
}

void TestKxValues::eulerMatchesAxisProduct_data()
{
    QTest::addColumn<KxRotationOrder::Order>("order");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("third");
    QTest::newRow("XYZ") << KxRotationOrder::XYZ << 0 << 1 << 2;
    QTest::newRow("XZY") << KxRotationOrder::XZY << 0 << 2 << 1;
    QTest::newRow("YXZ") << KxRotationOrder::YXZ << 1 << 0 << 2;
    QTest::newRow("YZX") << KxRotationOrder::YZX << 1 << 2 << 0;
    QTest::newRow("ZXY") << KxRotationOrder::ZXY << 2 << 0 << 1;
    QTest::newRow("ZYX") << KxRotationOrder::ZYX << 2 << 1 << 0;
}

// XYZ applies X first: the matrix is Rz * Ry * Rx for column vectors.
void TestKxValues::eulerMatchesAxisProduct()
{
    QFETCH(KxRotationOrder::Order, order);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, third);
    // Indexed by axis, like the components of the angle vector, and not by the order of
    // application. For ZXY the expected product is therefore Ry(-0.7) * Rx(0.3) * Rz(1.1).
    const double angles[3] = {0.3, -0.7, 1.1};
    KxQuat q;
    q.setValue(order, KxVec3(float(angles[0]), float(angles[1]), float(angles[2])));
    KxMatrix4 m;
    q.getValue(m);
    const KxMatrix4 expected = axisMatrix(third, angles[third]) * axisMatrix(second, angles[second])
                               * axisMatrix(first, angles[first]);
    QVERIFY(m.equals(expected, 1e-5f));
    QCOMPARE(KxRotationOrder(order).axis(0), first);
    QCOMPARE(KxRotationOrder(order).axis(2), third);
}

void TestKxValues::gimbalLockKeepsRotation_data()
{
    QTest::addColumn<KxRotationOrder::Order>("order");
    QTest::addColumn<float>("middle");
    const char *names[] = {"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"};
    for (int o = 0; o < 6; ++o) {
        QTest::addRow("%s +90", names[o]) << KxRotationOrder::Order(o) << deg(90);
        QTest::addRow("%s -90", names[o]) << KxRotationOrder::Order(o) << deg(-90);
    }
}

// At 90 degrees on the middle axis the angles are not unique, but they must
// still describe the same rotation.
void TestKxValues::gimbalLockKeepsRotation()
{
    QFETCH(KxRotationOrder::Order, order);
    QFETCH(float, middle);
    const KxRotationOrder ro(order);
    KxVec3 angles;
    angles[ro.axis(0)] = 0.4f;
    angles[ro.axis(1)] = middle;
    angles[ro.axis(2)] = -0.25f;
    // The angles themselves are not compared, as at the pole just a combination of the two outer
    // ones is determined. They are turned back into a quaternion, and that has to match the first
    // one.
    KxQuat q, back;
    q.setValue(ro, angles);
    KxVec3 out;
    q.getValue(ro, out);
    back.setValue(ro, out);
    QVERIFY(back.equals(q, 1e-4f));
}

void TestKxValues::quarterTurnAboutX()
{
    KxQuat q;
    q.setValue(KxRotationOrder::XYZ, KxVec3(deg(90), 0, 0));
    // A quaternion holds the sine and cosine of half the angle, with w last: for 90 degrees both
    // are sin 45 = sqrt(0.5).
    QVERIFY(q.equals(KxQuat(std::sqrt(0.5), 0, 0, std::sqrt(0.5)), 1e-6f));
    // Y turns into Z, Z into -Y.
    QVERIFY(q.rotate(KxVec3(0, 1, 0)).equals(KxVec3(0, 0, 1), 1e-6f));
    KxMatrix4 m;
    q.getValue(m);
    QVERIFY(m.transformVector(KxVec3(0, 0, 1)).equals(KxVec3(0, -1, 0), 1e-6f));
}

void TestKxValues::matrixRoundTrip_data()
{
    QTest::addColumn<KxQuat>("q");
    QTest::newRow("identity") << KxQuat(0, 0, 0, 1);
    QTest::newRow("x 90") << KxQuat(std::sqrt(0.5), 0, 0, std::sqrt(0.5));
    // Half turns have w = 0, so a conversion from the matrix that divides by w would fail here.
    // One row per axis makes a different component the largest.
    QTest::newRow("y 180") << KxQuat(0, 1, 0, 0);
    QTest::newRow("z 180") << KxQuat(0, 0, 1, 0);
    QTest::newRow("x 180") << KxQuat(1, 0, 0, 0);
    QTest::newRow("general") << KxQuat(0.2, -0.4, 0.5, 0.74161984870956629);
    // The squares add up to about 0.9999, not 1, which is why the test normalizes before it builds
    // the matrix.
    QTest::newRow("near 180") << KxQuat(0.01, 0.7, -0.714, 0.001);
}

void TestKxValues::matrixRoundTrip()
{
    QFETCH(KxQuat, q);
    KxQuat unit = q;
    unit.normalize();
    KxMatrix4 m;
    unit.getValue(m);
    QCOMPARE(m.value(15), 1.0f);
    // Cells are numbered row by row, so 3 is the end of the first row, the X translation, and 15
    // is the bottom right corner. A pure rotation leaves them at 0 and 1.
    QCOMPARE(m.value(3), 0.0f);
    KxQuat back;
    back.setValue(m);
    back.normalize();
    QVERIFY(back.equals(unit, 1e-5f));
}

void TestKxValues::equalsTreatsNegatedQuaternionAsSame()
{
    const KxQuat q(0.1, 0.2, 0.3, 0.927361849549570);
    QVERIFY(q.equals(KxQuat(-0.1, -0.2, -0.3, -0.927361849549570), 1e-6f));
    // Negating all four components gives the same rotation; negating x alone gives a different one
    // and must not pass.
    QVERIFY(!q.equals(KxQuat(-0.1, 0.2, 0.3, 0.927361849549570), 1e-3f));
    KxQuat f;
    // With false as the last argument the setter normalizes: 0, 0, 2, 0 becomes 0, 0, 1, 0. The
    // next test passes true and gets the 2 back.
    f.setValue(0.0f, 0.0f, 2.0f, 0.0f, false);
    QVERIFY(f.equals(KxQuat(0, 0, 1, 0), 1e-6f));
}

void TestKxValues::fourComponentSetterKeepsFloats()
{
    // Stored rotations come back through this setter: each component is the
    // float it was given, even when the four do not make a unit rotation.
    KxQuat q;
    q.setValue(0.1f, 0.2f, 0.3f, 0.9f, true);
    // The float is widened for the comparison because 0.1f and the double 0.1 differ.
    QCOMPARE(q.x(), double(0.1f));
    QCOMPARE(q.y(), double(0.2f));
    QCOMPARE(q.z(), double(0.3f));
    QCOMPARE(q.w(), double(0.9f));
    q.setValue(0.0f, 0.0f, 2.0f, 0.0f, true);
    QVERIFY(q == KxQuat(0, 0, 2, 0));
}

void TestKxValues::normalizeZeroGivesIdentity()
{
    KxQuat q(0, 0, 0, 0);
    q.normalize();
    QVERIFY(q == KxQuat(0, 0, 0, 1));
}

void TestKxValues::rotationOrderStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("order");
    QTest::newRow("XYZ") << "XYZ" << true << int(KxRotationOrder::XYZ);
    QTest::newRow("lower zyx") << "zyx" << true << int(KxRotationOrder::ZYX);
    QTest::newRow("YZX") << "YZX" << true << int(KxRotationOrder::YZX);
    QTest::newRow("repeated axis") << "XXY" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("too long") << "XYZX" << false << 0;
}

void TestKxValues::rotationOrderStrings()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, order);
    // Starts from an order that no valid row expects, so a successful parse must overwrite it, and
    // a failed one must leave it as it was.
    KxRotationOrder ro(KxRotationOrder::ZXY);
    QCOMPARE(KxRotationOrder::fromString(text, &ro), valid);
    if (valid) {
        QCOMPARE(int(ro.order()), order);
        QCOMPARE(ro.toString(), text.toUpper());
    } else {
        QCOMPARE(ro.order(), KxRotationOrder::ZXY);
    }
}

void TestKxValues::timeRangeInclude_data()
{
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("inside") << 200 << 100 << 500;
    QTest::newRow("after") << 640 << 100 << 640;
    QTest::newRow("before") << -160 << -160 << 500;
    // Both ends belong to the range: 500 leaves it unchanged and must still be contained.
    QTest::newRow("on end") << 500 << 100 << 500;
}

void TestKxValues::timeRangeInclude()
{
    QFETCH(int, t);
    KxTimeRange r(100, 500);
    r.include(t);
    QTEST(int(r.start), "start");
    QTEST(int(r.end), "end");
    QVERIFY(r.contains(t));
}

void TestKxValues::matrixTransformsPoints()
{
    KxMatrix4 m;
    KxQuat q;
    q.setValue(KxRotationOrder::XYZ, KxVec3(0, 0, deg(90)));
    q.getValue(m);
    // Set after getValue(), so nothing that call writes can replace it. The point 1, 0, 0 turns to
    // 0, 1, 0 and is then moved to 1, 3, 3.
    m.setTranslation(KxVec3(1, 2, 3));
    QVERIFY(m.transformPoint(KxVec3(1, 0, 0)).equals(KxVec3(1, 3, 3), 1e-6f));
    KxMatrix4 t;
    t.setTranslation(KxVec3(0, 10, 0));
    // Applying m first, then t.
    QVERIFY((t * m).transformPoint(KxVec3(1, 0, 0)).equals(KxVec3(1, 13, 3), 1e-5f));
    const float raw[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    KxMatrix4 r(raw);
    // Row 1, column 2 is cell 1*4 + 2 = 6, which holds 7: the raw array is read row by row.
    QCOMPARE(r.value(1, 2), 7.0f);
    QCOMPARE(r.value(6), 7.0f);
}

void TestKxValues::degreesNearFollowPastAHalfTurn_data()
{
    QTest::addColumn<KxVec3>("near");
    QTest::addColumn<KxVec3>("angles");  // degrees; what must come back
    QTest::newRow("past +180 about Y") << KxVec3(0, 179, 0) << KxVec3(0, 181, 0);
    QTest::newRow("past -180 about X") << KxVec3(-179, 0, 0) << KxVec3(-182, 0, 0);
    // The quaternion cannot tell 720 from 0, so the whole turns have to be recovered from the near
    // value 715.
    QTest::newRow("two turns on") << KxVec3(10, 20, 715) << KxVec3(10, 20, 720);
    // 180, 91, 180 is the same rotation as 0, 89, 0: the outer angles shift by 180 and the middle
    // one becomes 180 - 91. The second triple is the one close to near.
    QTest::newRow("middle axis past 90") << KxVec3(0, 89, 0) << KxVec3(180, 91, 180);
}

// The angles chosen make the same turn and stay near the given ones: a
// drag or a clip through a half turn goes on instead of jumping.
void TestKxValues::degreesNearFollowPastAHalfTurn()
{
    QFETCH(KxVec3, near);
    QFETCH(KxVec3, angles);
    const KxRotationOrder order(KxRotationOrder::XYZ);
    KxQuat q;
    q.setValue(order, angles * float(M_PI / 180.0));
    const KxVec3 got = q.getDegreesNear(order, near);
    KxQuat back;
    back.setValue(order, got * float(M_PI / 180.0));
    QVERIFY(back.equals(q, 1e-4f));
    // Ten degrees leaves room for the few degrees between the rows' angles, yet catches a result
    // that is off by a whole turn or took the other triple, 180 out on the outer axes.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(got[i] - near[i]) < 10.0f, qPrintable(QStringLiteral("axis %1: %2 near %3").arg(i).arg(got[i]).arg(near[i])));
}

// A core application is enough, so the test runs without a display. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestKxValues)
#include "tst_kxvalues.moc"
