/*
 * Turns the ear responses of a SOFA file into filter partitions in the frequency domain and finds
 * the measurement closest to a direction. Loading checks the file, resamples, folds in the delays,
 * normalises loudness, transforms each partition and fills a direction grid. The grid is built
 * with the exhaustive search, so a later lookup costs two angles and one table read. That search
 * needs the unit directions, which is why they are stored before the loudness step and the grid.
 */
#include "HeadMap.h"

#include "Resampler.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>

namespace vkrender {

namespace {
struct SofaFree {
    void operator()(MYSOFA_HRTF* h) const { mysofa_free(h); }
};
} // namespace

std::shared_ptr<const HeadMap> HeadMap::Load(const std::string& path, double sampleRate,
                                             const FftPlan& fft, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::shared_ptr<const HeadMap>();
    };
    int err = 0;
    std::unique_ptr<MYSOFA_HRTF, SofaFree> hrtf(mysofa_load(path.c_str(), &err));
    if (!hrtf || err != MYSOFA_OK)
        return fail("not a readable SOFA file (" + std::to_string(err) + ")");
    if (mysofa_check(hrtf.get()) != MYSOFA_OK) return fail("not a valid SOFA head map");
    // SourcePosition is read below as x, y, z, so the conversion has to come before the directions
    // are taken.
    mysofa_tocartesian(hrtf.get());
    // The limit on M lets every measurement index fit the 16-bit cells of nearest_.
    if (hrtf->R != 2 || hrtf->M == 0 || hrtf->N == 0 || hrtf->M > 65535 ||
        hrtf->DataSamplingRate.elements < 1 || !(hrtf->DataSamplingRate.values[0] > 0))
        return fail("SOFA file without two-ear responses");
    if (!FileRateSupported(hrtf->DataSamplingRate.values[0]))
        return fail("unsupported sample rate " + std::to_string(hrtf->DataSamplingRate.values[0]));

    const int block = fft.size() / 2;
    const int m = int(hrtf->M);
    const double fileRate = hrtf->DataSamplingRate.values[0];
    const double ratio = sampleRate / fileRate;
    // Per-ear delays (samples of the file) are folded into the responses.
    auto delayOf = [&](int meas, int ear) {
        if (hrtf->DataDelay.elements == 0 || !hrtf->DataDelay.values) return 0;
        // A table with at least two values per measurement is indexed by measurement and ear. A
        // shorter one is shared by all measurements: two values give one per ear, a single value
        // serves both.
        size_t i = hrtf->DataDelay.elements >= size_t(2 * m)
                       ? size_t(meas) * 2 + size_t(ear)
                       : size_t(ear) % hrtf->DataDelay.elements;
        double d = double(hrtf->DataDelay.values[i]) * ratio;
        // Delays become whole frames at the render rate: 10 samples at 44100 Hz are 10.88 at 48000
        // Hz and round to 11. Negative, non-finite values and those from 4096 up count as no
        // delay.
        return std::isfinite(d) && d > 0 && d < 4096 ? int(std::lround(d)) : 0;
    };
    int maxDelay = 0;
    for (int i = 0; i < m; ++i)
        for (int e = 0; e < 2; ++e) maxDelay = std::max(maxDelay, delayOf(i, e));

    // Responses at the render rate, each ear of each measurement.
    std::vector<std::vector<float>> irs(size_t(m) * 2);
    const size_t n = hrtf->N;
    const Resampler resampler(fileRate, sampleRate);
    for (size_t k = 0; k < irs.size(); ++k) {
        std::vector<float> raw(hrtf->DataIR.values + k * n, hrtf->DataIR.values + (k + 1) * n);
        irs[k] = resampler.Process(raw);
    }
    const int length = int(irs[0].size());

