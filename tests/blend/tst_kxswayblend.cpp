/*
 * Checks a scattered-value blend that turns a set of dots, one value per dot and a control point
 * into one number. Two routes run side by side: reference() builds a linear system and solves it
 * per call, while fast() has KxSwayBlendWeights reduce the same layout to one weight per dot. A
 * third solver written out here, textbookSolve, serves as the yardstick for exact comparisons. The
 * tests go from single entries and truncation up to whole blends, degenerate layouts, random
 * layouts and reuse of one weights object after the dots have moved.
 */
#include "kxswayblend.h"

#include <QRandomGenerator>
#include <QtTest>

#include <climits>
#include <cmath>

using namespace KxSwayBlend;

using Dots = QVector<KxSwayBlendDot>;
using Values = QVector<double>;
// addColumn and QFETCH carry these vectors through Qt's metatype system, so both types are
// declared to it. The macro specializes a Qt template and therefore has to stand at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(Dots)
Q_DECLARE_METATYPE(Values)

namespace {

// The reference route as the layer drives it: one system, then one
// evaluateBlend per channel.
double reference(const Dots &dots, const Values &values, float cx, float cy)
{
    const KxSwayBlendSystem sys = buildBlendSystem(dots, cx, cy);
    // The system has more rows than there are dots. The extra entries of b are left at zero, which
    // makes them the side conditions on the weights; only the first values.size() entries carry
    // data. w is just room for the solution.
    KxSwayMatrix b(sys.A.rows, 1);
    KxSwayMatrix w(sys.A.rows, 1);
    for (int k = 0; k < values.size(); ++k)
        b(k + 1, 1) = values[k];
    return evaluateBlend(sys.A, b, w, dots, sys.collinear, sys.tau, cx, cy);
}

double fast(const Dots &dots, const Values &values, float cx, float cy)
{
    // The values enter only at the end, since the weights depend on the dots and the control point
    // alone. evaluate takes a bare pointer without a length, so the caller has to supply one value
    // for each dot.
    KxSwayBlendWeights weights;
    weights.compute(dots, cx, cy);
    return weights.evaluate(values.constData());
}

double largestMagnitude(const Values &values, double a, double b)
{
    double m = std::max(std::fabs(a), std::fabs(b));
    for (double v : values)
        m = std::max(m, std::fabs(v));
    // The floor of 1.0 turns the relative tolerance into an absolute one for small numbers. With
    // values up to 20 a factor of 1e-9 allows 2e-8; with values near 0.01 it still allows 1e-9
    // rather than 1e-11.
    return std::max(m, 1.0);
}

// The described elimination written out literally (1-based, the right-hand
// side updated inside the elimination loop), as an independent yardstick.
QVector<double> textbookSolve(KxSwayMatrix A, QVector<double> b)
{
    const int M = A.rows;
    // l is the row order: pivoting swaps entries of l and leaves the rows of A where they are, so
    // each row access goes through l. A and b are taken by value because the elimination
    // overwrites both.
    QVector<int> l(M + 1);
    // QVector starts these at zero, so s[i] grows to the largest absolute entry of row i. The
    // scales are taken once, before elimination, and are not refreshed as the rows change. Slot 0
    // stays unused to match the 1-based matrix.
    QVector<double> s(M + 1), w(M + 1);
    for (int i = 1; i <= M; ++i) {
        l[i] = i;
        for (int j = 1; j <= M; ++j)
            s[i] = std::max(s[i], std::fabs(A(i, j)));
    }
    for (int k = 1; k <= M - 1; ++k) {
        double best = 0.0;
        int j = k;
        for (int p = k; p <= M; ++p) {
            const double ratio = std::fabs(A(l[p], k)) / s[l[p]];
            // The strict comparison keeps the earliest row on a tie, and j stays at k if no ratio
            // is above zero. The choice of pivot decides the rounding, so the exact comparisons
            // further down hold only if the library breaks ties the same way.
            if (ratio > best) {
                best = ratio;
                j = p;
            }
        }
        std::swap(l[k], l[j]);
        for (int p = k + 1; p <= M; ++p) {
            const double z = A(l[p], k) / A(l[k], k);
            for (int c = k + 1; c <= M; ++c)
                A(l[p], c) -= z * A(l[k], c);
            // The multiplier lands in the cell that was just eliminated. Back substitution reads
            // only the diagonal and the columns to its right, so this does not disturb the result.
            A(l[p], k) = z;
            // b is 0-based while l holds 1-based row numbers, hence the -1. It is updated in the
            // same pass as the matrix because z belongs to this row and this step.
            b[l[p] - 1] -= z * b[l[k] - 1];
        }
    }
    w[M] = b[l[M] - 1] / A(l[M], M);
    // Works upwards from the last unknown: w[i] needs the entries w[i + 1] to w[M], which are
    // final by then.
    for (int i = M - 1; i >= 1; --i) {
        double sum = b[l[i] - 1];
        for (int c = i + 1; c <= M; ++c)
            sum -= A(l[i], c) * w[c];
        w[i] = sum / A(l[i], i);
    }
    // Drops the unused slot 0, so the result is 0-based: unknown k of the system is entry k - 1.
    return w.mid(1);
}

Dots rotated(float degrees)
{
    const double r = degrees * M_PI / 180.0;
    // Dot 3 lies 100 units from dot 1, turned by the given angle away from the direction of dot 2.
    return {{0.0f, 0.0f}, {100.0f, 0.0f}, {float(100 * std::cos(r)), float(100 * std::sin(r))}};
}

}

