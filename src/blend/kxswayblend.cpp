#include "kxswayblend.h"
#include "kxswayblendsolver_p.h"

#include "kxvec3.h"

#include <QVarLengthArray>
#include <QtDebug>

#include <algorithm>
#include <climits>
#include <cmath>

// How degenerate layouts are blended
// ----------------------------------
// Dots that give identical rows of the system (same truncated position for
// the distance terms and the same polynomial entries, e.g. two dots on one
// float position) cannot be told apart: they act as one dot carrying the
// mean of their values. The collinear line runs from dot 1 to the first dot
// whose direction from dot 1 is defined, and dots on dot 1 count as on that
// line. If the system is still numerically singular (a pivot below
// kSingularRatio of its row's scale, judged at the layout's own scale, e.g.
// several dots sharing whole-number positions), the dots of each whole-number position are merged into one dot
// at their mean position with their mean value and the system is rebuilt.
// If even that fails, or all dots sit on one spot, or a coordinate is not
// finite, the result is the mean of the values. A regular layout takes none
// of these paths and gets the plain elimination's result to the last bit.

using namespace KxSwayBlend;

namespace {

// Below this, rounding swamps the solution (condition beyond about 1e7):
// such systems are treated as singular.
const double kSingularRatio = 1e-7;

bool unitDirection(const KxSwayBlendSolver::Point &from, const KxSwayBlendSolver::Point &to, KxVec3 *u)
{
    KxVec3 d(to.x - from.x, to.y - from.y, 0.0f);
    // A length that underflows to 0 leaves the vector unscaled: no direction.
    if (!(d.normalize() > 0.0f) || !std::isfinite(d.x()) || !std::isfinite(d.y()))
        return false;
    *u = d;
    return true;
}

// Factoring of a (M x M, modified in place): the pivot order goes into l,
// the multipliers into the eliminated entries. With `weights` (one per
// column) it gives up on a negligible pivot instead of dividing by it;
// otherwise the arithmetic is identical, and the pivots are chosen as
// without them. Nothing here depends on a right-hand side, so a factored
// system serves any number of them with the same results to the bit.
//
// Whether a pivot is negligible is judged on the system scaled so that all
// its entries have the same unit: distances and coordinates are lengths, the
// constant column is not. Weighting the constant column by a length of the
// layout makes the judgement the same at every scale of the layout.
bool factor(KxSwayMatrix &a, int *l, int M, const double *weights)
{
    if (M <= 0)
        return true;
    const bool check = weights != nullptr;
    const int lda = a.cols;
    double *A = a.data();
    QVarLengthArray<double, 128> s(M);
    QVarLengthArray<double, 128> ws(M);
    for (int i = 0; i < M; ++i) {
        l[i] = i;
        double m = 0.0;
        double wm = 0.0;
        const double *row = A + size_t(i) * lda;
        for (int j = 0; j < M; ++j) {
            m = std::max(m, std::fabs(row[j]));
            if (check)
                wm = std::max(wm, std::fabs(row[j]) * weights[j]);
        }
        s[i] = m;
        ws[i] = wm;
    }
    auto negligible = [&](int p, int k) {
        const double scale = ws[l[p]];
        return !(scale > 0.0) || !(std::fabs(A[size_t(l[p]) * lda + k]) * weights[k] / scale > kSingularRatio);
    };
    for (int k = 0; k < M - 1; ++k) {
        double best = 0.0;
        int candidate = k;
        for (int p = k; p < M; ++p) {
            const double scale = s[l[p]];
            const double value = std::fabs(A[size_t(l[p]) * lda + k]);
            const double ratio = (check && !(scale > 0.0)) ? 0.0 : value / scale;
            if (ratio > best) {
                best = ratio;
                candidate = p;
            }
        }
        if (check && negligible(candidate, k))
            return false;
        if (candidate != k)
            std::swap(l[k], l[candidate]);
        const double *pivotRow = A + size_t(l[k]) * lda;
        const double pivot = pivotRow[k];
        for (int p = k + 1; p < M; ++p) {
            double *row = A + size_t(l[p]) * lda;
            const double z = row[k] / pivot;
            for (int j = k + 1; j < M; ++j)
                row[j] -= z * pivotRow[j];
            row[k] = z;
        }
    }
    return !(check && negligible(M - 1, M - 1));
}

// Forward and back substitution of b (M, modified) through a factored
// system; x receives the solution. The updates of b run in the order the
// elimination would have made them.
void substitute(const KxSwayMatrix &a, const int *l, int M, double *b, double *x)
{
    if (M <= 0)
        return;
    const int lda = a.cols;
    const double *A = a.data();
    for (int k = 0; k < M - 1; ++k) {
        const double pivotB = b[l[k]];
        for (int p = k + 1; p < M; ++p)
            b[l[p]] -= A[size_t(l[p]) * lda + k] * pivotB;
    }
    x[M - 1] = b[l[M - 1]] / A[size_t(l[M - 1]) * lda + M - 1];
    for (int i = M - 2; i >= 0; --i) {
        const double *row = A + size_t(l[i]) * lda;
        double sum = b[l[i]];
        for (int j = i + 1; j < M; ++j)
            sum -= row[j] * x[j];
        x[i] = sum / row[i];
    }
}

// Elimination on a (M x M, modified) and b (M, modified); x receives the
// solution. False when `weights` is given and a pivot is negligible.
bool eliminate(KxSwayMatrix &a, double *b, double *x, int M, const double *weights)
{
    QVarLengthArray<int, 128> l(std::max(M, 1));
    if (!factor(a, l.data(), M, weights))
        return false;
    substitute(a, l.data(), M, b, x);
    return true;
}

double meanOf(const double *values, int n)
{
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += values[k];
    return sum / n;
}

using KxSwayBlendSolver::Point;

// The dots a system is solved for: dot k of the caller is effective dot
// group[k], which stands for sizes[group[k]] dots.
struct Grouping
{
    QVector<Point> reps;
    QVector<int> repIndex;  // the caller's first dot of each effective dot
    QVector<int> group;
    QVector<int> sizes;

