/*
 * Converts a signal between two sample rates by correlating it with a windowed sinc kernel. The
 * constructor tabulates the kernel at evenly spaced fractional offsets, and Process blends two
 * neighbouring rows for each output sample. Equal or non-positive rates leave the table empty, and
 * Process then returns its input as it came.
 */
#include "Resampler.h"

#include <algorithm>
#include <cmath>

namespace vkrender {

namespace {
constexpr int kZeroCrossings = 24; // taps on each side at the narrower of the two rates
constexpr int kPhases = 512;

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}
} // namespace

Resampler::Resampler(double fromRate, double toRate) {
    if (fromRate <= 0 || toRate <= 0 || fromRate == toRate) return;
    ratio_ = toRate / fromRate;
    const double cutoff = std::min(1.0, ratio_) * 0.97; // of the input's Nyquist frequency
    // Dividing by the cutoff widens the kernel when the rate goes down: 48000 to 24000 has a
    // cutoff of 0.485 and a half_ of 50, while any upward conversion has 25.
    half_ = int(std::ceil(kZeroCrossings / cutoff));
    taps_ = 2 * half_;
    const double beta = 8.0;
    const double i0beta = besselI0(beta);
    // table[phase][tap]: the kernel at (tap - half + 1 - phase / kPhases) input samples
    table_.resize(size_t(kPhases + 1) * size_t(taps_));
    // One row more than kPhases, so that Process can still read the row after the last phase, 511.
    for (int ph = 0; ph <= kPhases; ++ph) {
        double frac = double(ph) / kPhases;
        for (int t = 0; t < taps_; ++t) {
            double x = double(t - half_ + 1) - frac;
            double r = x / half_;
            double w = std::abs(x) >= half_ ? 0.0 : besselI0(beta * std::sqrt(1 - r * r)) / i0beta;
            double s = x == 0 ? 1.0 : std::sin(M_PI * cutoff * x) / (M_PI * cutoff * x);
            table_[size_t(ph) * size_t(taps_) + size_t(t)] = float(cutoff * s * w);
        }
    }
}

std::vector<float> Resampler::Process(const std::vector<float>& in) const {
    if (table_.empty() || in.empty()) return in;
    const size_t outFrames = size_t(std::floor(double(in.size()) * ratio_));
    std::vector<float> out(outFrames);
    const long n = long(in.size());
    for (size_t o = 0; o < outFrames; ++o) {
        double pos = double(o) / ratio_;
        long base = long(std::floor(pos));
        double frac = (pos - double(base)) * kPhases;
        int ph = std::min(int(frac), kPhases - 1);
        float mix = float(frac - ph);
        const float* k0 = table_.data() + size_t(ph) * size_t(taps_);
        const float* k1 = k0 + taps_;
        long first = base - half_ + 1;
        // Taps that would fall before the first or after the last input sample are skipped, which
        // treats the signal as silent beyond its ends.
        int t0 = int(std::max(0L, -first));
        int t1 = int(std::min(long(taps_), n - first));
        float acc = 0;
        for (int t = t0; t < t1; ++t)
            acc += in[size_t(first + t)] * (k0[t] + (k1[t] - k0[t]) * mix);
        out[o] = acc;
    }
    return out;
}

} // namespace vkrender