class TestKxSwayBlend : public QObject
{
    Q_OBJECT

private slots:
    void matrix();
    void truncation_data();
    void truncation();
    void dotDistanceFarApart();
    void form_data();
    void form();
    void planarEntries();
    void collinearEntries();
    void solverPivots();
    void evaluateIsThePlainElimination_data();
    void evaluateIsThePlainElimination();
    void passesThroughDots_data();
    void passesThroughDots();
    void constantsStayConstant_data();
    void constantsStayConstant();
    void twoDotsBlendAlongTheirLine();
    void degenerateLayouts_data();
    void degenerateLayouts();
    void fastRouteAgreesOnRandomLayouts();
    void keptEliminationIsExact_data();
    void keptEliminationIsExact();
    void keptEliminationFollowsTheDots_data();
    void keptEliminationFollowsTheDots();
    void mismatchedSystem();
};

void TestKxSwayBlend::matrix()
{
    const KxSwayMatrix def;
    QCOMPARE(def.rows, 1);
    QCOMPARE(def.cols, 1);
    QCOMPARE(def(1, 1), 0.0);

    KxSwayMatrix m(2, 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j)
            QCOMPARE(m(i, j), 0.0);
    m(2, 1) = 7.0;
    m(1, 3) = 5.0;
    // Element (2, 1) of a matrix with 3 columns sits at (2 - 1) * 3 + (1 - 1) = 3, and (1, 3) sits
    // at 2.
    QCOMPARE(m.data()[3], 7.0);   // row-major
    QCOMPARE(m.data()[2], 5.0);

    KxSwayMatrix copy(m);
    copy(2, 1) = 1.0;
    QCOMPARE(m(2, 1), 7.0);       // deep
    // Assigning a matrix to itself must keep its contents; an assignment that released its storage
    // before copying would lose them.
    KxSwayMatrix &self = copy;
    copy = self;
    QCOMPARE(copy(1, 3), 5.0);
    QCOMPARE(copy(2, 1), 1.0);

    // A negative row count gives an empty matrix instead of a failed or huge allocation.
    const KxSwayMatrix bad(-2, 3);
    QCOMPARE(bad.rows, 0);
}

void TestKxSwayBlend::truncation_data()
{
    QTest::addColumn<float>("v");
    QTest::addColumn<int>("expected");
    QTest::newRow("-0.5 toward zero") << -0.5f << 0;
    QTest::newRow("10.7") << 10.7f << 10;
    QTest::newRow("10.2") << 10.2f << 10;
    QTest::newRow("-10.7") << -10.7f << -10;
    // Converting a float outside the int range, or NaN, is undefined in C++, so these three rows
    // pin chosen results: the nearest int limit for huge values and 0 for NaN.
    QTest::newRow("huge") << 1e20f << INT_MAX;
    QTest::newRow("-huge") << -1e20f << INT_MIN;
    QTest::newRow("nan") << float(NAN) << 0;
}

