// Editing selections of a sequence: value ranges, a filter over time, object and attribute, and
// the set of selected events (by identity; the sequence owns the events).
#pragma once

#include <climits>
#include <limits>
#include <memory>
#include <set>

class AttributeValue;
class Sequence;

// An interval with both ends included, or everything outside it. From 1 to 3, inside accepts 1 and
// 3 while outside refuses them. With low above high, inside accepts nothing and outside
// everything.
template <class T> class SeqRange {
public:
    SeqRange(T low, T high, bool inside) : low_(low), high_(high), inside_(inside) {}
    virtual ~SeqRange() = default;
    virtual void SetLow(const T& low) { low_ = low; }
    // Points at the bound itself, so writing through it changes the range.
    virtual T* GetLow() { return &low_; }
    virtual void SetHigh(const T& high) { high_ = high; }
    virtual T* GetHigh() { return &high_; }
    virtual void Set(const T& low, const T& high, bool inside) {
        low_ = low;
        high_ = high;
        inside_ = inside;
    }
    virtual bool Contains(const T& x) const {
        const bool in = low_ <= x && x <= high_;
        return inside_ ? in : !in;
    }

private:
    T low_, high_;
    bool inside_;
};

class SeqSelectFilter {
public:
    // Reset creates the three ranges, which the setters and Matches use without a null check.
    // Called from a constructor, it is this class's Reset that runs, even if a derived class
    // overrides it.
    SeqSelectFilter() { Reset(); }
    virtual ~SeqSelectFilter() = default;
    virtual void Reset();
    virtual bool SetTimeRange(double low, double high, bool inside);
    virtual bool SetObjectRange(int low, int high, bool inside);
    virtual bool SetAttributeRange(int low, int high, bool inside);
    virtual bool Matches(const AttributeValue* event) const;

private:
    std::unique_ptr<SeqRange<double>> time_;
    std::unique_ptr<SeqRange<int>> object_;
    std::unique_ptr<SeqRange<int>> attribute_;
};

// Holds pointers it does not own: whoever frees an event must also take it out of here, as
// Sequence::Clear and Sequence::DeleteSelected do by emptying the set.
class SeqSelection {
public:
    using Set = std::set<AttributeValue*>;
    explicit SeqSelection(Sequence* owner) : owner_(owner) {}
    virtual ~SeqSelection() = default;
    virtual void Clear() { selected_.clear(); }
    virtual bool IsSelected(AttributeValue* event) const { return selected_.count(event) != 0; }
    virtual int Count() const { return int(selected_.size()); }
    // Iteration goes by pointer value, not by event time.
    virtual Set::const_iterator Begin() const { return selected_.begin(); }
    virtual Set::const_iterator End() const { return selected_.end(); }
    virtual bool Invert();
    virtual bool UniteWithAll();
    virtual bool Prune();
    virtual bool Deselect(AttributeValue* event);
    virtual bool DeselectMatching(const SeqSelectFilter* filter);
    virtual bool SelectRange(int first, int last);
    virtual bool Select(AttributeValue* event);
    virtual bool SelectMatching(const SeqSelectFilter* filter);

private:
    Set ownerEvents() const;
    // Not owned. When null, the calls that select from its events add nothing.
    Sequence* owner_;
    Set selected_;
};