    int count() const { return reps.size(); }
    void add(int k, const Point &p)
    {
        group[k] = reps.size();
        reps.append(p);
        repIndex.append(k);
        sizes.append(1);
    }
    void join(int k, int g)
    {
        group[k] = g;
        ++sizes[g];
    }
};

// Dots whose rows of A are identical (same whole-number position, same
// polynomial entries) cannot be told apart: they become one.
Grouping groupIdenticalRows(const KxSwayMatrix &A, const QVector<Point> &points)
{
    const int N = points.size();
    const int M = A.rows;
    Grouping g;
    g.group.fill(-1, N);
    for (int i = 0; i < N; ++i) {
        if (g.group[i] >= 0)
            continue;
        g.add(i, points[i]);
        for (int j = i + 1; j < N; ++j) {
            if (g.group[j] >= 0 || points[j].kx != points[i].kx || points[j].ky != points[i].ky)
                continue;
            bool same = true;
            for (int c = N + 1; c <= M && same; ++c)
                same = A(i + 1, c) == A(j + 1, c);
            if (same)
                g.join(j, g.group[i]);
        }
    }
    return g;
}

// The rows and columns of A that the effective dots and the polynomial term
// keep.
KxSwayMatrix reducedSystem(const KxSwayMatrix &A, const Grouping &g, int polyCount)
{
    const int N = g.group.size();
    QVector<int> index(g.repIndex);
    for (int c = 0; c < polyCount; ++c)
        index.append(N + c);
    KxSwayMatrix reduced(index.size(), index.size());
    for (int r = 0; r < index.size(); ++r)
        for (int c = 0; c < index.size(); ++c)
            reduced(r + 1, c + 1) = A(index[r] + 1, index[c] + 1);
    return reduced;
}

// One dot per whole-number position, at the mean float position of its dots.
Grouping mergeWholeNumberSpots(const QVector<Point> &points)
{
    const int N = points.size();
    Grouping g;
    g.group.fill(-1, N);
    for (int i = 0; i < N; ++i) {
        if (g.group[i] >= 0)
            continue;
        const int id = g.count();
        g.add(i, points[i]);
        double sumX = points[i].x;
        double sumY = points[i].y;
        for (int j = i + 1; j < N; ++j) {
            if (g.group[j] < 0 && points[j].kx == points[i].kx && points[j].ky == points[i].ky) {
                g.join(j, id);
                sumX += points[j].x;
                sumY += points[j].y;
            }
        }
        g.reps[id].x = float(sumX / g.sizes[id]);
        g.reps[id].y = float(sumY / g.sizes[id]);
    }
    return g;
}

// Column weights for the singularity test of a system whose constant column
// is `constantColumn`.
QVarLengthArray<double, 128> singularityWeights(const KxSwayMatrix &a, int constantColumn)
{
    const int M = a.rows;
    // A length of the layout: the largest distance or coordinate entry.
    double length = 0.0;
    for (int i = 0; i < M; ++i) {
        for (int j = 0; j < M; ++j) {
            if (i != constantColumn && j != constantColumn)
                length = std::max(length, std::fabs(a(i + 1, j + 1)));
        }
    }
    QVarLengthArray<double, 128> columnWeights(M);
    std::fill(columnWeights.begin(), columnWeights.end(), 1.0);
    columnWeights[constantColumn] = length > 0.0 && std::isfinite(length) ? length : 1.0;
    return columnWeights;
}

// Elimination on a copy of `a` with the singularity test; false when the
// system is singular at the layout's scale.
bool solveChecked(const KxSwayMatrix &a, double *rhs, double *x, int constantColumn)
{
    const QVarLengthArray<double, 128> columnWeights = singularityWeights(a, constantColumn);
    KxSwayMatrix work(a);
    return eliminate(work, rhs, x, a.rows, columnWeights.data());
}

// The interpolant with solution x of the effective dots, at the control
// point.
double valueAt(const double *x, const QVector<Point> &reps, bool collinear, double tau, float cx, float cy)
{
    const int G = reps.size();
    const int tcx = truncateDotCoordinate(cx);
    const int tcy = truncateDotCoordinate(cy);
    double sum = 0.0;
    for (int g = 0; g < G; ++g)
        sum += x[g] * dotDistance(tcx, tcy, reps[g].kx, reps[g].ky);
    if (collinear)
        return sum + x[G] + x[G + 1] * tau;
    return sum + x[G] + x[G + 1] * double(cx) + x[G + 2] * double(cy);
}

// A layout as the solver is asked about it.
struct Layout
{
    const KxSwayMatrix &A;
    const QVector<Point> &points;
    bool collinear;
    double tau;
    float cx;
    float cy;

