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
// kSingularRatio of its row's scale, e.g. several dots sharing whole-number
// positions), the dots of each whole-number position are merged into one dot
// at their mean position with their mean value and the system is rebuilt.
// If even that fails, or all dots sit on one spot, or a coordinate is not
// finite, the result is the mean of the values. A regular layout takes none
// of these paths and gets the plain elimination's result to the last bit.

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

// Elimination on a (M x M, modified) and b (M, modified); x receives the
// solution. With `weights` (one per column) it gives up on a negligible pivot
// instead of dividing by it; otherwise the arithmetic is identical, and the
// pivots are chosen as without them.
//
// Whether a pivot is negligible is judged on the system scaled so that all
// its entries have the same unit: distances and coordinates are lengths, the
// constant column is not. Weighting the constant column by a length of the
// layout makes the judgement the same at every scale of the layout.
bool eliminate(KxSwayMatrix &a, double *b, double *x, int M, const double *weights)
{
    if (M <= 0)
        return true;
    const bool check = weights != nullptr;
    const int lda = a.cols;
    double *A = a.data();
    QVarLengthArray<int, 128> l(M);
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
        const double pivotB = b[l[k]];
        for (int p = k + 1; p < M; ++p) {
            double *row = A + size_t(l[p]) * lda;
            const double z = row[k] / pivot;
            for (int j = k + 1; j < M; ++j)
                row[j] -= z * pivotRow[j];
            row[k] = z;
            b[l[p]] -= z * pivotB;
        }
    }
    if (check && negligible(M - 1, M - 1))
        return false;
    x[M - 1] = b[l[M - 1]] / A[size_t(l[M - 1]) * lda + M - 1];
    for (int i = M - 2; i >= 0; --i) {
        const double *row = A + size_t(l[i]) * lda;
        double sum = b[l[i]];
        for (int j = i + 1; j < M; ++j)
            sum -= row[j] * x[j];
        x[i] = sum / row[i];
    }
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

// Solves the system `a` of `reps` effective points; point k of the caller
// belongs to effective point group[k]. Returns false when it is singular.
bool solveGrouped(const KxSwayMatrix &a, const QVector<KxSwayBlendSolver::Point> &reps,
                  const QVector<int> &group, bool collinear, double tau, float cx, float cy,
                  const double *values, double *weights, double *result, QVector<double> *solution)
{
    const int G = reps.size();
    const int M = a.rows;
    const int N = group.size();
    const int tcx = truncateDotCoordinate(cx);
    const int tcy = truncateDotCoordinate(cy);

    QVarLengthArray<double, 128> rhs(M);
    std::fill(rhs.begin(), rhs.end(), 0.0);
    QVarLengthArray<int, 128> sizes(G);
    std::fill(sizes.begin(), sizes.end(), 0);
    for (int k = 0; k < N; ++k)
        ++sizes[group[k]];
    if (values) {
        for (int k = 0; k < N; ++k)
            rhs[group[k]] += values[k];
        for (int g = 0; g < G; ++g)
            rhs[g] /= sizes[g];
    } else {
        // The matrix is symmetric: solving against the evaluation row gives
        // the factors that multiply the dots' values.
        for (int g = 0; g < G; ++g)
            rhs[g] = dotDistance(tcx, tcy, reps[g].kx, reps[g].ky);
        rhs[G] = 1.0;
        if (collinear) {
            rhs[G + 1] = tau;
        } else {
            rhs[G + 1] = double(cx);
            rhs[G + 2] = double(cy);
        }
    }

    // A length of the layout: the largest distance or coordinate entry.
    double length = 0.0;
    for (int i = 0; i < M; ++i) {
        for (int j = 0; j < M; ++j) {
            if (i != G && j != G)
                length = std::max(length, std::fabs(a(i + 1, j + 1)));
        }
    }
    QVarLengthArray<double, 128> columnWeights(M);
    std::fill(columnWeights.begin(), columnWeights.end(), 1.0);
    columnWeights[G] = length > 0.0 && std::isfinite(length) ? length : 1.0;

    KxSwayMatrix work(a);
    QVarLengthArray<double, 128> x(M);
    if (!eliminate(work, rhs.data(), x.data(), M, columnWeights.data()))
        return false;

    if (values) {
        double sum = 0.0;
        for (int g = 0; g < G; ++g)
            sum += x[g] * dotDistance(tcx, tcy, reps[g].kx, reps[g].ky);
        if (collinear)
            sum = sum + x[G] + x[G + 1] * tau;
        else
            sum = sum + x[G] + x[G + 1] * double(cx) + x[G + 2] * double(cy);
        *result = sum;
        if (solution)
            *solution = QVector<double>(x.begin(), x.end());
    } else {
        for (int k = 0; k < N; ++k)
            weights[k] = x[group[k]] / sizes[group[k]];
    }
    return true;
}

} // namespace

double dotDistance(int x1, int y1, int x2, int y2)
{
    // Differences in double: far-apart ints would overflow.
    const double dx = double(x2) - double(x1);
    const double dy = double(y2) - double(y1);
    return std::sqrt(dx * dx + dy * dy);
}

int truncateDotCoordinate(float v)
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

    // Line direction: towards the first dot that lies elsewhere than dot 1.
    KxVec3 u;
    int direction = -1;
    for (int i = 1; i < N && direction < 0; ++i) {
        if (unitDirection(points[0], points[i], &u))
            direction = i;
    }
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

