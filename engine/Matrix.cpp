/*
 * Shapes, fills, inverts and multiplies matrices whose floats lie row after row in one vector.
 * Allocate and Free are where the shape changes; Assign and Resize call them when the sizes
 * differ, so a matrix that keeps its shape keeps its storage. Invert and Multiply compute in
 * buffers of their own and write the result last, so the destination may also be an operand.
 */
#include "Matrix.h"

#include <algorithm>
#include <cmath>

namespace {

// Never gives kEmpty, which lets class_ == kEmpty stand for a matrix without elements.
Matrix::SizeClass ClassOf(int rows, int columns) {
    if (rows != columns) return Matrix::kOther;
    switch (rows) {
    case 3:
        return Matrix::k3x3;
    case 4:
        return Matrix::k4x4;
    case 5:
        return Matrix::k5x5;
    case 6:
        return Matrix::k6x6;
    default:
        return Matrix::kOther;
    }
}

} // namespace

// A size of 0 or less leaves the matrix as it was, old elements included.
void Matrix::Allocate(int rows, int columns, const float* source) {
    if (rows <= 0 || columns <= 0) return;
    rows_ = rows;
    columns_ = columns;
    class_ = ClassOf(rows, columns);
    const size_t n = size_t(rows) * size_t(columns);
    if (source)
        elements_.assign(source, source + n);
    else
        elements_.assign(n, 0.0f);
}

void Matrix::Free() {
    if (class_ == kEmpty) return;
    elements_.clear();
    elements_.shrink_to_fit();
    rows_ = columns_ = 0;
    class_ = kEmpty;
}

bool Matrix::Assign(int rows, int columns, const float* source) {
    if (rows <= 0 || columns <= 0) return false;
    if (rows == rows_ && columns == columns_) {
        // With equal sizes and no source the old elements stay; SetIdentity therefore fills with 0
        // itself.
        if (source) std::copy(source, source + elements_.size(), elements_.begin());
        return true;
    }
    // The old elements go first, so source must not point into this matrix when the sizes change.
    Free();
    Allocate(rows, columns, source);
    return true;
}

bool Matrix::Resize(int rows, int columns) {
    if (rows <= 0 || columns <= 0) return false;
    if (rows != rows_ || columns != columns_) {
        Free();
        Allocate(rows, columns);
    }
    return true;
}

void Matrix::Fill(float value) {
    std::fill(elements_.begin(), elements_.end(), value);
}

bool Matrix::SetIdentity(int rows, int columns) {
    if (!Assign(rows, columns)) return false;
    Fill(0);
    for (int i = 0; i < std::min(rows, columns); ++i) At(i, i) = 1;
    return true;
}

bool Matrix::Invert(Matrix& destination) const {
    if (class_ == kEmpty || rows_ != columns_) return false;
    const int n = rows_;
    // Gauss-Jordan with partial pivoting, in double, on [A | I].
    std::vector<double> a(size_t(n) * size_t(2 * n), 0.0);
    auto cell = [&](int r, int c) -> double& { return a[size_t(r) * size_t(2 * n) + size_t(c)]; };
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) cell(r, c) = At(r, c);
        cell(r, n + r) = 1;
    }
    // The largest magnitude makes the singularity test relative: with 1000 as the largest element,
    // a pivot of 1e-9 or less counts as zero.
    double scale = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) scale = std::max(scale, std::fabs(cell(r, c)));
    if (scale == 0) return false;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(cell(r, col)) > std::fabs(cell(pivot, col))) pivot = r;
        if (std::fabs(cell(pivot, col)) <= scale * 1e-12) return false;
        if (pivot != col)
            for (int c = 0; c < 2 * n; ++c) std::swap(cell(pivot, c), cell(col, c));
        const double p = cell(col, col);
        for (int c = 0; c < 2 * n; ++c) cell(col, c) /= p;
        // Clears the column above the pivot as well as below it, so no back substitution is needed
        // and the right half ends as the inverse.
        for (int r = 0; r < n; ++r) {
            if (r == col || cell(r, col) == 0) continue;
            const double f = cell(r, col);
            for (int c = 0; c < 2 * n; ++c) cell(r, c) -= f * cell(col, c);
        }
    }
    destination.Assign(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) destination.At(r, c) = float(cell(r, n + c));
    return true;
}

bool Matrix::Multiply(const Matrix& a, const Matrix& b, Matrix& c) {
    if (a.Empty() || b.Empty() || a.columns_ != b.rows_) return false;
    std::vector<float> product(size_t(a.rows_) * size_t(b.columns_), 0.0f);
    for (int i = 0; i < a.rows_; ++i)
        for (int j = 0; j < b.columns_; ++j) {
            double sum = 0;
            for (int k = 0; k < a.columns_; ++k) sum += double(a.At(i, k)) * b.At(k, j);
            product[size_t(i) * size_t(b.columns_) + size_t(j)] = float(sum);
        }
    // c may be a or b
    c.Assign(a.rows_, b.columns_);
    std::copy(product.begin(), product.end(), c.elements_.begin());
    return true;
}
