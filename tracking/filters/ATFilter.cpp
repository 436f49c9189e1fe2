/*
 * Passes tracker poses through correction filters, singly or as a chain. The base Process methods
 * test the enabled flag, hand the pose to the virtual Filter methods and keep the outcome as the
 * last pose; Euler input goes through a quaternion and back. A chain hands one pose to its members
 * in order, so each works on what the one before it left. The offset filter shifts and turns the
 * pose by stored offsets, and its orientation offset is kept as angles, quaternion and inverse,
 * which have to change together.
 */
#include "ATFilter.h"

#include "Geometry.h"
#include "MessageLog.h"

#include <cmath>
#include <cstring>

namespace {
// Offset components smaller than this count as zero, for angles in radians and for quaternion
// parts alike.
constexpr float kTiny = 1.1920929e-7f;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// The angles travel in a plain vector, yaw in x, pitch in y and roll in z, and are in radians.
quaternion fromEuler(const euler& e) {
    return QuaternionFromEuler(vctr3{e.yaw, e.pitch, e.roll});
}

// q v q^-1 for a unit quaternion q
vctr3 rotate(const quaternion& q, const vctr3& v) {
    // Computes t = 2(u x v), then v + w t + u x t, which holds only for unit q. With q = (0.7071,
    // 0, 0, 0.7071), w first, and v = (1, 0, 0), t is (0, 1.4142, 0) and the result (0, 1, 0).
    const vctr3 u{q.x, q.y, q.z};
    const vctr3 t{2 * (u.y * v.z - u.z * v.y), 2 * (u.z * v.x - u.x * v.z),
                  2 * (u.x * v.y - u.y * v.x)};
    return {v.x + q.w * t.x + (u.y * t.z - u.z * t.y), v.y + q.w * t.y + (u.z * t.x - u.x * t.z),
            v.z + q.w * t.z + (u.x * t.y - u.y * t.x)};
}

// Each id equals its row index and is the number tested in the OffsetFilter attribute methods
// below, so a new row needs a matching branch there and a larger kAttributeCount.
constexpr AttributeDescriptor kOffsetAttributes[OffsetFilter::kAttributeCount] = {
    {0, vktrack::kAttributeString, -1, "Filter Description"},
    {1, vktrack::kAttributeFloatArray, 3, "Position Offset"},
    {2, vktrack::kAttributeFloatArray, 3, "Euler Offset"},
    {3, vktrack::kAttributeFloatArray, 4, "Qtn Offset"},
    {4, vktrack::kAttributeInt, 1, "Pre-Transform"},
    {5, vktrack::kAttributeInt, 1, "Subtract"},
    {6, vktrack::kAttributeFloatArray, 3, "Euler Scale"},
};
} // namespace

// ATFilter

ATFilter::ATFilter(const ATFilter& o)
    : lastPosition_(o.lastPosition_), lastOrientation_(o.lastOrientation_), type_(o.type_),
      counter_(o.counter_), enabled_(true), log_(o.log_) {
    std::memcpy(description_, o.description_, sizeof description_);
}

// Unlike the copy constructor, assignment also takes over the enabled flag.
ATFilter& ATFilter::operator=(const ATFilter& o) {
    if (this == &o) return *this;
    lastPosition_ = o.lastPosition_;
    lastOrientation_ = o.lastOrientation_;
    type_ = o.type_;
    counter_ = o.counter_;
    std::memcpy(description_, o.description_, sizeof description_);
    enabled_ = o.enabled_;
    log_ = o.log_;
    return *this;
}

void ATFilter::SetDescription(const char* text) {
    MessageLog::CopyText(description_, sizeof description_, text);
}

void ATFilter::ProcessQuaternion(quaternion& q) {
    if (enabled_) FilterQuaternion(q);
    lastOrientation_ = q;
}

// The input is recorded before the enabled test, so a disabled filter still reports the latest
// orientation and leaves e exactly as given, without a round trip through the quaternion.
void ATFilter::ProcessEuler(euler& e) {
    lastOrientation_ = fromEuler(e);
    if (!enabled_) return;
    FilterQuaternion(lastOrientation_);
    quaternion q = lastOrientation_;
    e = q.ToEuler();
}

