// Running statistics of a series: minimum, maximum, mean, variance, deviation, last value.
#pragma once

class VkStats {
public:
    VkStats();
    virtual ~VkStats() = default;

    virtual void Add(double x);
    // Takes the last value back out (only one Add can be undone) and returns it; +infinity,
    // and no change, when there is none.
    virtual double RemoveLast();
    // Count and sums 0, minimum the largest double, maximum 0.
    virtual void Reset();
    virtual double GetMin() const { return min_; }
    virtual double GetMax() const { return max_; }
    // 0 without values.
    virtual double GetMean() const;
    // The population variance, 0 without values.
    virtual double GetVariance() const;
    // The sample standard deviation, 0 with one value or none.
    virtual double GetStdDev() const;
    // +infinity when there is none.
    virtual double GetLast() const { return last_; }
    virtual int GetCount() const { return count_; }

private:
    double min_;
    double max_;
    double sum_;
    double sumSquares_;
    double last_;
    double previousMin_;
    double previousMax_;
    int count_;
};
