#include "kxswaymatrix.h"

KxSwayMatrix::KxSwayMatrix()
    : rows(1), cols(1), values(1, 0.0)
{
}

// A negative size would make the element count wrap around; it gives an
// empty dimension instead.
KxSwayMatrix::KxSwayMatrix(int rowCount, int colCount)
    : rows(rowCount > 0 ? rowCount : 0), cols(colCount > 0 ? colCount : 0),
      values(std::size_t(this->rows) * std::size_t(this->cols), 0.0)
{
}