void ATFilter::ProcessPosition(vctr3& p) {
    if (enabled_) FilterPosition(p);
    lastPosition_ = p;
}

// Position and orientation go through Filter together, because a filter may use one to correct the
// other.
void ATFilter::ProcessPositionEuler(vctr3& p, euler& e) {
    lastOrientation_ = fromEuler(e);
    if (enabled_) {
        Filter(p, lastOrientation_);
        quaternion q = lastOrientation_;
        e = q.ToEuler();
    }
    lastPosition_ = p;
}

void ATFilter::ProcessPose(vctr3& p, quaternion& q) {
    if (enabled_) Filter(p, q);
    lastPosition_ = p;
    lastOrientation_ = q;
}

// The base has no attributes: false tells the caller that the id is not supported, and derived
// filters override only the calls they answer.
bool ATFilter::SetAttributeInt(int, int) {
    return false;
}
bool ATFilter::SetAttributeDouble(int, double) {
    return false;
}
bool ATFilter::SetAttributeFloatArray(int, int, const float*) {
    return false;
}
bool ATFilter::SetAttributeString(int, const char*) {
    return false;
}
bool ATFilter::GetAttributeInt(int, int*) {
    return false;
}
bool ATFilter::GetAttributeDouble(int, double*) {
    return false;
}
bool ATFilter::GetAttributeFloatArray(int, int, float*) {
    return false;
}
bool ATFilter::GetAttributeString(int, int, char*) {
    return false;
}
bool ATFilter::GetNumAvailableAttributes(int*) {
    return false;
}
bool ATFilter::GetAvailableAttributes(int, AttributeDescriptor*) {
    return false;
}

// Lets a filter that defines only Filter handle a lone orientation, with a dummy position that is
// thrown away. A Filter override that calls FilterQuaternion or FilterPosition must override those
// too, or the calls would recurse without end.
void ATFilter::FilterQuaternion(quaternion& q) {
    if (!enabled_) return;
    vctr3 zero{};
    Filter(zero, q);
}

void ATFilter::FilterPosition(vctr3& p) {
    if (!enabled_) return;
    quaternion identity{};
    Filter(p, identity);
}

// ATFilterList

ATFilterList::ATFilterList(const ATFilterList& o) : ATFilter(o) {
    // Members are cloned, not shared, so the two lists can be changed and destroyed independently.
    for (const auto& f : o.filters_) filters_.emplace_back(f->Clone());
}

ATFilterList& ATFilterList::operator=(const ATFilterList& o) {
    // Without this test, Clear would destroy the very filters that are about to be cloned.
    if (this == &o) return *this;
    ATFilter::operator=(o);
    Clear();
    for (const auto& f : o.filters_) filters_.emplace_back(f->Clone());
    return *this;
}

int ATFilterList::AddFilter(int) {
    return -1;
}

// Takes ownership, so f must come from new and have no other owner. Returns its index, or -1 for
// null. A filter keeps its own log when the list has none.
int ATFilterList::Add(ATFilter* f) {
    if (!f) return -1;
    if (log_) f->SetLog(log_);
    filters_.emplace_back(f);
    counter_ += 1;
    return int(filters_.size()) - 1;
}

ATFilter* ATFilterList::At(int index) const {
    return index >= 0 && index < int(filters_.size()) ? filters_[size_t(index)].get() : nullptr;
}

bool ATFilterList::Remove(int index) {
    if (index < 0 || index >= int(filters_.size())) return false;
    filters_.erase(filters_.begin() + index);
    return true;
}