void TestKxSwayBlend::truncation()
{
    QFETCH(float, v);
    QFETCH(int, expected);
    QCOMPARE(truncateDotCoordinate(v), expected);
}

void TestKxSwayBlend::dotDistanceFarApart()
{
    QCOMPARE(dotDistance(0, 0, 3, 4), 5.0);
    // The gap is 2^32 - 1, which does not fit an int. The difference has to be formed in a wider
    // type or it would overflow.
    QVERIFY(std::fabs(dotDistance(INT_MIN, 0, INT_MAX, 0) - 4294967295.0) < 1e-3);
}

void TestKxSwayBlend::form_data()
{
    QTest::addColumn<Dots>("dots");
    QTest::addColumn<bool>("collinear");

    QTest::newRow("two dots") << Dots{{3.0f, 4.0f}, {-50.0f, 7.5f}} << true;
    // The 20 and 30 degree rows bracket the limit: up to some angle between them a third dot still
    // counts as lying on the line through dots 1 and 2.
    QTest::newRow("20 degrees") << rotated(20.0f) << true;
    QTest::newRow("30 degrees") << rotated(30.0f) << false;
    QTest::newRow("far side of dot 1") << Dots{{0.0f, 0.0f}, {100.0f, 0.0f}, {-80.0f, 0.0f}} << true;
    // 16.7 degrees from dot 1, although 31 degrees from dot 2
    QTest::newRow("measured from dot 1") << Dots{{0.0f, 0.0f}, {100.0f, 0.0f}, {200.0f, 60.0f}} << true;
    // Dot 3 is under one degree off the line, but dot 4 stands at 90 degrees to it. One dot off
    // the line is enough to make the layout planar.
    QTest::newRow("fourth dot breaks the line")
        << Dots{{0.0f, 0.0f}, {100.0f, 0.0f}, {-80.0f, 1.0f}, {0.0f, 50.0f}} << false;
}

void TestKxSwayBlend::form()
{
    QFETCH(Dots, dots);
    QFETCH(bool, collinear);
    const KxSwayBlendSystem sys = buildBlendSystem(dots, 1.0f, 2.0f);
    QCOMPARE(sys.collinear, collinear);
    // A collinear layout adds a constant and a position along the line, a planar one adds a
    // constant, x and y. Two dots give 4 rows; three dots at 30 degrees give 6.
    const int M = dots.size() + (collinear ? 2 : 3);
    QCOMPARE(sys.A.rows, M);
    QCOMPARE(sys.A.cols, M);
    if (!collinear)
        QCOMPARE(sys.tau, 0.0);
}

void TestKxSwayBlend::planarEntries()
{
    const Dots dots{{10.7f, -0.5f}, {10.2f, 20.0f}, {-0.5f, 4.0f}, {3.0f, 0.0f}};
    const KxSwayBlendSystem sys = buildBlendSystem(dots, 0.0f, 0.0f);
    QVERIFY(!sys.collinear);
    const KxSwayMatrix &A = sys.A;
    QCOMPARE(A(1, 2), 20.0);          // (10, 0) to (10, 20)
    QCOMPARE(A(2, 1), 20.0);
    QCOMPARE(A(3, 4), 5.0);           // (0, 4) to (3, 0): -0.5 truncates to 0
    QCOMPARE(A(1, 4), 7.0);
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(A(i, i), 0.0);
        QCOMPARE(A(i, 5), 1.0);
        QCOMPARE(A(5, i), 1.0);
        QCOMPARE(A(i, 6), double(dots[i - 1].x));
        QCOMPARE(A(7, i), double(dots[i - 1].y));
    }
    QCOMPARE(A(1, 6), double(10.7f)); // untruncated in the affine columns
    QCOMPARE(A(2, 6), double(10.2f));
    for (int i = 5; i <= 7; ++i)
        for (int j = 5; j <= 7; ++j)
            QCOMPARE(A(i, j), 0.0);

    // The distance terms cannot tell 10.7 from 10.2, the affine ones can.
    const Values values{1.0, 2.0, 3.0, 4.0};
    // Dots 1 and 2 are the pair with x at 10.7 and 10.2. Both must return their own value, 1 and
    // 2, although their x truncates to the same 10.
    for (int k = 0; k < 2; ++k)
        QVERIFY(std::fabs(reference(dots, values, dots[k].x, dots[k].y) - values[k]) < 1e-9);
}

