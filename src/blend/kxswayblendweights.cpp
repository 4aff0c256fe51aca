/*
 * Computes one weight per dot for a control point and applies these weights to channel values.
 * compute() must run before weight() or evaluate() give anything useful, and it factors the system
 * again only when the dot layout has changed. Copies get their own factored system, so two objects
 * never share one.
 */
#include "kxswayblendweights.h"
#include "kxswayblend.h"
#include "kxswayblendsolver_p.h"

#include <cmath>

KxSwayBlendWeights::KxSwayBlendWeights() = default;

// Defined here because the header only forward-declares FactoredWeights, and unique_ptr needs the
// complete type to delete it.
KxSwayBlendWeights::~KxSwayBlendWeights() = default;

KxSwayBlendWeights::KxSwayBlendWeights(const KxSwayBlendWeights &other) : m_weights(other.m_weights)
{
    if (other.m_system)
        m_system = std::make_unique<KxSwayBlendSolver::FactoredWeights>(*other.m_system);
}

KxSwayBlendWeights &KxSwayBlendWeights::operator=(const KxSwayBlendWeights &other)
{
    if (this != &other) {
        m_weights = other.m_weights;
        m_system.reset(other.m_system ? new KxSwayBlendSolver::FactoredWeights(*other.m_system) : nullptr);
    }
    return *this;
}

void KxSwayBlendWeights::compute(const QVector<KxSwayBlendDot> &dots, float cx, float cy)
{
    const QVector<KxSwayBlendSolver::Point> points = KxSwayBlendSolver::pointsOf(dots);
    m_weights.fill(0.0, points.size());
    // A single dot takes the full weight at any control point, so no system is built.
    if (points.size() == 1) {
        m_weights[0] = 1.0;
        return;
    }
    if (points.isEmpty())
        return;
    if (!m_system)
        m_system = std::make_unique<KxSwayBlendSolver::FactoredWeights>();
    // Exact comparison: a dot moved by any amount is a new system.
    if (!m_system->factored || m_system->points != points)
        KxSwayBlendSolver::factorWeights(points, m_system.get());
    KxSwayBlendSolver::solveFactoredWeights(*m_system, cx, cy, m_weights.data());
}

void KxSwayBlendWeights::forgetSystem()
{
    // The weights already computed stay valid; only the next compute() has to factor again.
    m_system.reset();
}

// `values` must hold at least count() entries; with no weights it is not read and the result is 0.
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
