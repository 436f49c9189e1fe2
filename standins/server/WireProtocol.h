// The server's side of the message protocol: request rows with field names, a decoder that
// reads one request from a connected socket, and an answer builder. Written from the message
// tables on its own, apart from the client library's codec.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rpc {
class ByteBudget;
}

namespace vkserver {

// One decoded field. Kinds: i int32, f float32, d float64, q int64, t text, b bytes,
// I int32 vector, F float32 vector, D float64 vector; a fixed run such as "f6" is one field
// holding six values.
struct WireField {
    std::string name;
    char kind = 'i';
    bool run = false;          // a fixed run of scalars, journalled as an array
    std::vector<int64_t> ints; // i, q, I
    std::vector<double> reals; // f, d, F, D
    std::string bytes;         // t (as sent, with its terminator) and b
};

struct WireRequest {
    int32_t id = 0;
    int32_t status = 0;
    int32_t reserved = 0;
    std::vector<WireField> fields;

    const WireField* Find(std::string_view name) const;
    int32_t Int(std::string_view name) const;
    int64_t Int64(std::string_view name) const;
    double Real(std::string_view name) const;
    // A text field without its terminator; `present` tells a count of 0 from an empty text.
    std::string Text(std::string_view name, bool* present = nullptr) const;
    std::vector<int32_t> Ints(std::string_view name) const;
    std::vector<double> Reals(std::string_view name) const;
    // One JSON object: "op", "id" and every field by name.
    // One journal line. Texts past kJournalTextBytes and arrays past kJournalArrayItems are cut
    // there, and "NAME_length" follows with the whole length (bytes, or items).
    static constexpr size_t kJournalTextBytes = 256;
    static constexpr size_t kJournalArrayItems = 32;
    std::string Json() const;
};

// Field row of a request id ("name:kind ..."), or null when the id has none (58 and above).
const char* RequestRow(int id);
// True for the ids that are never answered.
bool IsOneWay(int id);

// Reads requests from a socket through a receive buffer. Counted fields grow in steps as their
// bytes arrive, never ahead of them; what one request holds is bounded, and so is what all
// readers sharing a budget hold together.
class WireReader {
public:
    static constexpr uint32_t kMaxFieldBytes = 16u << 20;
    struct Limits {
        size_t requestBytes = kMaxFieldBytes; // counted field memory of one request
        rpc::ByteBudget* shared = nullptr;    // drawn from by every connection; null: none
        int idleMs = -1;                      // no byte for this long ends the read; -1: never
    };
    explicit WireReader(int fd) : fd_(fd) {}
    WireReader(int fd, Limits limits) : fd_(fd), limits_(limits) {}
    ~WireReader();
    WireReader(const WireReader&) = delete;
    WireReader& operator=(const WireReader&) = delete;

    enum class Result { Ok, Closed, UnknownId, Malformed, OverLimit, Idle };
    // Reads the header and, when the id has a row, the fields. The memory of the request read
    // before counts until the next call.
    Result Read(WireRequest& out);

private:
    enum class Fill { Ok, Closed, Idle };
    Fill fill(void* data, size_t length);
    Fill u32(uint32_t& v);
    bool hold(size_t bytes);
    void release();

    int fd_;
    Limits limits_;
    size_t held_ = 0;
    uint8_t buf_[4096];
    size_t have_ = 0, pos_ = 0;
};

// An answer: header, then fields appended in order.
class WireAnswer {
public:
    explicit WireAnswer(int32_t id, int32_t status = 0);
    WireAnswer& Int(int32_t v);
    WireAnswer& Float(float v);
    WireAnswer& Double(double v);
    WireAnswer& Text(std::string_view text); // always with its terminator
    WireAnswer& Bytes(std::string_view bytes);
    WireAnswer& Ints(const std::vector<int32_t>& v);
    WireAnswer& Floats(const std::vector<float>& v);
    WireAnswer& Doubles(const std::vector<double>& v);
    void SetId(int32_t id);
    void SetStatus(int32_t status);
    const std::string& Data() const { return data_; }

private:
    void put(uint64_t v, int width);
    std::string data_;
};

// Sends every byte, without SIGPIPE. False when the peer is gone.
bool SendAll(int fd, const void* data, size_t length);

} // namespace vkserver
