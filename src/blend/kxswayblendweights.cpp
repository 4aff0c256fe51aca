#include "kxswayblendweights.h"
#include "kxswayblend.h"
#include "kxswayblendsolver_p.h"

#include <cmath>

void KxSwayBlendWeights::compute(const QVector<KxSwayBlendDot> &dots, float cx, float cy)
{
    const QVector<KxSwayBlendSolver::Point> points = KxSwayBlendSolver::pointsOf(dots);
    m_weights.fill(0.0, points.size());
    if (points.size() == 1) {
        m_weights[0] = 1.0;
        return;
    }
    if (points.isEmpty())
        return;
    const KxSwayBlendSystem sys = KxSwayBlendSolver::buildSystem(points, cx, cy);
    KxSwayBlendSolver::solveWeights(sys.A, points, sys.collinear, sys.tau, cx, cy, m_weights.data());
}

double KxSwayBlendWeights::evaluate(const double *values) const
{
    const int n = m_weights.size();
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += m_weights[k] * values[k];
    if (std::isfinite(sum) || n == 0)
        return sum;
    // Same guard as evaluateBlend: values too large to sum give their mean.
    double mean = 0.0;
    for (int k = 0; k < n; ++k)
        mean += values[k];
    return mean / n;
}