    int polyCount() const { return collinear ? 2 : 3; }
    bool usable() const
    {
        const int M = points.size() + polyCount();
        bool finite = std::isfinite(cx) && std::isfinite(cy);
        for (const Point &p : points)
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        return points.size() >= 2 && finite && A.rows == M && A.cols == M;
    }
};

// Tries the layout's own system with identical dots joined, then the system
// of its whole-number spots. `solve(system, grouping, collinear, tau,
// ownSystem)` returns false for a singular system.
template <typename Solve>
bool solveFirstRegular(const Layout &layout, Solve solve)
{
    const Grouping rows = groupIdenticalRows(layout.A, layout.points);
    if (rows.count() >= 2) {
        const bool joined = rows.count() < layout.points.size();
        const KxSwayMatrix reduced = joined ? reducedSystem(layout.A, rows, layout.polyCount()) : KxSwayMatrix();
        if (solve(joined ? reduced : layout.A, rows, layout.collinear, layout.tau, true))
            return true;
    }
    const Grouping spots = mergeWholeNumberSpots(layout.points);
    if (spots.count() < 2)
        return false;
    const KxSwayBlendSystem sys = KxSwayBlendSolver::buildSystem(spots.reps, layout.cx, layout.cy);
    return solve(sys.A, spots, sys.collinear, sys.tau, false);
}

} // namespace

double KxSwayBlend::dotDistance(int x1, int y1, int x2, int y2)
{
    // Differences in double: far-apart ints would overflow.
    const double dx = double(x2) - double(x1);
    const double dy = double(y2) - double(y1);
    return std::sqrt(dx * dx + dy * dy);
}

int KxSwayBlend::truncateDotCoordinate(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return int(v);
}