void TestKxSwayBlend::collinearEntries()
{
    // The line runs along (3, 4) / 5 from dot 1. Dot 2 is (3, 4) away and projects to 5, dot 3 is
    // (-6, -8) away and projects to -10, and the control point (16, 18) is (6, 8) away, so tau is
    // 10.
    const Dots dots{{10.0f, 10.0f}, {13.0f, 14.0f}, {4.0f, 2.0f}};
    const KxSwayBlendSystem sys = buildBlendSystem(dots, 16.0f, 18.0f);
    QVERIFY(sys.collinear);
    const KxSwayMatrix &A = sys.A;
    QCOMPARE(A.rows, 5);
    QCOMPARE(A(1, 2), 5.0);
    QCOMPARE(A(1, 5), 0.0);
    // single-precision projections onto the line
    QVERIFY(std::fabs(A(2, 5) - 5.0) < 1e-5);
    QVERIFY(std::fabs(A(5, 3) + 10.0) < 1e-5);
    QVERIFY(std::fabs(sys.tau - 10.0) < 1e-5);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(A(4, i), 1.0);
    QCOMPARE(A(4, 5), 0.0);
    QCOMPARE(A(5, 5), 0.0);
}

void TestKxSwayBlend::solverPivots()
{
    // Row 1 has no usable first pivot; the row scales pick row 3 over row 2.
    KxSwayMatrix A(3, 3);
    const double a[3][3] = {{0, 2, 1}, {100, 1, 0}, {1, 0, 0.001}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A(i + 1, j + 1) = a[i][j];
    const double x[3] = {1.0, -2.0, 3.0};
    // The right-hand side is built from the known solution: b = (-1, 98, 1.003) for x = (1, -2,
    // 3).
    KxSwayMatrix b(3, 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b(i + 1, 1) += a[i][j] * x[j];
    // Copies taken before the solve, so the loop at the end can show that the solver leaves both
    // inputs as they were.
    const KxSwayMatrix A0(A), b0(b);
    KxSwayMatrix w(3, 1);
    solveBlendSystem(A, b, w);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::fabs(w(i + 1, 1) - x[i]) < 1e-12, qPrintable(QString::number(w(i + 1, 1))));
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(b(i, 1), b0(i, 1));
        for (int j = 1; j <= 3; ++j)
            QCOMPARE(A(i, j), A0(i, j));
    }
}

void TestKxSwayBlend::evaluateIsThePlainElimination_data()
{
    QTest::addColumn<Dots>("dots");
    QTest::addColumn<float>("cx");
    QTest::addColumn<float>("cy");
    QTest::newRow("planar") << Dots{{0, 0}, {120.5f, 10}, {40, 90.25f}, {-30.7f, 60}, {80, -45}} << 33.3f << 12.9f;
    QTest::newRow("collinear") << Dots{{0, 0}, {50, 5}, {-40, -3}, {120, 8}} << 70.6f << -20.0f;
    QTest::newRow("two dots") << Dots{{5, 5}, {25, 45}} << -3.5f << 8.0f;
    // A well-conditioned layout takes no fallback at any scale: distances
    // grow with the scale while the constant column stays 1.
    for (double scale : {1e-3, 1.0, 1e4, 1e7}) {
        const auto at = [scale](double v) { return float(v * scale); };
        QTest::addRow("four dots scaled by %g", scale)
            << Dots{{at(0), at(0)}, {at(1000), at(0)}, {at(0), at(1000)}, {at(1300), at(1700)}} << at(400)
            << at(300);
    }
}

