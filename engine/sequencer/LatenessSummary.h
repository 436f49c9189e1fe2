// Mean, 99th percentile and largest of one set of lateness figures, so that the three always
// describe the same measurement.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

struct LatenessSummary {
    size_t count = 0;
    double mean = 0, p99 = 0, max = 0;

    static LatenessSummary Of(std::vector<double> late) {
        LatenessSummary s;
        s.count = late.size();
        if (late.empty()) return s;
        std::sort(late.begin(), late.end());
        double sum = 0;
        for (double v : late) sum += v;
        s.mean = sum / double(late.size());
        const size_t i = size_t(0.99 * double(late.size() - 1) + 0.5);
        s.p99 = late[std::min(i, late.size() - 1)];
        s.max = late.back();
        return s;
    }
};
