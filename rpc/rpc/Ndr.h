// NDR 2.0 marshalling (little-endian, IEEE) of the types the interfaces use: 8-, 16- and 32-bit
// integers, floats, doubles, fixed, conformant and conformant-varying arrays, strings and unique
// pointers. Alignment is counted from the start of the stub.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rpc {

// Scalars are copied as they lie in memory: the host must be little-endian, as NDR's is here.
static_assert(std::endian::native == std::endian::little);

class NdrWriter {
public:
    explicit NdrWriter(std::vector<uint8_t>& out) : out_(out), start_(out.size()) {}

    void align(size_t a) {
        while ((out_.size() - start_) % a) out_.push_back(0);
    }
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { scalar(v); }
    void u32(uint32_t v) { scalar(v); }
    void i32(int32_t v) { scalar(v); }
    void f32(float v) { scalar(v); }
    void f64(double v) { scalar(v); }

    // Fixed array: the elements only.
    template <class T> void fixedArray(std::span<const T> v) {
        align(alignof(T));
        raw(v.data(), v.size_bytes());
    }
    void fixedBytes(std::span<const uint8_t> v) { raw(v.data(), v.size()); }

    // Conformant array: maximum count, then the elements.
    template <class T> void conformantArray(std::span<const T> v) {
        u32(uint32_t(v.size()));
        fixedArray(v);
    }
    // Conformant-varying array: maximum count, offset 0, actual count, the elements.
    template <class T> void varyingArray(std::span<const T> v, uint32_t maxCount) {
        u32(maxCount);
        u32(0);
        u32(uint32_t(v.size()));
        fixedArray(v);
    }
    // [string] char*: a conformant-varying array holding the text and its terminator. The maximum
    // count is the text's own unless a larger one is given.
    void string(std::string_view s, uint32_t maxCount = 0);
    // Referent of a unique pointer: a non-zero id, or 0 for null.
    void pointer(bool present);

private:
    template <class T> void scalar(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        align(sizeof(T));
        raw(&v, sizeof v);
    }
    void raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }

    std::vector<uint8_t>& out_;
    size_t start_;
    uint32_t nextReferent_ = 0x00020000;
};

// Reads a stub; the first fault (overrun, bad count, bad string) makes ok() false for good and
// every later read returns zeros. No allocation is larger than the stub itself.
class NdrReader {
public:
    explicit NdrReader(std::span<const uint8_t> stub) : d_(stub) {}

    bool ok() const { return ok_; }
    // True when the stub was read to its end with no fault (trailing padding below 8 allowed).
    bool done() const { return ok_ && d_.size() - pos_ < 8; }
    void fail() { ok_ = false; }

    void align(size_t a) { skip((a - pos_ % a) % a); }
    uint8_t u8() { return scalar<uint8_t>(); }
    uint16_t u16() { return scalar<uint16_t>(); }
    uint32_t u32() { return scalar<uint32_t>(); }
    int32_t i32() { return scalar<int32_t>(); }
    float f32() { return scalar<float>(); }
    double f64() { return scalar<double>(); }

    template <class T> bool fixedArray(T* out, size_t count) {
        align(alignof(T));
        return raw(out, count * sizeof(T));
    }
    bool fixedBytes(uint8_t* out, size_t n) { return raw(out, n); }

    // Conformant array whose maximum count must equal `expected` (its size_is); at most `limit`
    // elements are accepted.
    template <class T> bool conformantArray(std::vector<T>& out, uint32_t expected, size_t limit) {
        uint32_t n = u32();
        if (!ok_ || n != expected || n > limit) return fail(), false;
        return elements(out, n);
    }
    // Conformant array whose maximum count is read (at most `limit` elements).
    template <class T> bool conformantArray(std::vector<T>& out, size_t limit) {
        uint32_t n = u32();
        if (!ok_ || n > limit) return fail(), false;
        return elements(out, n);
    }
    // Conformant-varying array: offset 0, actual count at most the maximum and at most `limit`;
    // `maxCount` receives the maximum count.
    template <class T>
    bool varyingArray(std::vector<T>& out, size_t limit, uint32_t* maxCount = nullptr) {
        uint32_t max = u32(), offset = u32(), actual = u32();
        if (!ok_ || offset != 0 || actual > max || actual > limit) return fail(), false;
        if (maxCount) *maxCount = max;
        return elements(out, actual);
    }
    // [string] char*: a conformant-varying array ending in a NUL; the text is read up to its first.
    bool string(std::string& out, size_t limit);
    // A unique pointer's referent id: true when the pointer is not null.
    bool pointer() { return u32() != 0; }

private:
    template <class T> T scalar() {
        T v{};
        align(sizeof(T));
        raw(&v, sizeof v);
        return v;
    }
    bool raw(void* p, size_t n) {
        if (!ok_ || n > d_.size() - pos_) {
            ok_ = false;
            if (n) std::memset(p, 0, n);
            return false;
        }
        if (n) std::memcpy(p, d_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    void skip(size_t n) {
        if (!ok_ || n > d_.size() - pos_)
            ok_ = false;
        else
            pos_ += n;
    }
    template <class T> bool elements(std::vector<T>& out, uint32_t n) {
        align(alignof(T));
        if (!ok_ || size_t(n) > (d_.size() - pos_) / sizeof(T)) return fail(), false;
        out.resize(n);
        return raw(out.data(), size_t(n) * sizeof(T));
    }

    std::span<const uint8_t> d_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace rpc
