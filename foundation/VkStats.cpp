/*
 * Keeps a count, a sum and a sum of squares, so mean and deviation need no stored series, plus the
 * bounds before the latest Add so that RemoveLast can undo it.
 */
#include "VkStats.h"

#include <cfloat>
#include <cmath>
#include <limits>

VkStats::VkStats()
    : min_(DBL_MAX), max_(0), sum_(0), sumSquares_(0),
      last_(std::numeric_limits<double>::infinity()), previousMin_(DBL_MAX), previousMax_(0),
      count_(0) {}

void VkStats::Add(double x) {
    previousMin_ = min_;
    previousMax_ = max_;
    if (x <= min_) min_ = x;
    if (x >= max_) max_ = x;
    ++count_;
    sum_ += x;
    sumSquares_ += x * x;
    last_ = x;
}

double VkStats::RemoveLast() {
    const double last = last_;
    // An undo sets last_ to infinity, so a second one in a row changes nothing; older bounds are
    // not kept.
    if (std::isfinite(last)) {
        --count_;
        min_ = previousMin_;
        max_ = previousMax_;
        sum_ -= last;
        sumSquares_ -= last * last;
        last_ = std::numeric_limits<double>::infinity();
    }
    return last;
}

void VkStats::Reset() {
    count_ = 0;
    min_ = DBL_MAX;
    max_ = 0;
    sum_ = 0;
    sumSquares_ = 0;
}

double VkStats::GetMean() const {
    return count_ == 0 ? 0 : sum_ / count_;
}

double VkStats::GetVariance() const {
    if (count_ == 0) return 0;
    const double mean = GetMean();
    const double variance = sumSquares_ / count_ - mean * mean;
    return variance > 0 ? variance : 0; // rounding can take equal values just below 0
}

double VkStats::GetStdDev() const {
    if (count_ <= 1) return 0;
    // Turns the population variance into the sample one: 1 and 3 have variance 1, giving sqrt(1 *
    // 2 / 1), about 1.414.
    return std::sqrt(GetVariance() * count_ / (count_ - 1));
}
