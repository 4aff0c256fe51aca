#ifndef KXSWAYBLENDWEIGHTS_H
#define KXSWAYBLENDWEIGHTS_H

#include <QVector>

struct KxSwayBlendDot;

// One blend factored once: every channel's value at the control point is a
// weighted sum of its values at the dots, so a channel costs N multiply-adds
// instead of a fresh elimination.
class KxSwayBlendWeights
{
public:
    void compute(const QVector<KxSwayBlendDot> &dots, float cx, float cy);

    int count() const { return m_weights.size(); }
    double weight(int k) const { return m_weights.at(k); }
    // values[k] is the channel's value at dot k.
    double evaluate(const double *values) const;

private:
    QVector<double> m_weights;
};

#endif