void TestKxSwayBlend::evaluateIsThePlainElimination()
{
    QFETCH(Dots, dots);
    QFETCH(float, cx);
    QFETCH(float, cy);
    const KxSwayBlendSystem sys = buildBlendSystem(dots, cx, cy);
    const int N = dots.size();
    const int M = sys.A.rows;
    // Only the first N entries are set. The zeros below them make the side conditions, the first
    // of which says that the distance weights add up to zero.
    KxSwayMatrix b(M, 1);
    for (int k = 1; k <= N; ++k)
        b(k, 1) = std::sin(k * 1.7) * 10.0;
    KxSwayMatrix w(M, 1);
    solveBlendSystem(sys.A, b, w);
    double expected = 0.0;
    // The distance terms use truncated coordinates on both sides, as the matrix does, while the
    // affine terms below use the exact cx and cy. The sum runs in a fixed order because rounding
    // depends on it.
    for (int i = 1; i <= N; ++i)
        expected += w(i, 1) * dotDistance(truncateDotCoordinate(cx), truncateDotCoordinate(cy),
                                          truncateDotCoordinate(dots[i - 1].x), truncateDotCoordinate(dots[i - 1].y));
    if (sys.collinear)
        expected = expected + w(N + 1, 1) + w(N + 2, 1) * sys.tau;
    else
        expected = expected + w(N + 1, 1) + w(N + 2, 1) * double(cx) + w(N + 3, 1) * double(cy);

    // evaluateBlend leaves its solution in the matrix it is handed, and the loop at the end checks
    // that against a separate solve.
    KxSwayMatrix scratch(M, 1);
    const double got = evaluateBlend(sys.A, b, scratch, dots, sys.collinear, sys.tau, cx, cy);
    QVERIFY(std::isfinite(expected));
    QCOMPARE(got, expected);          // bit for bit on a regular layout
    for (int i = 1; i <= M; ++i)
        QCOMPARE(scratch(i, 1), w(i, 1));
}

void TestKxSwayBlend::passesThroughDots_data()
{
    QTest::addColumn<Dots>("dots");
    QTest::newRow("planar") << Dots{{0, 0}, {120.5f, 10}, {40, 90.25f}, {-30.7f, 60}, {80, -45}};
    QTest::newRow("collinear") << Dots{{0, 0}, {50, 5}, {-40, -3}, {120, 8}};
    QTest::newRow("nearly collinear, fractional") << Dots{{0.5f, 0.5f}, {200.25f, 30}, {-99.9f, -10}};
    QTest::newRow("two dots") << Dots{{5, 5}, {25, 45}};
    QTest::newRow("shared whole-number spot") << Dots{{10.7f, 0}, {10.2f, 0}, {0, 50}, {60, 30}};
}

void TestKxSwayBlend::passesThroughDots()
{
    QFETCH(Dots, dots);
    Values values;
    for (int k = 0; k < dots.size(); ++k)
        values << 100.0 * std::cos(k * 2.3) + k;
    for (int k = 0; k < dots.size(); ++k) {
        const double r = reference(dots, values, dots[k].x, dots[k].y);
        const double f = fast(dots, values, dots[k].x, dots[k].y);
        QVERIFY2(std::fabs(r - values[k]) < 1e-9, qPrintable(QString("dot %1: %2").arg(k).arg(r)));
        QVERIFY2(std::fabs(f - values[k]) < 1e-9, qPrintable(QString("dot %1: %2").arg(k).arg(f)));
    }
}

void TestKxSwayBlend::constantsStayConstant_data()
{
    QTest::addColumn<Dots>("dots");
    QTest::addColumn<double>("v");
    QTest::newRow("planar") << Dots{{0, 0}, {120.5f, 10}, {40, 90.25f}, {-30.7f, 60}} << -3.25;
    QTest::newRow("collinear") << Dots{{0, 0}, {50, 5}, {-40, -3}} << 1e4;
    QTest::newRow("coincident") << Dots{{7, 7}, {7, 7}, {30, 1}} << 0.5;
}

void TestKxSwayBlend::constantsStayConstant()
{
    QFETCH(Dots, dots);
    QFETCH(double, v);
    const Values values(dots.size(), v);
    const float points[][2] = {{0, 0}, {500, -300}, {12.5f, 77.7f}, {-1000, 4}};
    for (const auto &p : points) {
        // The bound scales with v, so v must not be zero: the comparison is strict and would fail
        // even for an exact result. For 1e4 it allows 1e-5.
        QVERIFY(std::fabs(reference(dots, values, p[0], p[1]) - v) < 1e-9 * std::fabs(v));
        QVERIFY(std::fabs(fast(dots, values, p[0], p[1]) - v) < 1e-9 * std::fabs(v));
    }
}

