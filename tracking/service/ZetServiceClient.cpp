/*
 * Turns each client method into one remote call to the tracking service and its answer into a
 * result code. A method checks its counts, supplies a function that writes the inputs and, where
 * needed, one that reads the outputs, and hands both to Call, which runs them over the binding
 * made by Bind. Outputs land in locals first and reach the caller's pointers only after the answer
 * has been checked. Bind must succeed before any call; Unbind drops the binding, after which calls
 * return kNotBound.
 */
#include "ZetServiceClient.h"

#include "ZetService.h"
#include "rpc/ClientBinding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using rpc::NdrReader;
using rpc::NdrWriter;
namespace op = zetservice;

namespace zetservice {

// The order id, bin, station is the wire order; ReadMapping and the flat triples in GetMappingList
// depend on the same one.
void WriteMapping(NdrWriter& w, const MappingId& m) {
    w.i32(m.id);
    w.i32(m.bin);
    w.i32(m.station);
}

MappingId ReadMapping(NdrReader& r) {
    MappingId m;
    m.id = r.i32();
    m.bin = r.i32();
    m.station = r.i32();
    return m;
}

// The members take 4 bytes for id, 2 for type, 2 of padding, 4 for count and 32 for the name,
// which makes the 44 of kDescriptorWireSize.
void WriteDescriptor(NdrWriter& w, const AttributeDescriptor& d) {
    w.align(4);
    w.i32(d.id);
    w.u16(uint16_t(d.type));
    w.i32(d.count);
    w.fixedBytes({reinterpret_cast<const uint8_t*>(d.name), sizeof d.name});
}

AttributeDescriptor ReadDescriptor(NdrReader& r) {
    AttributeDescriptor d{};
    r.align(4);
    d.id = r.i32();
    // Going through int16_t keeps the sign of the 16-bit wire value, so 0xFFFF becomes -1 rather
    // than 65535.
    d.type = vktrack::AttributeValueType(int16_t(r.u16()));
    d.count = r.i32();
    r.fixedBytes(reinterpret_cast<uint8_t*>(d.name), sizeof d.name);
    // The name comes from the other side and may fill all its bytes, so the last one is forced to
    // zero before anyone treats it as a string.
    d.name[sizeof d.name - 1] = 0;
    return d;
}

} // namespace zetservice

namespace {

using In = std::function<void(NdrWriter&)>;
using Out = std::function<void(NdrReader&)>;

// Applied before a call is made, both to arrays sent and to room offered for an answer. Zero is
// allowed; 4096 is the last accepted value.
bool countOk(int n) {
    return n >= 0 && uint32_t(n) <= zetservice::kMaxCount;
}

// Reads a conformant array whose size is the one asked for.
template <class T> bool readArray(NdrReader& r, std::vector<T>& v, int n) {
    return r.conformantArray(v, uint32_t(n), size_t(n));
}

// Copies a received text into a caller's buffer of `size`, always terminated.
void copyText(char* text, int size, const std::vector<char>& got) {
    if (!text || size < 1) return;
    // One byte is kept for the terminator, so a size of 4 turns a received "abcdef" into "abc".
    // Longer text is cut without an error.
    const size_t n = std::min(got.size(), size_t(size - 1));
    std::memcpy(text, got.data(), n);
    text[n] = 0;
}

// The terminator is part of what is sent and counts towards kMaxCount, which leaves 4095
// characters of text. A null pointer is sent as the empty string, a single zero byte.
std::vector<char> sentText(const char* text) {
    std::vector<char> v;
    if (text) v.assign(text, text + std::strlen(text));
    v.push_back(0);
    return v;
}

} // namespace

// Marshals one call, runs it and checks the answer as a whole before anything is used.
class ZetServiceClient::Call {
public:
    // 0 with *ret set, kNotBound or kCallFailed.
    static int Run(ZetServiceClient& c, uint16_t opnum, const In& in, const Out& out,
                   int32_t* ret) {
        // The order is fixed: inputs are marshalled, the call runs, the outputs are read, and the
        // returned long comes last. *ret is set only on success, so callers must look at the
        // result code first. An empty In or Out means that the procedure has no such parameters.
        if (!c.bound_ || !c.binding_) return kNotBound;
        std::vector<uint8_t> stub, answer;
        NdrWriter w(stub);
        if (in) in(w);
        if (c.binding_->Call(opnum, stub, answer) != rpc::status::kOk) return kCallFailed;
        NdrReader r(answer);
        if (out) out(r);
        // The returned long sits on a 4-byte boundary after the outputs. A 5-character text in
        // GetMessage ends at 4 + 4 + 4 + 5 = 17 bytes, so the long starts at 20.
        r.align(4);
        const int32_t v = r.i32();
        // By now the output function has already run, which is why it must write to locals and not
        // straight to the caller's memory.
        if (!r.done()) return kCallFailed;
        *ret = v;
        return 0;
    }

