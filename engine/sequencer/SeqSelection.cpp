/*
 * Decides which events of a sequence are selected for editing. A filter accepts an event when its
 * time, object and attribute ranges all do, and the selection applies a filter or an index range
 * to its owner's events. Invert, UniteWithAll and Prune rebuild the set from the events the owner
 * holds now. No lock is taken here; Sequence calls in under the engine lock.
 */
#include "SeqSelection.h"

#include "AttributeValue.h"
#include "Sequence.h"

#include <algorithm>
#include <iterator>
#include <vector>

// Opens the three ranges to every finite time and every int, so a caller that then sets one range
// filters by that one alone.
void SeqSelectFilter::Reset() {
    time_ = std::make_unique<SeqRange<double>>(-std::numeric_limits<double>::max(),
                                               std::numeric_limits<double>::max(), true);
    object_ = std::make_unique<SeqRange<int>>(INT_MIN, INT_MAX, true);
    attribute_ = std::make_unique<SeqRange<int>>(INT_MIN, INT_MAX, true);
}

bool SeqSelectFilter::SetTimeRange(double low, double high, bool inside) {
    time_->Set(low, high, inside);
    return true;
}

bool SeqSelectFilter::SetObjectRange(int low, int high, bool inside) {
    object_->Set(low, high, inside);
    return true;
}

bool SeqSelectFilter::SetAttributeRange(int low, int high, bool inside) {
    attribute_->Set(low, high, inside);
    return true;
}

bool SeqSelectFilter::Matches(const AttributeValue* e) const {
    return e && time_->Contains(e->time) && object_->Contains(e->object) &&
           attribute_->Contains(e->attribute);
}

// A std::set sorts by pointer, as selected_ does, and the set algorithms below need both inputs in
// the same order. Without an owner it is empty.
SeqSelection::Set SeqSelection::ownerEvents() const {
    Set all;
    if (owner_)
        for (AttributeValue* e : owner_->Events()) all.insert(e);
    return all;
}

// With events a, b and c and only b selected, a and c are selected afterwards. A pointer the owner
// no longer holds drops out.
bool SeqSelection::Invert() {
    Set all = ownerEvents(), out;
    std::set_difference(all.begin(), all.end(), selected_.begin(), selected_.end(),
                        std::inserter(out, out.end()));
    selected_.swap(out);
    return true;
}

bool SeqSelection::UniteWithAll() {
    Set all = ownerEvents(), out;
    std::set_union(all.begin(), all.end(), selected_.begin(), selected_.end(),
                   std::inserter(out, out.end()));
    selected_.swap(out);
    return true;
}

bool SeqSelection::Prune() {
    Set all = ownerEvents(), out;
    std::set_intersection(all.begin(), all.end(), selected_.begin(), selected_.end(),
                          std::inserter(out, out.end()));
    selected_.swap(out);
    return true;
}

bool SeqSelection::Deselect(AttributeValue* e) {
    selected_.erase(e);
    return true;
}

bool SeqSelection::DeselectMatching(const SeqSelectFilter* filter) {
    // Gathered first, because erasing from the set inside the loop would invalidate its iterator.
    std::vector<AttributeValue*> gone;
    for (AttributeValue* e : selected_)
        if (filter && filter->Matches(e)) gone.push_back(e);
    for (AttributeValue* e : gone) selected_.erase(e);
    return true;
}

// Takes first but not last, cut to the list: with 10 events, -3 to 50 selects 0 to 9. Events
// already selected stay selected.
bool SeqSelection::SelectRange(int first, int last) {
    if (!owner_) return true;
    const auto& events = owner_->Events();
    first = std::max(first, 0);
    last = std::min(last, int(events.size()));
    for (int i = first; i < last; ++i) selected_.insert(events[size_t(i)]);
    return true;
}

bool SeqSelection::Select(AttributeValue* e) {
    if (e) selected_.insert(e);
    return true;
}

bool SeqSelection::SelectMatching(const SeqSelectFilter* filter) {
    if (!owner_) return true;
    for (AttributeValue* e : owner_->Events())
        if (filter && filter->Matches(e)) selected_.insert(e);
    return true;
}
