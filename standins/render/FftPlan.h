// Real FFT of one size (FFTW, single precision) and aligned buffers for it.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace vkrender {

using Complex = std::complex<float>;

// Buffer from the FFT library's aligned allocator.
template <class T> class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(size_t n);
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    void zero();

private:
    struct Free {
        void operator()(T* p) const;
    };
    std::unique_ptr<T[], Free> data_;
    size_t size_ = 0;
};

// Forward (real to half spectrum, n/2 + 1 bins) and inverse (unscaled) transforms of size n.
// Planning is serialised inside; executing is safe from any thread.
class FftPlan {
public:
    explicit FftPlan(int n);
    ~FftPlan();
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;

    int size() const { return n_; }
    int bins() const { return n_ / 2 + 1; }
    // Both buffers must come from AlignedBuffer; `in` of n floats, `out` of bins() values.
    void Forward(float* in, Complex* out) const;
    // Destroys the contents of `in`.
    void Inverse(Complex* in, float* out) const;

private:
    int n_;
    void* forward_ = nullptr;
    void* inverse_ = nullptr;
};

extern template class AlignedBuffer<float>;
extern template class AlignedBuffer<Complex>;

} // namespace vkrender