// Swaps the filter with its neighbour, which changes the order of application. A negative index
// passed by a caller becomes a huge unsigned value and fails the range test.
bool ATFilterList::Move(unsigned index, bool up) {
    const int size = int(filters_.size());
    if (index >= unsigned(size)) {
        if (log_)
            log_->Format(-1, "Filter index %d invalid.  Cuurrent filter list size: %d.", int(index),
                         size);
        return false;
    }
    // Signed arithmetic makes index 0 moved up give -1, which the next test refuses; index 2 moved
    // down in a list of 3 gives 3 and is refused as well.
    const long other = up ? long(index) - 1 : long(index) + 1;
    if (other < 0 || other >= size) {
        if (log_)
            log_->Format(-1, "Unable to move index %d %s.  Cuurrent filter list size: %d.",
                         int(index), up ? "up" : "down", size);
        return false;
    }
    std::swap(filters_[index], filters_[size_t(other)]);
    return true;
}

void ATFilterList::Filter(vctr3& p, quaternion& q) {
    // Goes through ProcessPose rather than Filter, so each member applies its own enabled flag and
    // records its own last pose.
    for (auto& f : filters_) f->ProcessPose(p, q);
}

void ATFilterList::SetLog(MessageLog* log) {
    log_ = log;
    for (auto& f : filters_) f->SetLog(log);
}

// OffsetFilter

OffsetFilter::OffsetFilter() : ATFilter(kOffsetFilter) {
    SetDescription("Offset Filter");
}

// With subtraction on, an offset of (1, 2, 3) is applied as (-1, -2, -3).
vctr3 OffsetFilter::delta() const {
    return subtract_ ? vctr3{-positionOffset_.x, -positionOffset_.y, -positionOffset_.z}
                     : positionOffset_;
}

void OffsetFilter::SetEulerOffset(const euler& e) {
    eulerOffset_ = e;
    quatOffset_ = fromEuler(e);
    inverse_ = {quatOffset_.w, -quatOffset_.x, -quatOffset_.y, -quatOffset_.z};
}

void OffsetFilter::SetQuaternionOffset(const quaternion& q) {
    // Stored as given; the length is only brought to one when FilterQuaternion runs.
    quatOffset_ = q;
    inverse_ = {q.w, -q.x, -q.y, -q.z};
    quaternion copy = q;
    eulerOffset_ = copy.ToEuler();
}

// Does not look at the enabled flag; the Process methods test it before calling.
void OffsetFilter::FilterPosition(vctr3& p) {
    const vctr3 d = delta();
    p.x += d.x;
    p.y += d.y;
    p.z += d.z;
}

void OffsetFilter::FilterQuaternion(quaternion& q) {
    // A zero offset stays zero through the normalisation and then counts as no turn.
    QuaternionNormalize(quatOffset_);
    // Rebuilt after normalising, since negating x, y and z gives the inverse only for a unit
    // quaternion.
    inverse_ = {quatOffset_.w, -quatOffset_.x, -quatOffset_.y, -quatOffset_.z};
    if (std::fabs(quatOffset_.x) < kTiny && std::fabs(quatOffset_.y) < kTiny &&
        std::fabs(quatOffset_.z) < kTiny)
        return;
    const quaternion& r = subtract_ ? inverse_ : quatOffset_;
    if (preTransform_) {
        // The product lands in the first argument, so pre-transform multiplies into a copy and
        // leaves the stored offset alone.
        quaternion t = r;
        QuaternionMultiply(t, q);
        q = t;
    } else {
        QuaternionMultiply(q, r);
    }
    // The scale acts on the resulting angles, not on the offset, and is reached only when the
    // offset makes a turn.
    if (eulerScale_[0] != 1 || eulerScale_[1] != 1 || eulerScale_[2] != 1) {
        euler e = q.ToEuler();
        e.yaw *= eulerScale_[0];
        e.pitch *= eulerScale_[1];
        e.roll *= eulerScale_[2];
        q = fromEuler(e);
    }
}

void OffsetFilter::Filter(vctr3& p, quaternion& q) {
    if (preTransform_) {
        // Turns the offset by the incoming orientation, so this has to come before
        // FilterQuaternion changes q.
        const vctr3 d = rotate(q, delta());
        p.x += d.x;
        p.y += d.y;
        p.z += d.z;
    } else {
        FilterPosition(p);
    }
    FilterQuaternion(q);
}