    std::shared_ptr<HeadMap> map(new HeadMap);
    map->path_ = path;
    map->measurements_ = m;
    map->filterLength_ = length + maxDelay;
    // Rounded up: 300 taps with a block of 256 give (300 + 255) / 256 = 2 partitions.
    map->partitions_ = (map->filterLength_ + block - 1) / block;
    map->bins_ = fft.bins();
    map->directions_.resize(size_t(m) * 3);
    for (int i = 0; i < m; ++i) {
        const float* c = hrtf->SourcePosition.values + size_t(i) * 3;
        float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        // A source at the origin has no direction; dividing by 1 keeps it a zero vector instead of
        // NaN.
        if (len <= 0) len = 1;
        for (int k = 0; k < 3; ++k) map->directions_[size_t(i) * 3 + size_t(k)] = c[k] / len;
    }
    // Loudness: the frontal response gets unit energy, averaged over the ears.
    int front = map->NearestSlow(1, 0, 0);
    double energy = 0;
    for (int e = 0; e < 2; ++e)
        for (float v : irs[size_t(front) * 2 + size_t(e)]) energy += double(v) * double(v);
    // The sum covers both ears, so half of it is the mean: a sum of 4 gives 1 / sqrt(2), which
    // brings the mean to 1. One factor serves all responses, so level differences between ears and
    // directions survive.
    const float norm = energy > 0 ? float(1.0 / std::sqrt(energy / 2)) : 1.0f;

    map->spectra_.resize(size_t(m) * 2 * size_t(map->partitions_) * size_t(map->bins_));
    AlignedBuffer<float> frame{size_t(fft.size())};
    AlignedBuffer<Complex> spectrum{size_t(fft.bins())};
    std::vector<float> ir(size_t(map->partitions_) * size_t(block));
    for (int i = 0; i < m; ++i) {
        for (int e = 0; e < 2; ++e) {
            // The buffer is reused, and with a different delay old samples would remain around the
            // new response.
            std::fill(ir.begin(), ir.end(), 0.0f);
            const auto& src = irs[size_t(i) * 2 + size_t(e)];
            std::copy(src.begin(), src.end(), ir.begin() + delayOf(i, e));
            for (int p = 0; p < map->partitions_; ++p) {
                // Half the frame stays zero, which leaves room for the convolution tail of a
                // block.
                frame.zero();
                std::copy_n(ir.begin() + size_t(p) * size_t(block), block, frame.data());
                fft.Forward(frame.data(), spectrum.data());
                Complex* dst =
                    map->spectra_.data() +
                    ((size_t(i) * 2 + size_t(e)) * size_t(map->partitions_) + size_t(p)) *
                        size_t(map->bins_);
                // 1/size folds in the scale of the unscaled inverse transform
                const float scale = norm / float(fft.size());
                for (int b = 0; b < map->bins_; ++b) dst[b] = spectrum[size_t(b)] * scale;
            }
        }
    }

    map->nearest_.resize(size_t(kElevationCells) * kAzimuthCells);
    for (int ei = 0; ei < kElevationCells; ++ei) {
        double el = (-90.0 + 2.0 * ei) * M_PI / 180.0;
        for (int ai = 0; ai < kAzimuthCells; ++ai) {
            double az = (-180.0 + 2.0 * ai + 1.0) * M_PI / 180.0;
            map->nearest_[size_t(ei) * kAzimuthCells + size_t(ai)] =
                uint16_t(map->NearestSlow(float(std::cos(el) * std::cos(az)),
                                          float(std::cos(el) * std::sin(az)), float(std::sin(el))));
        }
    }
    return map;
}

std::array<float, 3> HeadMap::direction(int m) const {
    const float* d = directions_.data() + size_t(m) * 3;
    return {d[0], d[1], d[2]};
}

int HeadMap::NearestSlow(float x, float y, float z) const {
    int best = 0;
    // Lower than the dot product of two unit vectors can be, so the first measurement is taken at
    // once; on a tie the lower index stays.
    float bestDot = -2.0f;
    for (int i = 0; i < measurements_; ++i) {
        const float* d = directions_.data() + size_t(i) * 3;
        float dot = d[0] * x + d[1] * y + d[2] * z;
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    return best;
}

int HeadMap::Nearest(float x, float y, float z) const {
    if (x == 0 && y == 0 && z == 0) x = 1;
    double az = std::atan2(double(y), double(x)) * 180.0 / M_PI; // -180..180
    double el = std::atan2(double(z), std::hypot(double(x), double(y))) * 180.0 / M_PI;
    // Azimuth 0 falls in column 90, whose centre is +1 degree. Exactly 180 degrees would give 180,
    // one past the end, and is clamped to 179. Elevation is rounded instead, as its rows are
    // centred on even degrees.
    int ai = std::clamp(int(std::floor((az + 180.0) / 2.0)), 0, kAzimuthCells - 1);
    int ei = std::clamp(int(std::lround((el + 90.0) / 2.0)), 0, kElevationCells - 1);
    return nearest_[size_t(ei) * kAzimuthCells + size_t(ai)];
}

} // namespace vkrender
