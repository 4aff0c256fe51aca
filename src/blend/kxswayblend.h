#ifndef KXSWAYBLEND_H
#define KXSWAYBLEND_H

#include "kxswaymatrix.h"
#include "kxswayblendweights.h"

#include <QVector>

// A participating dot's canvas position.
struct KxSwayBlendDot
{
    float x;
    float y;
};

// The radial basis system of one blend: the matrix, which polynomial term it
// carries, and the control point's place along the dots' line (collinear
// form only).
struct KxSwayBlendSystem
{
    KxSwayMatrix A;
    bool collinear = true;
    double tau = 0.0;
};

namespace KxSwayBlend {

// The kernel: the distance between two whole-number canvas positions.
double dotDistance(int x1, int y1, int x2, int y2);

// Canvas coordinate truncated toward zero for the distance terms; values
// outside the int range are clamped, NaN gives 0.
int truncateDotCoordinate(float v);

// Builds the system of the participating dots (N >= 2) for the control point
// (cx, cy).
KxSwayBlendSystem buildBlendSystem(const QVector<KxSwayBlendDot> &dots, float cx, float cy);

// Gaussian elimination with scaled partial pivoting through an index vector,
// on copies of A and b; the solution goes into column 1 of w. It performs no
// checks: a singular A gives non-finite values.
void solveBlendSystem(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w);

// The value of one channel at the control point; b holds the channel's value
// at dot k in row k. A and b are left unchanged, w is scratch. Always finite
// for finite values, whatever the dot layout.
double evaluateBlend(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w,
                     const QVector<KxSwayBlendDot> &dots, bool collinear, double tau,
                     float cx, float cy);

// The same value exactly as the plain algorithm gives it: the elimination on
// copies of A and b, then the sum at the control point, with no guard against
// a singular system. The yardstick the guarded routes are measured against;
// A must be the system of `dots`.
double evaluatePlainBlend(const KxSwayMatrix &A, const KxSwayMatrix &b, KxSwayMatrix &w,
                          const QVector<KxSwayBlendDot> &dots, bool collinear, double tau, float cx, float cy);

} // namespace KxSwayBlend

#endif