    // The usual result: 0 for true, -1 for false.
    static int Convention(ZetServiceClient& c, uint16_t opnum, const In& in,
                          const Out& out = nullptr) {
        int32_t ret = 0;
        const int rc = Run(c, opnum, in, out, &ret);
        // A transport result passes through unchanged; otherwise the service's nonzero long
        // becomes 0 and its zero becomes -1. The sense is inverted, so a service answer of 1 is
        // reported as 0.
        return rc ? rc : ret ? 0 : -1;
    }
};

// host_ holds memory from strdup, which has to be given back with free and not delete.
void ZetServiceClient::FreeText::operator()(char* p) const {
    std::free(p);
}

ZetServiceClient::ZetServiceClient() = default;
ZetServiceClient::~ZetServiceClient() = default;

// The values are copied into the options when Bind runs, so a change made while bound takes effect
// at the next Bind.
void ZetServiceClient::SetTimeouts(std::chrono::milliseconds connect,
                                   std::chrono::milliseconds call) {
    connectTimeout_ = connect;
    callTimeout_ = call;
}

namespace {
// A decimal port 1..65535 with nothing else in the text; 0 otherwise.
int parsePort(const char* text) {
    if (!*text) return 0;
    long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        v = v * 10 + (*p - '0');
        // Checking after each digit keeps v from overflowing on long input: it never exceeds 65535
        // * 10 + 9. "70000" fails at its fifth digit.
        if (v > 65535) return 0;
    }
    return int(v);
}
} // namespace

// An explicit port wins over one in the host text, and with neither the stored port_ is used.
// "box:6000" with port 0 gives box and 6000; with port 7000 it gives box and 7000, and the text
// after the colon is not parsed. A null host means localhost. Binding twice without Unbind is
// refused.
int ZetServiceClient::Bind(const char* host, int port) {
    if (bound_) return kAlreadyBound;
    std::string name = host ? host : "localhost";
    int newPort = port_;
    if (const size_t colon = name.find(':'); host && colon != std::string::npos) {
        const std::string after = name.substr(colon + 1);
        name.resize(std::min<size_t>(colon, 255));
        if (!after.empty() && port == 0) {
            newPort = parsePort(after.c_str());
            if (newPort == 0) return kBindFailed;
        }
    }
    if (port != 0) {
        if (port < 1 || port > 65535) return kBindFailed;
        newPort = port;
    }
    if (name.empty() || name.size() > 255) return kBindFailed;
    rpc::ClientOptions options;
    options.connectTimeout = connectTimeout_;
    options.callTimeout = callTimeout_;
    // One MiB leaves ample room for the largest list asked for here: 4096 descriptors of 44 bytes
    // are 180224 bytes.
    options.maxResponseStub = 1u << 20;
    binding_ = std::make_unique<rpc::ClientBinding>(name, uint16_t(newPort),
                                                    zetservice::Interface(), options);
    char* copy = strdup(name.c_str());
    // Nothing but binding_ has changed up to here, so dropping it restores the unbound state;
    // port_, host_ and bound_ are set only once nothing can fail.
    if (!copy) {
        binding_.reset();
        return kBindFailed;
    }
    port_ = newPort;
    host_.reset(copy);
    bound_ = true;
    return 0;
}

// host_ and port_ are kept, so a later Bind without a port uses the last one bound.
int ZetServiceClient::Unbind() {
    if (!bound_) return kNotBound;
    binding_.reset();
    bound_ = false;
    return 0;
}

int ZetServiceClient::Procedure0() {
    return Call::Convention(*this, op::Procedure0, nullptr);
}

// Returns 0 when the call fails, which a caller cannot tell from a genuine 0. The long returned by
// the service is not looked at.
float ZetServiceClient::Procedure1() {
    float v = 0;
    int32_t ret = 0;
    if (Call::Run(
            *this, op::Procedure1, nullptr, [&](NdrReader& r) { v = r.f32(); }, &ret))
        return 0;
    return v;
}

