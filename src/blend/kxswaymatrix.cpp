#include "kxswaymatrix.h"

KxSwayMatrix::KxSwayMatrix()
    : rows(1), cols(1), values(1, 0.0)
{
}

// A negative size would make the element count wrap around; it gives an
// empty dimension instead.
KxSwayMatrix::KxSwayMatrix(int rows, int cols)
    : rows(rows > 0 ? rows : 0), cols(cols > 0 ? cols : 0),
      values(std::size_t(this->rows) * std::size_t(this->cols), 0.0)
{
}
