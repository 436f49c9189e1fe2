// Small dense matrices of floats, row by row.
#pragma once

#include <cstddef>
#include <vector>

class Matrix {
public:
    enum SizeClass { kEmpty, k3x3, k4x4, k5x5, k6x6, kOther };

    Matrix() = default;

    // Nothing when either size is 0; otherwise sets the sizes and copies source (rows x columns
    // floats) or zeroes the elements.
    void Allocate(int rows, int columns, const float* source = nullptr);
    void Free();
    // False when either size is 0; keeps the storage when the sizes match.
    bool Assign(int rows, int columns, const float* source = nullptr);
    // False when either size is 0; other sizes give zeros.
    bool Resize(int rows, int columns);
    void Fill(float value);
    float* Row(int i) { return elements_.data() + std::size_t(i) * std::size_t(columns_); }
    const float* Row(int i) const {
        return elements_.data() + std::size_t(i) * std::size_t(columns_);
    }
    float& At(int row, int column) { return Row(row)[column]; }
    float At(int row, int column) const { return Row(row)[column]; }
    bool SetIdentity(int rows, int columns);

    // destination = inverse of this; false for an empty, non-square or singular matrix.
    bool Invert(Matrix& destination) const;
    // c = a x b; false unless a's columns equal b's rows.
    static bool Multiply(const Matrix& a, const Matrix& b, Matrix& c);

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    SizeClass Class() const { return class_; }
    int RowStride() const { return columns_ * int(sizeof(float)); }
    bool Empty() const { return class_ == kEmpty; }

private:
    int rows_ = 0;
    int columns_ = 0;
    SizeClass class_ = kEmpty;
    std::vector<float> elements_;
};
