#ifndef KXSWAYBLENDSOLVER_P_H
#define KXSWAYBLENDSOLVER_P_H

#include "kxswayblend.h"

class KxVec3;

// Shared by evaluateBlend and KxSwayBlendWeights so that both take the same
// decisions for a dot layout.
namespace KxSwayBlendSolver {

// A dot as the system sees it: whole-number position for the distance terms,
// float position for the polynomial term.
struct Point
{
    int kx;
    int ky;
    float x;
    float y;
};

QVector<Point> pointsOf(const QVector<KxSwayBlendDot> &dots);
KxSwayBlendSystem buildSystem(const QVector<Point> &points, float cx, float cy);

// The value at (cx, cy) of the channel with `values` (one per point) in the
// system A of `points`; when `solution` is given it receives the solution
// of A (zeros when a degenerate layout was solved otherwise).
double solveValue(const KxSwayMatrix &A, const QVector<Point> &points, bool collinear, double tau, float cx,
                  float cy, const double *values, KxSwayMatrix *solution);
inline bool operator==(const Point &a, const Point &b)
{
    return a.kx == b.kx && a.ky == b.ky && a.x == b.x && a.y == b.y;
}

// The system of a dot layout factored for the weights at any control point:
// which dots it joined, its form, and the eliminated matrix with its pivots.
struct FactoredWeights
{
    QVector<Point> points;  // the layout, as given
    bool factored = false;
    bool solved = false;    // false: every point weighs the same
    bool collinear = true;
    QVector<Point> reps;    // the dots the system was solved for
    QVector<int> group;     // point k is reps[group[k]]
    QVector<int> sizes;     // points per effective dot
    QVector<Point> linePoints;
    KxSwayMatrix system;
    QVector<int> pivots;
};

// The index of the dot the collinear line runs to from dot 1 (its unit
// direction into u), or -1.
int lineDirection(const QVector<Point> &points, KxVec3 *u);
// The control point's place along that line.
double tauOf(const QVector<Point> &points, float cx, float cy);

void factorWeights(const QVector<Point> &points, FactoredWeights *f);
// The factors (one per point) whose sum with a channel's values gives its
// value at (cx, cy).
void solveFactoredWeights(const FactoredWeights &f, float cx, float cy, double *weights);

}

#endif