void OffsetFilter::ProcessEuler(euler& e) {
    if (!enabled_) {
        ATFilter::ProcessEuler(e);
        return;
    }
    // Indexing from yaw relies on euler holding yaw, pitch and roll as adjacent floats in that
    // order.
    float* offset = &eulerOffset_.yaw;
    float* target = &e.yaw;
    int count = 0, which = -1;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(offset[i]) >= kTiny) ++count, which = i;
    if (count == 0) return;
    // A single-axis offset is added straight to its angle and the other two stay untouched: yaw
    // 1.2 with a subtracted offset of 0.5 becomes 0.7. Two or more axes need the quaternion
    // product.
    if (count == 1) {
        target[which] += subtract_ ? -offset[which] : offset[which];
        return;
    }
    quaternion q = fromEuler(e);
    FilterQuaternion(q);
    lastOrientation_ = q;
    e = q.ToEuler();
}

void OffsetFilter::ProcessPositionEuler(vctr3& p, euler& e) {
    if (!enabled_) {
        ATFilter::ProcessPositionEuler(p, e);
        return;
    }
    // Handles the two parts separately, so the position offset is added as stored and not turned
    // by the orientation as in Filter.
    ProcessPosition(p);
    ProcessEuler(e);
}

bool OffsetFilter::SetAttributeInt(int id, int value) {
    if (id == 4)
        preTransform_ = value != 0;
    else if (id == 5)
        subtract_ = value != 0;
    else
        return false;
    return true;
}

bool OffsetFilter::GetAttributeInt(int id, int* value) {
    if (!value || (id != 4 && id != 5)) return false;
    *value = (id == 4 ? preTransform_ : subtract_) ? 1 : 0;
    return true;
}

bool OffsetFilter::SetAttributeFloatArray(int id, int count, const float* v) {
    if (!v) return false;
    if (id == 1 && count == 3) {
        positionOffset_ = {v[0], v[1], v[2]};
    } else if (id == 2 && count == 3) {
        // Callers give degrees while the filter works in radians: 90 is stored as about 1.5708.
        euler e{float(v[0] * kDegToRad), float(v[1] * kDegToRad), float(v[2] * kDegToRad)};
        e.Normalize();
        SetEulerOffset(e);
    } else if (id == 3 && count == 4) {
        // The four values come with w first, the same order the getter returns.
        SetQuaternionOffset({v[0], v[1], v[2], v[3]});
    } else if (id == 6 && count == 3) {
        // Copies three floats, which the count test above guarantees the caller has supplied.
        std::memcpy(eulerScale_, v, sizeof eulerScale_);
    } else {
        return false;
    }
    return true;
}

bool OffsetFilter::GetAttributeFloatArray(int id, int count, float* v) {
    if (!v) return false;
    if (id == 1 && count == 3) {
        v[0] = positionOffset_.x, v[1] = positionOffset_.y, v[2] = positionOffset_.z;
    } else if (id == 2 && count == 3) {
        v[0] = float(eulerOffset_.yaw * kRadToDeg);
        v[1] = float(eulerOffset_.pitch * kRadToDeg);
        v[2] = float(eulerOffset_.roll * kRadToDeg);
    } else if (id == 3 && count == 4) {
        v[0] = quatOffset_.w, v[1] = quatOffset_.x, v[2] = quatOffset_.y, v[3] = quatOffset_.z;
    } else if (id == 6 && count == 3) {
        std::memcpy(v, eulerScale_, sizeof eulerScale_);
    } else {
        return false;
    }
    return true;
}

bool OffsetFilter::GetAttributeString(int id, int len, char* text) {
    if (id != 0 || !text) return false;
    MessageLog::CopyText(text, len, description_);
    return true;
}

bool OffsetFilter::GetNumAvailableAttributes(int* n) {
    if (!n) return false;
    *n = kAttributeCount;
    return true;
}

bool OffsetFilter::GetAvailableAttributes(int n, AttributeDescriptor* out) {
    if (!out || n < 0) return false;
    // n is the room in out: 3 yields ids 0 to 2, and 10 yields just the seven that exist.
    for (int i = 0; i < n && i < kAttributeCount; ++i) out[i] = kOffsetAttributes[i];
    return true;
}
