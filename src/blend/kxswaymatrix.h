/*
 * Gives the blend code its zero-filled systems and columns, each in one contiguous block.
 */
#ifndef KXSWAYMATRIX_H
#define KXSWAYMATRIX_H

#include <cstddef>
#include <vector>

// Dense matrix of doubles, row-major, with 1-based element access.
class KxSwayMatrix
{
public:
    KxSwayMatrix();
    KxSwayMatrix(int rows, int cols);
    KxSwayMatrix(const KxSwayMatrix &other) = default;
    KxSwayMatrix &operator=(const KxSwayMatrix &other) = default;

    // Indices are not checked. In a matrix with 4 columns, (2, 3) is element 1 * 4 + 2 = 6.
    double &operator()(int i, int j) { return values[std::size_t(i - 1) * std::size_t(cols) + std::size_t(j - 1)]; }
    double operator()(int i, int j) const { return values[std::size_t(i - 1) * std::size_t(cols) + std::size_t(j - 1)]; }

    double *data() { return values.data(); }
    const double *data() const { return values.data(); }

    // Changing these does not resize the storage.
    int rows;
    int cols;

private:
    std::vector<double> values;
};

#endif
