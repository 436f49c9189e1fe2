// Binary messages to and from the rendering server: a 12-byte header, then the fields of the
// message's row (request or answer table), little-endian, without padding.
#pragma once

#include "QsaVaneTypes.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Field kinds of the message rows.
namespace QsaKind {
enum : uint8_t {
    Int32 = 0,
    Float32 = 1,
    Float64 = 2,
    Text = 3,
    Bytes = 4,
    Int64 = 5,
    Int32s = 6,
    Float32s = 7,
    Float64s = 8,
    End = 9
};
}

struct VKCLIENT_API QsaMessageField {
    uint8_t kind = QsaKind::End;
    int32_t i32 = 0;
    float f32 = 0;
    double f64 = 0;
    int64_t i64 = 0;
    std::string bytes; // text (with its terminator as on the wire) or bytes
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<double> doubles;

    // The text without its terminator: at most count - 1 characters, ending at the first NUL.
    std::string_view text() const;
};

// The fields of one message, held in the message itself: a message of any row is built and read
// without a heap allocation of its own (only counted fields with data allocate).
class VKCLIENT_API QsaFieldList {
public:
    static constexpr size_t kCapacity = 16; // the longest row has 15 fields

    QsaFieldList() = default;
    QsaFieldList(const QsaFieldList& other) { append(other); }
    QsaFieldList(QsaFieldList&& other) noexcept { take(other); }
    QsaFieldList& operator=(const QsaFieldList& other) {
        if (this != &other) {
            clear();
            append(other);
        }
        return *this;
    }
    QsaFieldList& operator=(QsaFieldList&& other) noexcept {
        if (this != &other) {
            clear();
            take(other);
        }
        return *this;
    }
    ~QsaFieldList() { clear(); }

    // Throws std::length_error beyond the capacity (a row never gets there).
    QsaMessageField& emplace_back() {
        if (n_ == kCapacity) throw std::length_error("message fields");
        QsaMessageField* f = new (slot(n_)) QsaMessageField;
        ++n_;
        return *f;
    }
    void clear() noexcept {
        while (n_ > 0) at(--n_).~QsaMessageField();
    }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    QsaMessageField& operator[](size_t i) { return at(i); }
    const QsaMessageField& operator[](size_t i) const { return at(i); }
    QsaMessageField* begin() { return n_ ? &at(0) : nullptr; }
    QsaMessageField* end() { return n_ ? &at(0) + n_ : nullptr; }
    const QsaMessageField* begin() const { return n_ ? &at(0) : nullptr; }
    const QsaMessageField* end() const { return n_ ? &at(0) + n_ : nullptr; }

private:
    void* slot(size_t i) { return storage_ + i * sizeof(QsaMessageField); }
    QsaMessageField& at(size_t i) {
        return *std::launder(reinterpret_cast<QsaMessageField*>(slot(i)));
    }
    const QsaMessageField& at(size_t i) const {
        return *std::launder(
            reinterpret_cast<const QsaMessageField*>(storage_ + i * sizeof(QsaMessageField)));
    }
    void append(const QsaFieldList& other) {
        for (const QsaMessageField& f : other) emplace_back() = f;
    }
    void take(QsaFieldList& other) noexcept {
        for (QsaMessageField& f : other) {
            new (slot(n_)) QsaMessageField(std::move(f));
            ++n_;
        }
        other.clear();
    }

    alignas(QsaMessageField) unsigned char storage_[kCapacity * sizeof(QsaMessageField)];
    size_t n_ = 0;
};

class VKCLIENT_API QsaMessage {
public:
    static constexpr int kMaxId = 60;
    static constexpr int kHeaderSize = 12;
    // A counted answer field longer than this (in bytes) fails the read before anything is
    // allocated for it.
    static constexpr uint32_t kMaxFieldBytes = 16u << 20;

    explicit QsaMessage(int32_t id = 0) : id(id) {}

    int32_t id;
    int32_t status = 0;
    int32_t reserved = 0;
    QsaFieldList fields;
    // Set when a builder could not get memory; such a message is never written.
    bool broken = false;

    // Builders, in row order. A null text goes out with count 0; another one with its
    // terminator.
    QsaMessage& Int(int32_t v);
    QsaMessage& Float(float v);
    QsaMessage& Double(double v);
    QsaMessage& Int64(int64_t v);
    QsaMessage& Text(const char* text);
    QsaMessage& Bytes(const void* data, size_t length);
    QsaMessage& Ints(const int32_t* values, size_t count);
    QsaMessage& Floats(const float* values, size_t count);
    QsaMessage& Doubles(const double* values, size_t count);

    // The answer's field i, or an empty field of kind End when there is none.
    const QsaMessageField& Field(size_t i) const;
    // Field 0 as an int32 result (every answer row but 46 starts with one).
    int32_t Result() const { return Field(0).i32; }

private:
    template <class F> QsaMessage& add(uint8_t kind, F fill);
};

// Rows of the message tables: field kinds as digits, ended by '9'. Null for identifiers without
// a row.
VKCLIENT_API const char* QsaRequestRow(int id);
VKCLIENT_API const char* QsaAnswerRow(int id);
// True for the messages after which no answer is read.
VKCLIENT_API bool QsaIsOneWay(int id);

// A byte stream the codec writes to and reads from.
class VKCLIENT_API QsaByteStream {
public:
    virtual ~QsaByteStream() = default;
    // Appends bytes to the output; transmits on a full buffer or when flush is set.
    virtual bool SendBytes(const uint8_t* data, int length, bool flush) = 0;
    // Fills exactly `length` bytes or fails.
    virtual bool ReceiveBytes(uint8_t* data, int length) = 0;
};

namespace QsaCodec {
// Encodes by the request row: scalars gathered, counted fields written piecewise, a final flush.
// Fails for an identifier without a row, or fields that do not match the row.
VKCLIENT_API bool Write(QsaByteStream& stream, const QsaMessage& message);
// Reads one answer: the header (its identifier must be `expectedId`) and the answer row's
// fields. The status word is left for the caller to judge.
VKCLIENT_API bool Read(QsaByteStream& stream, QsaMessage& message, int expectedId);
// The same with any row (used for requests on the receiving side of tests).
VKCLIENT_API bool ReadRow(QsaByteStream& stream, QsaMessage& message, int expectedId,
                          const char* row);
} // namespace QsaCodec