namespace KxSwayBlendSolver {

QVector<Point> pointsOf(const QVector<KxSwayBlendDot> &dots)
{
    QVector<Point> points;
    points.reserve(dots.size());
    for (const KxSwayBlendDot &d : dots)
        points.append({truncateDotCoordinate(d.x), truncateDotCoordinate(d.y), d.x, d.y});
    return points;
}

KxSwayBlendSystem buildSystem(const QVector<Point> &points, float cx, float cy)
{
    KxSwayBlendSystem sys;
    const int N = points.size();
    if (N == 0) {
        sys.A = KxSwayMatrix(2, 2);
        return sys;
    }

    KxVec3 u;
    const int direction = lineDirection(points, &u);
    bool collinear = true;
    if (N > 2 && direction > 0) {
        const double threshold = double(0.1f);
        for (int i = 1; i < N; ++i) {
            KxVec3 v;
            if (i == direction || !unitDirection(points[0], points[i], &v))
                continue;
            const float c = v.dot(u);
            if (1.0 - std::fabs(double(c)) > threshold) {
                collinear = false;
                break;
            }
        }
    }

    const int M = N + (collinear ? 2 : 3);
    KxSwayMatrix A(M, M);
    for (int i = 0; i < N; ++i) {
        for (int j = i + 1; j < N; ++j) {
            const double phi = dotDistance(points[i].kx, points[i].ky, points[j].kx, points[j].ky);
            A(i + 1, j + 1) = phi;
            A(j + 1, i + 1) = phi;
        }
        A(i + 1, N + 1) = A(N + 1, i + 1) = 1.0;
    }
    if (collinear) {
        for (int i = 1; i < N; ++i) {
            const KxVec3 d(points[i].x - points[0].x, points[i].y - points[0].y, 0.0f);
            const double t = double(d.dot(u));
            A(i + 1, N + 2) = A(N + 2, i + 1) = t;
        }
        sys.tau = double(KxVec3(cx - points[0].x, cy - points[0].y, 0.0f).dot(u));
    } else {
        for (int i = 0; i < N; ++i) {
            A(i + 1, N + 2) = A(N + 2, i + 1) = double(points[i].x);
            A(i + 1, N + 3) = A(N + 3, i + 1) = double(points[i].y);
        }
        sys.tau = 0.0;
    }
    sys.A = A;
    sys.collinear = collinear;
    return sys;
}

int lineDirection(const QVector<Point> &points, KxVec3 *u)
{
    // Towards the first dot that lies elsewhere than dot 1.
    for (int i = 1; i < points.size(); ++i) {
        if (unitDirection(points[0], points[i], u))
            return i;
    }
    return -1;
}

double tauOf(const QVector<Point> &points, float cx, float cy)
{
    if (points.isEmpty())
        return 0.0;
    KxVec3 u;
    lineDirection(points, &u);
    return double(KxVec3(cx - points[0].x, cy - points[0].y, 0.0f).dot(u));
}

double solveValue(const KxSwayMatrix &A, const QVector<Point> &points, bool collinear, double tau, float cx,
                  float cy, const double *values, KxSwayMatrix *solution)
{
    const Layout layout{A, points, collinear, tau, cx, cy};
    const int N = points.size();
    const int M = N + layout.polyCount();
    if (solution)
        *solution = KxSwayMatrix(M, 1);
    if (!layout.usable())
        return meanOf(values, N);

    double result = 0.0;
    const bool solved = solveFirstRegular(layout, [&](const KxSwayMatrix &a, const Grouping &g, bool col, double t,
                                                      bool ownSystem) {
        // An effective dot carries the mean of its dots' values.
        QVarLengthArray<double, 128> rhs(a.rows);
        std::fill(rhs.begin(), rhs.end(), 0.0);
        for (int k = 0; k < N; ++k)
            rhs[g.group[k]] += values[k];
        for (int e = 0; e < g.count(); ++e)
            rhs[e] /= g.sizes[e];
        QVarLengthArray<double, 128> x(a.rows);
        if (!solveChecked(a, rhs.data(), x.data(), g.count()))
            return false;
        result = valueAt(x.data(), g.reps, col, t, cx, cy);
        // The solution only means something for the caller's own system.
        if (solution && ownSystem) {
            for (int k = 0; k < N; ++k)
                (*solution)(k + 1, 1) = x[g.group[k]] / g.sizes[g.group[k]];
            for (int c = 0; c < layout.polyCount(); ++c)
                (*solution)(N + c + 1, 1) = x[g.count() + c];
        }
        return true;
    });
    return solved ? result : meanOf(values, N);
}

void factorWeights(const QVector<Point> &points, FactoredWeights *f)
{
    const KxSwayBlendSystem sys = buildSystem(points, 0.0f, 0.0f);
    const Layout layout{sys.A, points, sys.collinear, sys.tau, 0.0f, 0.0f};
    *f = FactoredWeights();
    f->points = points;
    f->factored = true;
    f->solved = layout.usable()
        && solveFirstRegular(layout, [&](const KxSwayMatrix &a, const Grouping &g, bool col, double, bool ownSystem) {
               const QVarLengthArray<double, 128> columnWeights = singularityWeights(a, g.count());
               KxSwayMatrix work(a);
               QVector<int> pivots(a.rows);
               if (!factor(work, pivots.data(), a.rows, columnWeights.data()))
                   return false;
               f->system = work;
               f->pivots = pivots;
               f->collinear = col;
               f->reps = g.reps;
               f->group = g.group;
               f->sizes = g.sizes;
               // The line the control point is measured along is that of the
               // system solved.
               f->linePoints = ownSystem ? points : g.reps;
               return true;
           });
}

void solveFactoredWeights(const FactoredWeights &f, float cx, float cy, double *weights)
{
    const int N = f.points.size();
    if (!f.solved || !std::isfinite(cx) || !std::isfinite(cy)) {
        std::fill(weights, weights + N, N > 0 ? 1.0 / N : 0.0);
        return;
    }
    // The matrix is symmetric: solving against the evaluation row gives the
    // factors that multiply the dots' values.
    const int G = f.reps.size();
    const int M = f.system.rows;
    const int tcx = truncateDotCoordinate(cx);
    const int tcy = truncateDotCoordinate(cy);
    QVarLengthArray<double, 128> rhs(M);
    std::fill(rhs.begin(), rhs.end(), 0.0);
    for (int e = 0; e < G; ++e)
        rhs[e] = dotDistance(tcx, tcy, f.reps[e].kx, f.reps[e].ky);
    rhs[G] = 1.0;
    if (f.collinear) {
        rhs[G + 1] = tauOf(f.linePoints, cx, cy);
    } else {
        rhs[G + 1] = double(cx);
        rhs[G + 2] = double(cy);
    }
    QVarLengthArray<double, 128> x(M);
    substitute(f.system, f.pivots.constData(), M, rhs.data(), x.data());
    for (int k = 0; k < N; ++k)
        weights[k] = x[f.group[k]] / f.sizes[f.group[k]];
}

} // namespace KxSwayBlendSolver