int ZetServiceClient::Procedure2(int a, int b) {
    int32_t ret = 0;
    const int rc = Call::Run(
        *this, op::Procedure2,
        [&](NdrWriter& w) {
            w.i32(a);
            w.i32(b);
        },
        nullptr, &ret);
    // The service's long is itself the result here, not a true or false: zero and above pass
    // through, and every negative value becomes -1.
    return rc ? rc : ret < 0 ? -1 : ret;
}

namespace {
// The value is captured by copy because the returned function runs after this one has ended.
In oneLong(int v) {
    return [v](NdrWriter& w) { w.i32(v); };
}
} // namespace

int ZetServiceClient::IsOpen(int id) {
    return Call::Convention(*this, op::IsOpen, oneLong(id));
}

int ZetServiceClient::Procedure4(int id, int* a, int* b) {
    int32_t x = 0, y = 0;
    const int rc = Call::Convention(*this, op::Procedure4, oneLong(id), [&](NdrReader& r) {
        x = r.i32();
        y = r.i32();
    });
    // A result of -1 also comes with a decoded answer, so both values are handed over even when
    // the service says false. GetMapping, by contrast, writes only on 0.
    if (rc == 0 || rc == -1) {
        if (a) *a = x;
        if (b) *b = y;
    }
    return rc;
}

int ZetServiceClient::Close(int id) {
    return Call::Convention(*this, op::Close, oneLong(id));
}
int ZetServiceClient::Procedure6(int id) {
    return Call::Convention(*this, op::Procedure6, oneLong(id));
}
int ZetServiceClient::Procedure7(int id) {
    return Call::Convention(*this, op::Procedure7, oneLong(id));
}
int ZetServiceClient::Procedure7() {
    return Procedure7(0);
}
int ZetServiceClient::Procedure8(int id) {
    return Call::Convention(*this, op::Procedure8, oneLong(id));
}
int ZetServiceClient::Procedure9(int id) {
    return Call::Convention(*this, op::Procedure9, oneLong(id));
}

namespace {
// A getter of one long after the inputs.
int getLong(ZetServiceClient& c, int (*run)(ZetServiceClient&, uint16_t, const In&, const Out&),
            uint16_t opnum, const In& in, int* value) {
    // The local keeps *value untouched unless the result is 0; a null value simply discards the
    // answer.
    int32_t v = 0;
    const int rc = run(c, opnum, in, [&](NdrReader& r) { v = r.i32(); });
    if (rc == 0 && value) *value = v;
    return rc;
}
} // namespace

// Captures nothing, so it converts to the plain function pointer that getLong takes. Default
// arguments do not carry over to a pointer, hence the explicit fourth parameter.
#define ZET_CONVENTION                                                                             \
    [](ZetServiceClient& c, uint16_t o, const In& i, const Out& u) {                               \
        return ZetServiceClient::Call::Convention(c, o, i, u);                                     \
    }

int ZetServiceClient::Procedure10(int id, int* out) {
    return getLong(*this, ZET_CONVENTION, op::Procedure10, oneLong(id), out);
}

int ZetServiceClient::GetMessage(int id, int index, int64_t* time, int* level, int size,
                                 char* text) {
    // size is the whole buffer including the terminator, and it is also the element count the
    // answer must carry.
    if (!countOk(size)) return -1;
    int32_t t = 0, l = 0;
    std::vector<char> got;
    bool arrayOk = true;
    const int rc = Call::Convention(
        *this, op::GetMessage,
        [&](NdrWriter& w) {
            w.i32(id);
            w.i32(index);
            w.i32(size);
        },
        [&](NdrReader& r) {
            t = r.i32();
            l = r.i32();
            arrayOk = readArray(r, got, size);
        });
    if (rc != 0) return rc;
    // The time travels as a signed 32-bit long and is only widened here.
    if (time) *time = int64_t(t);
    if (level) *level = l;
    copyText(text, size, got);
    return arrayOk ? 0 : kCallFailed;
}

int ZetServiceClient::SetAttributeInt(int id, int attr, int value) {
    return Call::Convention(*this, op::SetAttributeInt, [&](NdrWriter& w) {
        w.i32(id);
        w.i32(attr);
        w.i32(value);
    });
}