void TestKxSwayBlend::twoDotsBlendAlongTheirLine()
{
    // With two dots the distance terms get no weight: the result is the
    // linear blend along their line, whatever the distance off it.
    const Dots dots{{0, 0}, {100, 0}};
    const Values values{2.0, 12.0};
    const float points[][2] = {{50, 0}, {50, 30}, {50, -400}, {-20, 7}, {130, 90}};
    for (const auto &p : points) {
        // The side conditions ask for w1 + w2 = 0 and 0 * w1 + 100 * w2 = 0, so both distance
        // weights vanish. At x = 50 the result is 7, and beyond the dots the line goes on: 0 at
        // -20 and 15 at 130.
        const double expected = 2.0 + 10.0 * p[0] / 100.0;
        QVERIFY(std::fabs(reference(dots, values, p[0], p[1]) - expected) < 1e-9);
        QVERIFY(std::fabs(fast(dots, values, p[0], p[1]) - expected) < 1e-9);
    }
}

void TestKxSwayBlend::degenerateLayouts_data()
{
    QTest::addColumn<Dots>("dots");
    QTest::addColumn<Values>("values");
    // where the control point goes, and what it must give there
    QTest::addColumn<float>("cx");
    QTest::addColumn<float>("cy");
    QTest::addColumn<double>("expected");

    const Values v4{1.0, 3.0, 10.0, 20.0};
    // Dots that cannot be told apart share the mean of their values: (1 + 3) / 2 = 2 here, and (1
    // + 2 + 6) / 3 = 3 in the next row.
    QTest::newRow("two dots on one spot") << Dots{{5, 5}, {5, 5}} << Values{1.0, 3.0} << 40.0f << -8.0f << 2.0;
    QTest::newRow("all dots on one spot") << Dots{{5, 5}, {5, 5}, {5, 5}} << Values{1.0, 2.0, 6.0} << 0.0f << 0.0f << 3.0;
    QTest::newRow("first two coincident, on the pair")
        << Dots{{0, 0}, {0, 0}, {100, 0}, {0, 100}} << v4 << 0.0f << 0.0f << 2.0;
    QTest::newRow("first two coincident, elsewhere")
        << Dots{{0, 0}, {0, 0}, {100, 0}, {0, 100}} << v4 << 0.0f << 100.0f << 20.0;
    QTest::newRow("first two coincident, collinear")
        << Dots{{0, 0}, {0, 0}, {100, 0}, {-60, 0}} << v4 << 100.0f << 0.0f << 10.0;
    // Dots 2 and 4 share a place, so the blend there is (3 + 20) / 2 = 11.5.
    QTest::newRow("duplicate later dot")
        << Dots{{0, 0}, {100, 0}, {0, 100}, {100, 0}} << v4 << 100.0f << 0.0f << 11.5;
    QTest::newRow("dot 3 on dot 1, others on a line")
        << Dots{{0, 0}, {100, 0}, {0, 0}, {-50, 0}} << v4 << -50.0f << 0.0f << 20.0;
    // same whole-number spot and same place along the line
    QTest::newRow("off the line in one spot")
        << Dots{{0, 0}, {100, 0}, {100, 0.5f}} << Values{1.0, 3.0, 5.0} << 100.0f << 0.0f << 4.0;
    // two pairs share whole-number spots with equal offsets: singular
    // although no two dots coincide
    QTest::newRow("pairs sharing spots")
        << Dots{{10.25f, 0}, {10.75f, 0}, {20.25f, 0}, {20.75f, 0}, {0, 30}} << Values{1.0, 3.0, 5.0, 9.0, 2.0}
        << 0.0f << 30.0f << 2.0;
    // The control point is on dot 1, whose value is 3, yet 6 is expected: one NaN coordinate makes
    // the whole layout fall back to the mean of 3, 6 and 9.
    QTest::newRow("nan position") << Dots{{0, 0}, {float(NAN), 0}, {0, 100}} << Values{3.0, 6.0, 9.0}
                                  << 0.0f << 0.0f << 6.0;
}

