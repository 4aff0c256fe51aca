#ifndef KXSWAYBLENDWEIGHTS_H
#define KXSWAYBLENDWEIGHTS_H

#include <QVector>

#include <memory>

struct KxSwayBlendDot;
namespace KxSwayBlendSolver {
struct FactoredWeights;
}

// One blend factored once: every channel's value at the control point is a
// weighted sum of its values at the dots, so a channel costs N multiply-adds
// instead of a fresh elimination. The system's elimination is kept for the
// next compute() at the same dot places (the dots stand still during a
// drag), so then only the control point's row is solved through it.
class KxSwayBlendWeights
{
public:
    KxSwayBlendWeights();
    ~KxSwayBlendWeights();
    KxSwayBlendWeights(const KxSwayBlendWeights &other);
    KxSwayBlendWeights &operator=(const KxSwayBlendWeights &other);

    void compute(const QVector<KxSwayBlendDot> &dots, float cx, float cy);
    // Drops the kept elimination (benchmarks: a fresh one every time).
    void forgetSystem();

    int count() const { return m_weights.size(); }
    double weight(int k) const { return m_weights.at(k); }
    // values[k] is the channel's value at dot k.
    double evaluate(const double *values) const;

private:
    QVector<double> m_weights;
    std::unique_ptr<KxSwayBlendSolver::FactoredWeights> m_system;
};

#endif