int ZetServiceClient::SetAttributeFloatArray(int id, int attr, int count, const float* v) {
    // A null array is accepted only together with a count of 0.
    if (!countOk(count) || (count && !v)) return -1;
    return Call::Convention(*this, op::SetAttributeFloatArray, [&](NdrWriter& w) {
        w.i32(id);
        w.i32(attr);
        // The count goes out twice, as a parameter of its own and as the size in front of the
        // array, and the two must agree.
        w.i32(count);
        w.conformantArray(std::span<const float>(v, size_t(count)));
    });
}

int ZetServiceClient::SetAttributeString(int id, int attr, const char* text) {
    const std::vector<char> t = sentText(text);
    // t already includes the terminator, so this refuses texts of 4096 characters or more.
    if (!countOk(int(t.size()))) return -1;
    return Call::Convention(*this, op::SetAttributeString, [&](NdrWriter& w) {
        w.i32(id);
        w.i32(attr);
        w.i32(int32_t(t.size()));
        w.conformantArray(std::span<const char>(t));
    });
}

int ZetServiceClient::GetAttributeInt(int id, int attr, int* value) {
    return getLong(
        *this, ZET_CONVENTION, op::GetAttributeInt,
        [&](NdrWriter& w) {
            w.i32(id);
            w.i32(attr);
        },
        value);
}

namespace {
// A getter of `count` elements after the inputs; the caller's buffer is written only from a
// whole, well-formed answer.
template <class T>
int getArray(ZetServiceClient& c, uint16_t opnum, const In& in, int count, T* out) {
    // count has to be the same number that the input function sends, because the answer is checked
    // against it. The caller's buffer must hold that many elements.
    if (!countOk(count)) return -1;
    std::vector<T> got;
    bool arrayOk = true;
    const int rc = ZetServiceClient::Call::Convention(
        c, opnum, in, [&](NdrReader& r) { arrayOk = readArray(r, got, count); });
    if (rc != 0) return rc;
    if (!arrayOk) return ZetServiceClient::kCallFailed;
    if (out) std::copy(got.begin(), got.end(), out);
    return 0;
}

// Like getArray, but the copy is terminated: a length of 16 yields at most 15 characters, and a
// length of 0 leaves the buffer alone.
int getText(ZetServiceClient& c, uint16_t opnum, const In& in, int length, char* text) {
    if (!countOk(length)) return -1;
    std::vector<char> got;
    bool arrayOk = true;
    const int rc = ZetServiceClient::Call::Convention(
        c, opnum, in, [&](NdrReader& r) { arrayOk = readArray(r, got, length); });
    if (rc != 0) return rc;
    if (!arrayOk) return ZetServiceClient::kCallFailed;
    copyText(text, length, got);
    return 0;
}

int getDescriptors(ZetServiceClient& c, uint16_t opnum, const In& in, int n,
                   AttributeDescriptor* out) {
    if (!countOk(n)) return -1;
    std::vector<AttributeDescriptor> got;
    bool arrayOk = true;
    const int rc = ZetServiceClient::Call::Convention(c, opnum, in, [&](NdrReader& r) {
        // Descriptors mix member sizes and need padding, so the array is read by hand: first its
        // size, which must equal n, then one element at a time. The loop stops at the first read
        // that fails.
        const uint32_t max = r.u32();
        if (!r.ok() || max != uint32_t(n)) {
            arrayOk = false;
            r.fail();
            return;
        }
        for (int i = 0; i < n && r.ok(); ++i) got.push_back(zetservice::ReadDescriptor(r));
        arrayOk = r.ok();
    });
    if (rc != 0) return rc;
    if (!arrayOk) return ZetServiceClient::kCallFailed;
    // The copy waits until all n descriptors have been decoded, so a failed call leaves the
    // caller's array as it was.
    if (out) std::copy(got.begin(), got.end(), out);
    return 0;
}
} // namespace

int ZetServiceClient::GetAttributeFloatArray(int id, int attr, int count, float* v) {
    return getArray<float>(
        *this, op::GetAttributeFloatArray,
        [&](NdrWriter& w) {
            w.i32(id);
            w.i32(attr);
            w.i32(count);
        },
        count, v);
}

int ZetServiceClient::GetAttributeString(int id, int attr, int length, char* text) {
    return getText(
        *this, op::GetAttributeString,
        [&](NdrWriter& w) {
            w.i32(id);
            w.i32(attr);
            w.i32(length);
        },
        length, text);
}

int ZetServiceClient::GetNumAvailableAttributes(int id, int* n) {
    return getLong(*this, ZET_CONVENTION, op::GetNumAvailableAttributes, oneLong(id), n);
}