double solve(const KxSwayMatrix &A, const QVector<Point> &points, bool collinear, double tau,
             float cx, float cy, const double *values, double *weights, KxSwayMatrix *solution)
{
    const int N = points.size();
    const int polyCount = collinear ? 2 : 3;
    const int M = N + polyCount;

    auto fallBackToMean = [&]() {
        if (weights)
            std::fill(weights, weights + N, N > 0 ? 1.0 / N : 0.0);
        return values ? meanOf(values, N) : 0.0;
    };

    bool finite = std::isfinite(cx) && std::isfinite(cy);
    for (const Point &p : points)
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    if (N < 2 || !finite || A.rows != M || A.cols != M)
        return fallBackToMean();

    // Dots with identical rows become one effective dot.
    QVector<int> group(N, -1);
    QVector<Point> reps;
    QVector<int> repIndex;
    for (int i = 0; i < N; ++i) {
        if (group[i] >= 0)
            continue;
        group[i] = reps.size();
        reps.append(points[i]);
        repIndex.append(i);
        for (int j = i + 1; j < N; ++j) {
            if (group[j] >= 0 || points[j].kx != points[i].kx || points[j].ky != points[i].ky)
                continue;
            bool same = true;
            for (int c = N + 1; c <= M && same; ++c)
                same = A(i + 1, c) == A(j + 1, c);
            if (same)
                group[j] = group[i];
        }
    }

    double result = 0.0;
    QVector<double> x;
    const int G = reps.size();
    if (G >= 2) {
        bool solved;
        if (G == N) {
            solved = solveGrouped(A, reps, group, collinear, tau, cx, cy, values, weights, &result, &x);
        } else {
            KxSwayMatrix reduced(G + polyCount, G + polyCount);
            QVector<int> index(repIndex);
            for (int c = 1; c <= polyCount; ++c)
                index.append(N + c - 1);
            for (int r = 0; r < index.size(); ++r)
                for (int c = 0; c < index.size(); ++c)
                    reduced(r + 1, c + 1) = A(index[r] + 1, index[c] + 1);
            solved = solveGrouped(reduced, reps, group, collinear, tau, cx, cy, values, weights, &result, &x);
        }
        if (solved) {
            if (solution) {
                *solution = KxSwayMatrix(M, 1);
                QVector<int> sizes(G, 0);
                for (int k = 0; k < N; ++k)
                    ++sizes[group[k]];
                for (int k = 0; k < N; ++k)
                    (*solution)(k + 1, 1) = x[group[k]] / sizes[group[k]];
                for (int c = 0; c < polyCount; ++c)
                    (*solution)(N + c + 1, 1) = x[G + c];
            }
            return result;
        }
    }

    // Still singular: one dot per whole-number position.
    QVector<int> cell(N, -1);
    QVector<Point> merged;
    QVector<double> sumX, sumY;
    QVector<int> members;
    for (int i = 0; i < N; ++i) {
        if (cell[i] >= 0)
            continue;
        const int id = merged.size();
        merged.append(points[i]);
        sumX.append(0.0);
        sumY.append(0.0);
        members.append(0);
        for (int j = i; j < N; ++j) {
            if (cell[j] < 0 && points[j].kx == points[i].kx && points[j].ky == points[i].ky) {
                cell[j] = id;
                sumX[id] += points[j].x;
                sumY[id] += points[j].y;
                ++members[id];
            }
        }
    }
    for (int g = 0; g < merged.size(); ++g) {
        merged[g].x = float(sumX[g] / members[g]);
        merged[g].y = float(sumY[g] / members[g]);
    }
    if (merged.size() >= 2) {
        const KxSwayBlendSystem sys = buildSystem(merged, cx, cy);
        if (solveGrouped(sys.A, merged, cell, sys.collinear, sys.tau, cx, cy, values, weights, &result, nullptr)) {
            if (solution)
                *solution = KxSwayMatrix(M, 1);
            return result;
        }
    }
    if (solution)
        *solution = KxSwayMatrix(M, 1);
    return fallBackToMean();
}

} // namespace KxSwayBlendSolver

KxSwayBlendSystem buildBlendSystem(const QVector<KxSwayBlendDot> &dots, float cx, float cy)
{
    return KxSwayBlendSolver::buildSystem(KxSwayBlendSolver::pointsOf(dots), cx, cy);
}

void solveBlendSystem(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w)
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

double evaluateBlend(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w,
                     const QVector<KxSwayBlendDot> &dots, bool collinear, double tau,
                     float cx, float cy)
{
    const int N = dots.size();
    if (A.rows != A.cols || A.rows != N + (collinear ? 2 : 3))
        qWarning("evaluateBlend: a %dx%d system does not fit %d dots", A.rows, A.cols, N);
    QVarLengthArray<double, 128> values(N);
    for (int k = 0; k < N; ++k)
        values[k] = (k < b.rows && b.cols >= 1) ? b(k + 1, 1) : 0.0;
    const double result = KxSwayBlendSolver::solve(A, KxSwayBlendSolver::pointsOf(dots), collinear, tau,
                                                   cx, cy, values.data(), nullptr, &w);
    // Only values too large to sum end up here.
    return std::isfinite(result) ? result : meanOf(values.data(), N);
}

double evaluatePlainBlend(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w,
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