void TestKxSwayBlend::degenerateLayouts()
{
    QFETCH(Dots, dots);
    QFETCH(Values, values);
    QFETCH(float, cx);
    QFETCH(float, cy);
    QFETCH(double, expected);
    const double r = reference(dots, values, cx, cy);
    const double f = fast(dots, values, cx, cy);
    QVERIFY2(std::fabs(r - expected) < 1e-9 * largestMagnitude(values, r, expected), qPrintable(QString::number(r)));
    QVERIFY2(std::fabs(f - expected) < 1e-9 * largestMagnitude(values, f, expected), qPrintable(QString::number(f)));

    // finite everywhere, and both routes agree
    const float points[][2] = {{0, 0}, {3.3f, -7.1f}, {250, 250}, {-90, 12}};
    for (const auto &p : points) {
        const double rp = reference(dots, values, p[0], p[1]);
        const double fp = fast(dots, values, p[0], p[1]);
        QVERIFY(std::isfinite(rp));
        QVERIFY(std::isfinite(fp));
        QVERIFY(std::fabs(rp - fp) <= 1e-9 * largestMagnitude(values, rp, fp));
    }
}

void TestKxSwayBlend::fastRouteAgreesOnRandomLayouts()
{
    // The fixed seed makes each run draw the same layouts, so a failing round number can be
    // reproduced.
    QRandomGenerator rng(20261218);
    int degenerate = 0;
    for (int round = 0; round < 2000; ++round) {
        const int N = 2 + int(rng.bounded(30));
        Dots dots;
        for (int k = 0; k < N; ++k) {
            // quarter steps make whole-number spots shared now and then
            float x = float(rng.bounded(-400, 400)) * 0.25f;
            float y = float(rng.bounded(-400, 400)) * 0.25f;
            if (round % 4 == 1)
                y = 0.1f * x + (rng.bounded(3) - 1.0f); // near a line
            dots.append({x, y});
        }
        // The line layouts come up by round % 4 and the kinds by round % 5. As 4 and 5 share no
        // factor, each pairing of the two occurs once in 20 rounds.
        const int kind = round % 5;
        if (kind == 2) {
            dots[1] = dots[0];                        // first two coincident
            ++degenerate;
        } else if (kind == 3 && N > 2) {
            // The index is drawn from 0 to N - 2, so the last dot copies an earlier one and never
            // itself.
            dots[N - 1] = dots[int(rng.bounded(N - 1))]; // a later duplicate
            ++degenerate;
        } else if (kind == 4 && N > 3) {
            dots[2] = {dots[0].x + 0.5f, dots[0].y};  // shares dot 1's spot
            dots[3] = {dots[1].x + 0.5f, dots[1].y};
        }
        Values values;
        for (int k = 0; k < N; ++k)
            values << (rng.generateDouble() - 0.5) * std::pow(10.0, rng.bounded(5));
        // Control points reach 150 units out while the random x stays within 100, so extrapolation
        // is covered too.
        const float cx = float(rng.bounded(-500, 500)) * 0.3f;
        const float cy = float(rng.bounded(-500, 500)) * 0.3f;
        const double r = reference(dots, values, cx, cy);
        const double f = fast(dots, values, cx, cy);
        QVERIFY(std::isfinite(r));
        QVERIFY2(std::fabs(r - f) <= 1e-9 * largestMagnitude(values, r, f),
                 qPrintable(QString("round %1: %2 vs %3").arg(round).arg(r, 0, 'g', 17).arg(f, 0, 'g', 17)));
    }
    // Guards the generator: kinds 2 and 3 make up 800 of the 2000 rounds, less those of kind 3
    // with only two dots.
    QVERIFY(degenerate > 500);
}

void TestKxSwayBlend::keptEliminationIsExact_data()
{
    evaluateIsThePlainElimination_data();
}

