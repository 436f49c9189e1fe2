// Pose filters: the abstract filter, an ordered chain of filters that is itself a filter, and
// the offset filter.
#pragma once

#include "AttributeDescriptor.h"
#include "TrakTypes.h"

#include <memory>
#include <vector>

class MessageLog;

// Callers use the Process methods; derived classes supply Filter and Clone and override the rest
// where they need to.
class ATFilter {
public:
    // Type numbers reported by Type(); they are fixed by the constructors of the derived classes.
    enum : int { kOffsetFilter = 3, kFilterList = 10 };

    explicit ATFilter(int type) : type_(type) {}
    ATFilter(const ATFilter& other); // starts enabled
    ATFilter& operator=(const ATFilter& other);
    // Virtual because a list deletes its members through base pointers.
    virtual ~ATFilter() = default;

    virtual void ProcessQuaternion(quaternion& q);
    virtual void ProcessEuler(euler& e);
    virtual void ProcessPosition(vctr3& p);
    virtual void ProcessPositionEuler(vctr3& p, euler& e);
    virtual void ProcessPose(vctr3& p, quaternion& q);
    // Returns a new object that the caller owns; ATFilterList wraps it in a unique_ptr at once.
    virtual ATFilter* Clone() const = 0;
    virtual bool SetAttributeInt(int id, int value);
    virtual bool SetAttributeDouble(int id, double value);
    virtual bool SetAttributeFloatArray(int id, int count, const float* values);
    virtual bool SetAttributeString(int id, const char* text);
    virtual bool GetAttributeInt(int id, int* value);
    virtual bool GetAttributeDouble(int id, double* value);
    virtual bool GetAttributeFloatArray(int id, int count, float* values);
    virtual bool GetAttributeString(int id, int len, char* text);
    virtual bool GetNumAvailableAttributes(int* n);
    virtual bool GetAvailableAttributes(int n, AttributeDescriptor* out);
    virtual void FilterQuaternion(quaternion& q);
    virtual void FilterPosition(vctr3& p);
    // Changes the pose in place. The base Process methods call it only while the filter is
    // enabled.
    virtual void Filter(vctr3& p, quaternion& q) = 0;

    bool SetEnabled(bool on) {
        enabled_ = on;
        return true;
    }
    bool Enabled() const { return enabled_; }
    int Type() const { return type_; }
    float Counter() const { return counter_; }
    void SetCounter(float c) { counter_ = c; }
    // At most 63 characters, always terminated.
    void SetDescription(const char* text);
    const char* Description() const { return description_; }
    MessageLog* Log() const { return log_; }
    // Virtual so that a list can pass the log on to its members, including nested lists.
    virtual void SetLog(MessageLog* log) { log_ = log; }
    const vctr3& LastPosition() const { return lastPosition_; }
    const quaternion& LastOrientation() const { return lastOrientation_; }

protected:
    // Last pose seen by the Process methods, after filtering if the filter was enabled.
    vctr3 lastPosition_{};
    quaternion lastOrientation_{};
    int type_;
    float counter_ = 0.0f;
    char description_[64] = {};
    bool enabled_ = true;
    // Not owned and may be null, so it is tested before use.
    MessageLog* log_ = nullptr;
};

// Since a list is itself a filter, lists can be nested. Disabling one skips all its members, whose
// last poses then stay as they were.
class ATFilterList : public ATFilter {
public:
    ATFilterList() : ATFilter(kFilterList) {}
    ATFilterList(const ATFilterList& other);
    ATFilterList& operator=(const ATFilterList& other);
    ~ATFilterList() override { Clear(); }

    // No filter type is made by number here: -1.
    int AddFilter(int type);
    int Add(ATFilter* f);
    // Null when out of range. The list keeps ownership, so the pointer is good only until the
    // filter is removed or the list is cleared, assigned to or destroyed.
    ATFilter* At(int index) const;
    // Later filters move down by one, so indexes kept by a caller may go stale.
    bool Remove(int index);
    bool Move(unsigned index, bool up);
    void Clear() { filters_.clear(); }
    int Size() const { return int(filters_.size()); }

    void Filter(vctr3& p, quaternion& q) override;
    ATFilter* Clone() const override { return new ATFilterList(*this); }
    void SetLog(MessageLog* log) override;

private:
    // Vector order is the order of application.
    std::vector<std::unique_ptr<ATFilter>> filters_;
};

// Adds or subtracts a fixed position and orientation offset, with an optional scale on the
// resulting angles.
class OffsetFilter : public ATFilter {
public:
    static constexpr int kAttributeCount = 7;

    OffsetFilter();

    void ProcessEuler(euler& e) override;
    void ProcessPositionEuler(vctr3& p, euler& e) override;
    ATFilter* Clone() const override { return new OffsetFilter(*this); }
    bool SetAttributeInt(int id, int value) override;
    bool GetAttributeInt(int id, int* value) override;
    bool SetAttributeFloatArray(int id, int count, const float* values) override;
    bool GetAttributeFloatArray(int id, int count, float* values) override;
    bool GetAttributeString(int id, int len, char* text) override;
    bool GetNumAvailableAttributes(int* n) override;
    bool GetAvailableAttributes(int n, AttributeDescriptor* out) override;
    void FilterQuaternion(quaternion& q) override;
    void FilterPosition(vctr3& p) override;
    void Filter(vctr3& p, quaternion& q) override;

    // Either setter refreshes the angles, the quaternion and the inverse, so the latest call wins
    // whichever form it used.
    void SetEulerOffset(const euler& e);
    void SetQuaternionOffset(const quaternion& q);
    const euler& EulerOffset() const { return eulerOffset_; }

private:
    // The position offset with the sign that subtract_ asks for.
    vctr3 delta() const;

    vctr3 positionOffset_{};
    // In radians; the attribute calls convert from and to degrees.
    euler eulerOffset_{};
    quaternion quatOffset_{};
    // Used in place of quatOffset_ when subtracting.
    quaternion inverse_{};
    // When set, the position offset is turned by the incoming orientation and the turn goes on the
    // other side of the product.
    bool preTransform_ = false;
    // Subtraction is the default, so a fresh filter removes the offset it is given.
    bool subtract_ = true;
    // Factors for yaw, pitch and roll; all ones skip the conversion to angles and back.
    float eulerScale_[3] = {1, 1, 1};
};