int ZetServiceClient::GetAvailableAttributes(int id, int n, AttributeDescriptor* out) {
    return getDescriptors(
        *this, op::GetAvailableAttributes,
        [&](NdrWriter& w) {
            w.i32(id);
            w.i32(n);
        },
        n, out);
}

int ZetServiceClient::SetMapping(MappingId m, int a, int b) {
    return Call::Convention(*this, op::SetMapping, [&](NdrWriter& w) {
        zetservice::WriteMapping(w, m);
        w.i32(a);
        w.i32(b);
    });
}

int ZetServiceClient::GetMapping(MappingId m, int* id, int* station) {
    int32_t x = 0, y = 0;
    const int rc = Call::Convention(
        *this, op::GetMapping, [&](NdrWriter& w) { zetservice::WriteMapping(w, m); },
        [&](NdrReader& r) {
            x = r.i32();
            y = r.i32();
        });
    // On any other result, including -1 for a false answer, neither pointer is written.
    if (rc == 0) {
        if (id) *id = x;
        if (station) *station = y;
    }
    return rc;
}

int ZetServiceClient::GetMappingSize(int* n) {
    return getLong(*this, ZET_CONVENTION, op::GetMappingSize, nullptr, n);
}

int ZetServiceClient::GetMappingList(int n, MappingId* out) {
    if (!countOk(n)) return -1;
    std::vector<int32_t> got;
    bool arrayOk = true;
    const int rc = Call::Convention(*this, op::GetMappingList, oneLong(n), [&](NdrReader& r) {
        const uint32_t max = r.u32();
        if (!r.ok() || max != uint32_t(n)) {
            arrayOk = false;
            return r.fail();
        }
        // Each mapping is three longs, so the answer is read as one flat run of n * 3 values; the
        // vector must have its full size before fixedArray fills it.
        got.resize(size_t(n) * 3);
        arrayOk = r.fixedArray(got.data(), got.size());
    });
    if (rc != 0) return rc;
    if (!arrayOk) return kCallFailed;
    // Entry 1 takes got[3], got[4] and got[5] as id, bin and station. A null out checks the answer
    // and drops it.
    for (int i = 0; out && i < n; ++i) out[i] = {got[3 * i], got[3 * i + 1], got[3 * i + 2]};
    return 0;
}

int ZetServiceClient::AddFilter(MappingId m, int type) {
    int32_t ret = 0;
    const int rc = Call::Run(
        *this, op::AddFilter,
        [&](NdrWriter& w) {
            zetservice::WriteMapping(w, m);
            w.i32(type);
        },
        nullptr, &ret);
    // Passes on the service's own number as Procedure2 does, so a success is any value from 0 up
    // and not just 0.
    return rc ? rc : ret < 0 ? -1 : ret;
}

namespace {
// Writes a mapping followed by any number of longs, the common start of the filter calls. The
// values are copied into a vector because an initializer_list does not own its elements, which
// would be gone by the time the function runs.
In mappingAnd(const MappingId& m, std::initializer_list<int32_t> values) {
    std::vector<int32_t> v(values);
    return [m, v](NdrWriter& w) {
        zetservice::WriteMapping(w, m);
        for (int32_t x : v) w.i32(x);
    };
}
} // namespace

