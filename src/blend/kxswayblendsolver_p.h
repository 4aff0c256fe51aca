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

// Solves the blend of `points` with system A. With `values` (one per point)
// it returns the channel's value at (cx, cy) and, when `solution` is given,
// leaves the solution there; with `weights` it fills one weight per point
// instead and returns 0.
double solve(const KxSwayMatrix &A, const QVector<Point> &points, bool collinear, double tau,
             float cx, float cy, const double *values, double *weights, KxSwayMatrix *solution);

}

#endif
