/*
 * Wraps FFTW's single-precision real transforms, together with the aligned buffers they work on. A
 * plan is made once for a size using scratch buffers, then run on arrays the caller passes. Making
 * and destroying plans goes through one shared lock, while running them takes none.
 */
#include "FftPlan.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

namespace vkrender {

namespace {
// The FFTW planner is not reentrant; every plan made or destroyed here takes this lock.
std::mutex& plannerMutex() {
    static std::mutex m;
    return m;
}
} // namespace

template <class T> AlignedBuffer<T>::AlignedBuffer(size_t n) : size_(n) {
    // At least one element is requested, so that a null result means lack of memory and not an
    // empty buffer.
    void* p = fftwf_malloc(sizeof(T) * (n ? n : 1));
    if (!p) throw std::bad_alloc();
    data_.reset(static_cast<T*>(p));
    zero();
}

template <class T> void AlignedBuffer<T>::zero() {
    if (data_) std::memset(static_cast<void*>(data_.get()), 0, sizeof(T) * size_);
}

template <class T> void AlignedBuffer<T>::Free::operator()(T* p) const {
    fftwf_free(p);
}

template class AlignedBuffer<float>;
template class AlignedBuffer<Complex>;

FftPlan::FftPlan(int n) : n_(n) {
    // FFTW_ESTIMATE plans without measuring, and the scratch arrays may go afterwards. Arrays
    // passed later must match their alignment, and input and output must be separate.
    AlignedBuffer<float> real{size_t(n)};
    AlignedBuffer<Complex> spectrum{size_t(bins())};
    auto* c = reinterpret_cast<fftwf_complex*>(spectrum.data());
    std::lock_guard lock(plannerMutex());
    forward_ = fftwf_plan_dft_r2c_1d(n, real.data(), c, FFTW_ESTIMATE);
    inverse_ = fftwf_plan_dft_c2r_1d(n, c, real.data(), FFTW_ESTIMATE);
    if (!forward_ || !inverse_) throw std::bad_alloc();
}

FftPlan::~FftPlan() {
    std::lock_guard lock(plannerMutex());
    if (forward_) fftwf_destroy_plan(static_cast<fftwf_plan>(forward_));
    if (inverse_) fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_));
}

void FftPlan::Forward(float* in, Complex* out) const {
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(forward_), in,
                          reinterpret_cast<fftwf_complex*>(out));
}

// FFTW does not scale: Forward then Inverse multiplies the signal by n. This transform may also
// overwrite in.
void FftPlan::Inverse(Complex* in, float* out) const {
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inverse_), reinterpret_cast<fftwf_complex*>(in),
                          out);
}

} // namespace vkrender