int ZetServiceClient::ClearFilters(MappingId m) {
    return Call::Convention(*this, op::ClearFilters, mappingAnd(m, {}));
}
int ZetServiceClient::ClearFilter(MappingId m, int index) {
    return Call::Convention(*this, op::ClearFilter, mappingAnd(m, {index}));
}
int ZetServiceClient::GetNumFilters(MappingId m, int* n) {
    return getLong(*this, ZET_CONVENTION, op::GetNumFilters, mappingAnd(m, {}), n);
}
int ZetServiceClient::GetFilterType(MappingId m, int index, int* type) {
    return getLong(*this, ZET_CONVENTION, op::GetFilterType, mappingAnd(m, {index}), type);
}
int ZetServiceClient::MoveFilter(MappingId m, int index, int up) {
    return Call::Convention(*this, op::MoveFilter, mappingAnd(m, {index, up}));
}
int ZetServiceClient::EnableFilter(MappingId m, int index, bool enable) {
    return Call::Convention(*this, op::EnableFilter, mappingAnd(m, {index, enable ? 1 : 0}));
}
// The flag arrives as a long, and any nonzero value counts as enabled. It is read into an int
// first, since getLong cannot write to a bool.
int ZetServiceClient::GetFilterEnabled(MappingId m, int index, bool* enabled) {
    int v = 0;
    const int rc = getLong(*this, ZET_CONVENTION, op::GetFilterEnabled, mappingAnd(m, {index}), &v);
    if (rc == 0 && enabled) *enabled = v != 0;
    return rc;
}
int ZetServiceClient::SetFilterAttributeInt(MappingId m, int filter, int attr, int value) {
    return Call::Convention(*this, op::SetFilterAttributeInt, mappingAnd(m, {filter, attr, value}));
}
int ZetServiceClient::SetFilterAttributeDouble(MappingId m, int filter, int attr, double value) {
    return Call::Convention(*this, op::SetFilterAttributeDouble, [&](NdrWriter& w) {
        // The shared prefix is written at once by calling the returned function on w; the double
        // follows separately because mappingAnd carries only 32-bit integers.
        mappingAnd(m, {filter, attr})(w);
        w.f64(value);
    });
}
int ZetServiceClient::SetFilterAttributeFloatArray(MappingId m, int filter, int attr, int count,
                                                   const float* v) {
    if (!countOk(count) || (count && !v)) return -1;
    return Call::Convention(*this, op::SetFilterAttributeFloatArray, [&](NdrWriter& w) {
        mappingAnd(m, {filter, attr, count})(w);
        w.conformantArray(std::span<const float>(v, size_t(count)));
    });
}
int ZetServiceClient::SetFilterAttributeString(MappingId m, int filter, int attr,
                                               const char* text) {
    const std::vector<char> t = sentText(text);
    if (!countOk(int(t.size()))) return -1;
    return Call::Convention(*this, op::SetFilterAttributeString, [&](NdrWriter& w) {
        // As in SetAttributeString, the length sent includes the terminator.
        mappingAnd(m, {filter, attr, int32_t(t.size())})(w);
        w.conformantArray(std::span<const char>(t));
    });
}
int ZetServiceClient::GetFilterAttributeInt(MappingId m, int filter, int attr, int* value) {
    return getLong(*this, ZET_CONVENTION, op::GetFilterAttributeInt, mappingAnd(m, {filter, attr}),
                   value);
}
int ZetServiceClient::GetFilterAttributeDouble(MappingId m, int filter, int attr, double* value) {
    double v = 0;
    const int rc =
        Call::Convention(*this, op::GetFilterAttributeDouble, mappingAnd(m, {filter, attr}),
                         [&](NdrReader& r) { v = r.f64(); });
    // *value changes only when the service answered true.
    if (rc == 0 && value) *value = v;
    return rc;
}
int ZetServiceClient::GetFilterAttributeFloatArray(MappingId m, int filter, int attr, int count,
                                                   float* v) {
    // count appears both in the inputs and as the size to check the answer against; changing one
    // without the other would make good answers fail.
    return getArray<float>(*this, op::GetFilterAttributeFloatArray,
                           mappingAnd(m, {filter, attr, count}), count, v);
}
int ZetServiceClient::GetFilterAttributeString(MappingId m, int filter, int attr, int length,
                                               char* text) {
    return getText(*this, op::GetFilterAttributeString, mappingAnd(m, {filter, attr, length}),
                   length, text);
}
int ZetServiceClient::GetNumAvailableFilterAttributes(MappingId m, int filter, int* n) {
    return getLong(*this, ZET_CONVENTION, op::GetNumAvailableFilterAttributes,
                   mappingAnd(m, {filter}), n);
}
int ZetServiceClient::GetAvailableFilterAttributes(MappingId m, int filter, int n,
                                                   AttributeDescriptor* out) {
    return getDescriptors(*this, op::GetAvailableFilterAttributes, mappingAnd(m, {filter, n}), n,
                          out);
}

// This and the next two calls are shorthands for a float array read with -1 as the filter and
// attribute 1, 2 or 3. The array bounds in the parameters are not enforced by the language, so the
// caller must supply 3, 3 and 4 floats. Nothing is written unless the result is 0.
int ZetServiceClient::GetMappingPosition(MappingId m, float p[3]) {
    return GetFilterAttributeFloatArray(m, -1, 1, 3, p);
}
int ZetServiceClient::GetMappingEuler(MappingId m, float e[3]) {
    return GetFilterAttributeFloatArray(m, -1, 2, 3, e);
}
int ZetServiceClient::GetMappingQuaternion(MappingId m, float q[4]) {
    return GetFilterAttributeFloatArray(m, -1, 3, 4, q);
}
