#ifndef KXSWAYBLENDSOLVER_P_H
#define KXSWAYBLENDSOLVER_P_H

#include "kxswayblend.h"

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
// The factors (one per point) whose sum with a channel's values gives its
// value at (cx, cy).
void solveWeights(const KxSwayMatrix &A, const QVector<Point> &points, bool collinear, double tau, float cx,
                  float cy, double *weights);

}

#endif