KxSwayBlendSystem KxSwayBlend::buildBlendSystem(const QVector<KxSwayBlendDot> &dots, float cx, float cy)
{
    return KxSwayBlendSolver::buildSystem(KxSwayBlendSolver::pointsOf(dots), cx, cy);
}

void KxSwayBlend::solveBlendSystem(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w)
{
    const int M = std::min(A.rows, A.cols);
    if (w.rows < M || w.cols < 1)
        w = KxSwayMatrix(M, 1);
    KxSwayMatrix a(A);
    QVarLengthArray<double, 128> rhs(M);
    QVarLengthArray<double, 128> x(M);
    for (int i = 0; i < M; ++i)
        rhs[i] = (i < b.rows && b.cols >= 1) ? b(i + 1, 1) : 0.0;
    eliminate(a, rhs.data(), x.data(), M, nullptr);
    for (int i = 0; i < M; ++i)
        w(i + 1, 1) = x[i];
}

double KxSwayBlend::evaluateBlend(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w,
                     const QVector<KxSwayBlendDot> &dots, bool collinear, double tau,
                     float cx, float cy)
{
    const int N = dots.size();
    if (A.rows != A.cols || A.rows != N + (collinear ? 2 : 3))
        qWarning("evaluateBlend: a %dx%d system does not fit %d dots", A.rows, A.cols, N);
    QVarLengthArray<double, 128> values(N);
    for (int k = 0; k < N; ++k)
        values[k] = (k < b.rows && b.cols >= 1) ? b(k + 1, 1) : 0.0;
    const double result = KxSwayBlendSolver::solveValue(A, KxSwayBlendSolver::pointsOf(dots), collinear, tau,
                                                        cx, cy, values.data(), &w);
    // Only values too large to sum end up here.
    return std::isfinite(result) ? result : meanOf(values.data(), N);
}

double KxSwayBlend::evaluatePlainBlend(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w,
                          const QVector<KxSwayBlendDot> &dots, bool collinear, double tau, float cx, float cy)
{
    const int N = dots.size();
    const int M = N + (collinear ? 2 : 3);
    if (A.rows != M || A.cols != M) {
        qWarning("evaluatePlainBlend: a %dx%d system does not fit %d dots", A.rows, A.cols, N);
        return 0.0;
    }
    solveBlendSystem(A, b, w);
    const int tcx = truncateDotCoordinate(cx);
    const int tcy = truncateDotCoordinate(cy);
    double sum = 0.0;
    for (int i = 1; i <= N; ++i) {
        const KxSwayBlendDot &dot = dots[i - 1];
        sum += w(i, 1) * dotDistance(tcx, tcy, truncateDotCoordinate(dot.x), truncateDotCoordinate(dot.y));
    }
    if (collinear)
        return sum + w(N + 1, 1) + w(N + 2, 1) * tau;
    return sum + w(N + 1, 1) + w(N + 2, 1) * double(cx) + w(N + 3, 1) * double(cy);
}