// A drag solves many control points through one kept elimination: each
// weight is what a fresh elimination of the evaluation row gives, to the bit.
void TestKxSwayBlend::keptEliminationIsExact()
{
    QFETCH(Dots, dots);
    QFETCH(float, cx);
    QFETCH(float, cy);
    const int N = dots.size();
    KxSwayBlendWeights kept;
    for (int step = 0; step < 5; ++step) {
        const float x = cx + step * 17.3f;
        const float y = cy - step * 9.1f;
        kept.compute(dots, x, y);
        const KxSwayBlendSystem sys = buildBlendSystem(dots, x, y);
        // The evaluation row: what each unknown is multiplied by at this control point. The result
        // is this row times the solution for b, so with a symmetric matrix the weight of each dot
        // is an entry of the solution for the row itself.
        QVector<double> row(sys.A.rows, 0.0);
        for (int k = 0; k < N; ++k)
            row[k] = dotDistance(truncateDotCoordinate(x), truncateDotCoordinate(y),
                                 truncateDotCoordinate(dots[k].x), truncateDotCoordinate(dots[k].y));
        row[N] = 1.0;
        if (sys.collinear) {
            row[N + 1] = sys.tau;
        } else {
            row[N + 1] = double(x);
            row[N + 2] = double(y);
        }
        // Taken by value, so sys.A is still intact for the library solver below.
        const QVector<double> expected = textbookSolve(sys.A, row);
        QCOMPARE(kept.count(), N);
        // == rather than QCOMPARE, which is fuzzy for doubles
        for (int k = 0; k < N; ++k)
            QVERIFY2(kept.weight(k) == expected[k], qPrintable(QString::number(kept.weight(k), 'g', 17)));

        // and the library's own plain solver is that elimination too
        KxSwayMatrix b(sys.A.rows, 1), w(sys.A.rows, 1);
        for (int i = 0; i < sys.A.rows; ++i)
            b(i + 1, 1) = row[i];
        solveBlendSystem(sys.A, b, w);
        const QVector<double> plain = textbookSolve(sys.A, row);
        for (int i = 0; i < sys.A.rows; ++i)
            QVERIFY(w(i + 1, 1) == plain[i]);
    }
}

void TestKxSwayBlend::keptEliminationFollowsTheDots_data()
{
    degenerateLayouts_data();
}

// The kept elimination is only for the dots it was made from: any move, to a
// regular or a degenerate layout and back, gives what a fresh one gives.
void TestKxSwayBlend::keptEliminationFollowsTheDots()
{
    QFETCH(Dots, dots);
    QFETCH(float, cx);
    QFETCH(float, cy);
    const Dots regular{{-70, -20}, {140, 30}, {10, 160}, {90, -110}, {-130, 75}};
    KxSwayBlendWeights kept;
    // The third layout has as many dots as the tested one but other positions, so a kept
    // elimination matched by count alone would be caught. Ending on dots again covers the way
    // back.
    const Dots sequence[] = {regular, dots, regular.mid(0, dots.size()), dots};
    for (const Dots &layout : sequence) {
        if (layout.size() < 2)
            continue;
        // The second shift moves only the control point, so it runs on an elimination that is
        // already in place.
        for (const float shift : {0.0f, 25.5f}) {
            kept.compute(layout, cx + shift, cy - shift);
            KxSwayBlendWeights fresh;
            fresh.compute(layout, cx + shift, cy - shift);
            QCOMPARE(kept.count(), fresh.count());
            // The == below also fails on NaN, so the weights have to be real numbers even for the
            // layout with a NaN position.
            for (int k = 0; k < fresh.count(); ++k)
                QVERIFY(kept.weight(k) == fresh.weight(k));
        }
    }
}

void TestKxSwayBlend::mismatchedSystem()
{
    // A system built for other dots gives the mean rather than reading past it.
    const Dots dots{{0, 0}, {10, 0}, {0, 10}};
    // Three collinear dots need 3 + 2 = 5 rows, and A has 4. The expected result is (3 + 6 + 9) /
    // 3 = 6.
    KxSwayMatrix A(4, 4), b(6, 1), w;
    b(1, 1) = 3.0;
    b(2, 1) = 6.0;
    b(3, 1) = 9.0;
    // Has to come before the call that warns. Qt Test also fails the test if the announced message
    // never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not fit"));
    QCOMPARE(evaluateBlend(A, b, w, dots, true, 0.0, 1.0f, 1.0f), 6.0);
}

QTEST_APPLESS_MAIN(TestKxSwayBlend)
#include "tst_kxswayblend.moc"
