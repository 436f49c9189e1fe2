/*
 * Answers numbered remote calls by running them on a set of ZetServer cores, each found by its
 * shared-memory id. AddServer configures, opens and starts a core before it joins the set. For a
 * request, Dispatch sets up the reader and writer, call looks up the core and runs the stub from
 * the procedure table, and Dispatch adds the result after the stub's output values. A missing core
 * is a normal answer with a failing result, while malformed arguments refuse the whole call. A
 * configured fault can delay, falsify or cut answers, and an open journal records each call.
 */
#include "ZetManager.h"

#include "ZetService.h"
#include "rpc/Status.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace zetmanager {
namespace {

using rpc::NdrReader;
using rpc::NdrWriter;
namespace op = zetservice;

constexpr float kServiceVersion = 2.654f;

// Given to every core by AddServer; types other than the offset filter yield null.
ATFilter* makeFilter(int type) {
    return type == ATFilter::kOffsetFilter ? new OffsetFilter() : nullptr;
}

// A count a caller sends: 0..kMaxCount, else the stub is refused.
bool readCount(NdrReader& r, int32_t& n) {
    // The limit bounds what the stubs allocate for a caller. Marking the reader as failed lets one
    // ok() test cover both a bad count and missing data.
    n = r.i32();
    if (n < 0 || uint32_t(n) > op::kMaxCount) r.fail();
    return r.ok();
}

// An [in, size_is(n)] array whose maximum count must be n.
template <class T> bool readIn(NdrReader& r, int32_t n, std::vector<T>& v) {
    return r.conformantArray(v, uint32_t(n), op::kMaxCount);
}

// A sent text of `length` bytes, used up to its first NUL.
bool readText(NdrReader& r, int32_t length, std::string& text) {
    std::vector<char> v;
    if (!readIn(r, length, v)) return false;
    // strnlen stops at the end of the array when there is no NUL: the five bytes "ab\0cd" give
    // "ab", while five letters are used whole.
    text.assign(v.data(), strnlen(v.data(), v.size()));
    return true;
}

// Sends the whole buffer, including what follows the NUL, so that the array has the size the
// caller asked for.
void writeText(NdrWriter& w, const std::vector<char>& buf) {
    w.conformantArray(std::span<const char>(buf));
}

void writeDescriptors(NdrWriter& w, const std::vector<AttributeDescriptor>& d) {
    // The element count goes first, as in any conformant array; the descriptors follow one by one.
    w.u32(uint32_t(d.size()));
    for (const AttributeDescriptor& x : d) op::WriteDescriptor(w, x);
}

// One call as its procedure sees it: the core it names (null when there is none, or the call is
// falsified), the mapping it names, and the result it answers.
struct Call {
    const std::vector<std::unique_ptr<ZetServer>>& cores;
    NdrReader& r;
    NdrWriter& w;
    ZetServer* core = nullptr;
    MappingId key{};
    // Kept apart from the null core because procedures that name no core, such as GetMappingSize,
    // have to test it themselves.
    bool falsified = false;
    int32_t ret = 0;

    int32_t i() { return r.i32(); }
};

// How a procedure names its core: not at all, by a shared-memory id, or by a mapping's id.
enum class Names { Nothing, Core, Mapping };

// One row of the table below: the operation number, its name for the journal, what call must read
// to find the core, and the stub.
struct Procedure {
    uint16_t op;
    const char* name;
    Names names;
    bool (*stub)(Call&); // false: the stub data is refused
};

// Each procedure's stub; every one reads its arguments before it tests the core.
constexpr Procedure kProcedures[] = {
    {op::Procedure0, "Procedure0", Names::Nothing, [](Call& c) { return c.ret = 1, true; }},
    {op::Procedure1, "Procedure1", Names::Nothing,
     [](Call& c) {
         // Stubs write only their output values; the result in ret is appended by Dispatch.
         c.w.f32(kServiceVersion);
         return c.ret = 1, true;
     }},
    {op::Procedure2, "Procedure2", Names::Nothing, // number of cores
     [](Call& c) {
         // Two arguments are read and dropped. They still have to be consumed, since Dispatch
         // requires the reader to be done afterwards.
         c.i();
         c.i();
         c.ret = int32_t(c.cores.size());
         return c.r.ok();
     }},
    {op::IsOpen, "IsOpen", Names::Core,
     [](Call& c) { return c.ret = c.core && c.core->IsOpen(), true; }},
    {op::Procedure4, "Procedure4", Names::Core, // the device type and port
     [](Call& c) {
         // Zeros stand in when there is no core, so the answer has the same layout on success and
         // failure; the other getters do likewise.
         int type = 0, port = 0;
         c.ret = c.core && c.core->GetDevice(&type, &port);
         c.w.i32(type);
         c.w.i32(port);
         return true;
     }},
    {op::Close, "Close", Names::Core,
     [](Call& c) { return c.ret = c.core && c.core->Close(), true; }},
    {op::Procedure6, "Procedure6", Names::Core,
     [](Call& c) { return c.ret = c.core && c.core->StartThread(), true; }},
    {op::Procedure7, "Procedure7", Names::Core,
     [](Call& c) { return c.ret = c.core && c.core->StopThread(true), true; }},
    {op::Procedure8, "Procedure8", Names::Core,
     [](Call& c) { return c.ret = c.core && c.core->ZeroAzimuth(), true; }},
    {op::Procedure9, "Procedure9", Names::Core,
     [](Call& c) { return c.ret = c.core && c.core->UnzeroAzimuth(), true; }},
    {op::Procedure10, "Procedure10", Names::Core,
     [](Call& c) {
         int count = 0;
         c.ret = c.core && c.core->GetMessageCount(&count);
         c.w.i32(count);
         return true;
     }},
    {op::GetMessage, "GetMessage", Names::Core,
     [](Call& c) {
         const int32_t index = c.i();
         int32_t n = 0;
         if (!readCount(c.r, n)) return false;
         int64_t time = 0;
         int level = 0;
         // Zero-filled, so a failing call still answers n zero bytes.
         std::vector<char> text(size_t(n), 0);
         // With n of 0 there is no room even for a NUL, so the core is not asked and the result is
         // false.
         c.ret = c.core && n > 0 && c.core->GetMessage(index, &time, &level, n, text.data());
         // The core's 64-bit time is narrowed to 32 bits in the answer.
         c.w.i32(int32_t(time));
         c.w.i32(level);
         writeText(c.w, text);
         return true;
     }},
    {op::SetAttributeInt, "SetAttributeInt", Names::Core,
     [](Call& c) {
         // Separate declarators are evaluated from left to right, so id is read before value; as
         // arguments of one function call their order would be unspecified.
         const int32_t id = c.i(), value = c.i();
         // ok() is tested before the core is called, so a request that ends too early changes
         // nothing.
         c.ret = c.r.ok() && c.core && c.core->SetAttributeInt(id, value);
         return c.r.ok();
     }},
    {op::SetAttributeFloatArray, "SetAttributeFloatArray", Names::Core,
     [](Call& c) {
         const int32_t id = c.i();
         int32_t n = 0;
         std::vector<float> v;
         // The count is sent twice, as an argument and as the array's own maximum; a mismatch
         // refuses the stub before the core is touched.
         if (!readCount(c.r, n) || !readIn(c.r, n, v)) return false;
         c.ret = c.core && c.core->SetAttributeFloatArray(id, n, v.data());
         return true;
     }},
    {op::SetAttributeString, "SetAttributeString", Names::Core,
     [](Call& c) {
         const int32_t id = c.i();
         int32_t n = 0;
         std::string text;
         if (!readCount(c.r, n) || !readText(c.r, n, text)) return false;
         c.ret = c.core && c.core->SetAttributeString(id, text.c_str());
         return true;
     }},
    {op::GetAttributeInt, "GetAttributeInt", Names::Core,
     [](Call& c) {
         const int32_t id = c.i();
         int v = 0;
         c.ret = c.r.ok() && c.core && c.core->GetAttributeInt(id, &v);
         c.w.i32(v);
         return c.r.ok();
     }},
    {op::GetAttributeFloatArray, "GetAttributeFloatArray", Names::Core,
     [](Call& c) {
         const int32_t id = c.i();
         int32_t n = 0;
         if (!readCount(c.r, n)) return false;
         // At most kMaxCount elements, as readCount has checked; those the core leaves alone go
         // out as 0.
         std::vector<float> v(size_t(n), 0.0f);
         c.ret = c.core && c.core->GetAttributeFloatArray(id, n, v.data());
         c.w.conformantArray(std::span<const float>(v));
         return true;
     }},
    {op::GetAttributeString, "GetAttributeString", Names::Core,
     [](Call& c) {
         const int32_t id = c.i();
         int32_t n = 0;
         if (!readCount(c.r, n)) return false;
         std::vector<char> text(size_t(n), 0);
         c.ret = c.core && n > 0 && c.core->GetAttributeString(id, n, text.data());
         writeText(c.w, text);
         return true;
     }},
    {op::GetNumAvailableAttributes, "GetNumAvailableAttributes", Names::Core,
     [](Call& c) {
         int v = 0;
         c.ret = c.core && c.core->GetNumAvailableAttributes(&v);
         c.w.i32(v);
         return true;
     }},
    {op::GetAvailableAttributes, "GetAvailableAttributes", Names::Core,
     [](Call& c) {
         int32_t n = 0;
         if (!readCount(c.r, n)) return false;
         std::vector<AttributeDescriptor> d(size_t(n), AttributeDescriptor{});
         // Passes n as the capacity; entries the core does not fill are answered as
         // value-initialised descriptors.
         c.ret = c.core && c.core->GetAvailableAttributes(n, d.data());
         writeDescriptors(c.w, d);
         return true;
     }},
    {op::SetMapping, "SetMapping", Names::Mapping,
     [](Call& c) {
         const int32_t station = c.i();
         // The second integer is consumed but not used.
         c.i();
         // The core was found from the id inside the key, and the key then names the mapping
         // within it.
         c.ret = c.r.ok() && c.core && c.core->SetMapping(c.key, station);
         return c.r.ok();
     }},
    {op::GetMapping, "GetMapping", Names::Mapping,
     [](Call& c) {
         int station = 0;
         c.ret = c.core && c.core->GetMapping(c.key, &station);
         // Answers the id from the key when the mapping exists and 0 when it does not, then the
         // station.
         c.w.i32(c.ret ? c.key.id : 0);
         c.w.i32(station);
         return true;
     }},
    {op::GetMappingSize, "GetMappingSize", Names::Nothing,
     [](Call& c) {
         int total = 0;
         // Adds up the open cores: two with 3 and 2 mappings answer 5. No open core gives 0 and
         // still a true result.
         for (auto& x : c.cores) {
             int k = 0;
             if (x->IsOpen() && x->GetMappingSize(&k)) total += k;
         }
         // This procedure names no core that could be set to null, so the flag decides the result
         // directly.
         c.ret = !c.falsified;
         c.w.i32(total);
         return true;
     }},
    {op::GetMappingList, "GetMappingList", Names::Nothing,
     [](Call& c) {
         // The caller states how many entries it expects, normally the total it got from
         // GetMappingSize.
         int32_t n = 0;
         if (!readCount(c.r, n)) return false;
         std::vector<MappingId> all;
         for (auto& x : c.cores) {
             int k = 0;
             // Applies the same tests as GetMappingSize, so both procedures count the same cores.
             if (!x->IsOpen() || !x->GetMappingSize(&k) || k <= 0) continue;
             std::vector<MappingId> one(static_cast<size_t>(k));
             if (x->GetMappingList(k, one.data())) all.insert(all.end(), one.begin(), one.end());
         }
         // True only on an exact match: asking for 4 when there are 5 answers false, though 4
         // entries are still sent.
         c.ret = !c.falsified && all.size() == size_t(n);
         // Cuts or pads the list so that the number of entries always equals the count written
         // next.
         all.resize(size_t(n));
         c.w.u32(uint32_t(n));
         for (const MappingId& m : all) op::WriteMapping(c.w, m);
         return true;
     }},
    {op::AddFilter, "AddFilter", Names::Mapping,
     [](Call& c) {
         const int32_t type = c.i();
         // The result is a number and not a flag, so failure is -1. The && binds tighter than the
         // ?:, so a bad reader also gives -1.
         c.ret = c.r.ok() && c.core ? c.core->AddFilter(c.key, type) : -1;
         return c.r.ok();
     }},
    {op::ClearFilters, "ClearFilters", Names::Mapping,
     [](Call& c) { return c.ret = c.core && c.core->ClearFilters(c.key), true; }},
    {op::ClearFilter, "ClearFilter", Names::Mapping,
     [](Call& c) {
         const int32_t index = c.i();
         c.ret = c.r.ok() && c.core && c.core->ClearFilter(c.key, index);
         return c.r.ok();
     }},
    {op::GetNumFilters, "GetNumFilters", Names::Mapping,
     [](Call& c) {
         int v = 0;
         c.ret = c.core && c.core->GetNumFilters(c.key, &v);
         c.w.i32(v);
         return true;
     }},
    {op::GetFilterType, "GetFilterType", Names::Mapping,
     [](Call& c) {
         const int32_t index = c.i();
         int v = 0;
         c.ret = c.r.ok() && c.core && c.core->GetFilterType(c.key, index, &v);
         c.w.i32(v);
         return c.r.ok();
     }},
    {op::MoveFilter, "MoveFilter", Names::Mapping,
     [](Call& c) {
         const int32_t index = c.i(), up = c.i();
         // Any nonzero integer counts as true here and in EnableFilter.
         c.ret = c.r.ok() && c.core && c.core->MoveFilter(c.key, index, up != 0);
         return c.r.ok();
     }},
    {op::EnableFilter, "EnableFilter", Names::Mapping,
     [](Call& c) {
         const int32_t index = c.i(), enable = c.i();
         c.ret = c.r.ok() && c.core && c.core->EnableFilter(c.key, index, enable != 0);
         return c.r.ok();
     }},
    {op::GetFilterEnabled, "GetFilterEnabled", Names::Mapping,
     [](Call& c) {
         const int32_t index = c.i();
         bool v = false;
         c.ret = c.r.ok() && c.core && c.core->GetFilterEnabled(c.key, index, &v);
         // A bool is sent as a 32-bit 0 or 1.
         c.w.i32(v ? 1 : 0);
         return c.r.ok();
     }},
    {op::SetFilterAttributeInt, "SetFilterAttributeInt", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i(), id = c.i(), value = c.i();
         c.ret = c.r.ok() && c.core && c.core->SetFilterAttributeInt(c.key, filter, id, value);
         return c.r.ok();
     }},
    {op::SetFilterAttributeDouble, "SetFilterAttributeDouble", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i(), id = c.i();
         // Read after the two integers because the reader takes values in the order they lie in
         // the request.
         const double v = c.r.f64();
         c.ret = c.r.ok() && c.core && c.core->SetFilterAttributeDouble(c.key, filter, id, v);
         return c.r.ok();
     }},
    {op::SetFilterAttributeFloatArray, "SetFilterAttributeFloatArray", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i(), id = c.i();
         int32_t n = 0;
         std::vector<float> v;
         // The || order matters: readIn uses n, so the count has to pass first.
         if (!readCount(c.r, n) || !readIn(c.r, n, v)) return false;
         c.ret = c.core && c.core->SetFilterAttributeFloatArray(c.key, filter, id, n, v.data());
         return true;
     }},
    {op::SetFilterAttributeString, "SetFilterAttributeString", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i(), id = c.i();
         int32_t n = 0;
         std::string text;
         if (!readCount(c.r, n) || !readText(c.r, n, text)) return false;
         c.ret = c.core && c.core->SetFilterAttributeString(c.key, filter, id, text.c_str());
         return true;
     }},
    {op::GetFilterAttributeInt, "GetFilterAttributeInt", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i(), id = c.i();
         int v = 0;
         c.ret = c.r.ok() && c.core && c.core->GetFilterAttributeInt(c.key, filter, id, &v);
         c.w.i32(v);
         return c.r.ok();
     }},
    {op::GetFilterAttributeDouble, "GetFilterAttributeDouble", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i(), id = c.i();
         double v = 0;
         c.ret = c.r.ok() && c.core && c.core->GetFilterAttributeDouble(c.key, filter, id, &v);
         c.w.f64(v);
         return c.r.ok();
     }},
    {op::GetFilterAttributeFloatArray, "GetFilterAttributeFloatArray", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i(), id = c.i();
         int32_t n = 0;
         if (!readCount(c.r, n)) return false;
         std::vector<float> v(size_t(n), 0.0f);
         c.ret = c.core && c.core->GetFilterAttributeFloatArray(c.key, filter, id, n, v.data());
         c.w.conformantArray(std::span<const float>(v));
         return true;
     }},
    {op::GetFilterAttributeString, "GetFilterAttributeString", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i(), id = c.i();
         int32_t n = 0;
         if (!readCount(c.r, n)) return false;
         std::vector<char> text(size_t(n), 0);
         c.ret =
             c.core && n > 0 && c.core->GetFilterAttributeString(c.key, filter, id, n, text.data());
         writeText(c.w, text);
         return true;
     }},
    {op::GetNumAvailableFilterAttributes, "GetNumAvailableFilterAttributes", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i();
         int v = 0;
         c.ret = c.r.ok() && c.core && c.core->GetNumAvailableFilterAttributes(c.key, filter, &v);
         c.w.i32(v);
         return c.r.ok();
     }},
    {op::GetAvailableFilterAttributes, "GetAvailableFilterAttributes", Names::Mapping,
     [](Call& c) {
         const int32_t filter = c.i();
         int32_t n = 0;
         if (!readCount(c.r, n)) return false;
         std::vector<AttributeDescriptor> d(size_t(n), AttributeDescriptor{});
         // Takes n as the room in d, as GetAvailableAttributes does, but for one filter of the
         // mapping.
         c.ret = c.core && c.core->GetAvailableFilterAttributes(c.key, filter, n, d.data());
         writeDescriptors(c.w, d);
         return true;
     }},
};
// call and journal use the operation number as an index into the table, so it needs exactly one
// row for each number.
static_assert(std::size(kProcedures) == op::OpCount);
// Checked at compile time: a row out of order would run the wrong stub, so it stops the build.
static_assert([] {
    for (size_t i = 0; i < std::size(kProcedures); ++i)
        if (kProcedures[i].op != i) return false;
    return true;
}());

} // namespace

// Accepts "refuse", "close-mid", "slow:N" and "false:N". A rejected text leaves the mode alone but
// may already have stored a number, as when N is no operation, so use out only after true.
bool ParseFault(const std::string& text, Fault& out) {
    auto number = [](const std::string& s, int& v) {
        // Digits only and at most nine of them, so the largest value, 999999999, fits an int and
        // atoi cannot overflow.
        if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::atoi(s.c_str());
        return true;
    };
    if (text == "refuse") return out.mode = Fault::Mode::Refuse, true;
    if (text == "close-mid") return out.mode = Fault::Mode::CloseMid, true;
    // rfind from position 0 is a test for the prefix: "slow:250" leaves "250" and sets 250 ms.
    if (text.rfind("slow:", 0) == 0 && number(text.substr(5), out.slowMs))
        return out.mode = Fault::Mode::Slow, true;
    if (text.rfind("false:", 0) == 0 && number(text.substr(6), out.falseOp) &&
        out.falseOp < op::OpCount)
        return out.mode = Fault::Mode::False, true;
    return false;
}

// Splits at any run of whitespace. Quotes have no meaning, so an argument cannot contain a space;
// a blank text gives an empty list.
std::vector<std::string> SplitArgs(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

ZetManager::ZetManager() = default;

ZetManager::~ZetManager() {
    StopAll();
}

// Undoes AddServer in reverse: the thread stops before the device closes. The cores stay in the
// list, so the destructor stops and closes them again after an explicit call.
void ZetManager::StopAll() {
    for (auto& c : cores_) {
        c->StopThread(true);
        c->Close();
    }
}

bool ZetManager::OpenJournal(const std::string& path) {
    // Opening with "w" empties an existing file. After a failure the pointer is null and journal
    // writes nothing.
    journal_.reset(std::fopen(path.c_str(), "w"));
    return journal_ != nullptr;
}

// A core joins the list only after every step has succeeded; on an earlier return the unique_ptr
// destroys it.
bool ZetManager::AddServer(const std::vector<std::string>& args, std::string& error,
                           ZetServer::DriverFactory drivers) {
    // Takes the place of the program name, which argument parsing expects in argv[0].
    std::vector<std::string> words{"VkZET_LT"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in words, so words must be complete before this loop and
    // must not change after it.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    auto core = std::make_unique<ZetServer>();
    // Both factories are set before the options are parsed and the device is opened.
    core->SetFilterFactory(&makeFilter);
    if (drivers) core->SetDriverFactory(std::move(drivers));
    if (!core->ParseOptions(int(words.size()), argv.data())) {
        error = "the server options are refused";
        return false;
    }
    const ZetOptions o = core->Options();
    // Open reports success as 0, unlike the methods tested for true; IsOpen is asked as well.
    if (core->Open(o.deviceType, o.port, false) != 0 || !core->IsOpen()) {
        error = "the device does not open";
        return false;
    }
    // Read again after Open instead of from the copy above, so an id that changed while opening is
    // the one compared.
    const int id = core->Options().sharedMemoryId;
    if (Core(id)) {
        // Ids count from 0 inside but from 1 in the message: id 0 is reported as 1.
        error = "shared-memory id " + std::to_string(id + 1) + " is taken";
        core->Close();
        return false;
    }
    // Started only once the id is known to be free, so the refusal above has no thread to stop.
    core->StartThread();
    cores_.push_back(std::move(core));
    return true;
}

// Searches by the current options of each core. The list keeps ownership; the pointer is null when
// no core has the id.
ZetServer* ZetManager::Core(int id) {
    for (auto& c : cores_)
        if (c->Options().sharedMemoryId == id) return c.get();
    return nullptr;
}

// Writes one JSON object per line, under a lock so that lines from concurrent calls do not mix.
// Numbers past the table are named "?".
void ZetManager::journal(uint16_t opnum, int32_t ret, bool ok) {
    if (!journal_) return;
    std::lock_guard<std::mutex> hold(journalLock_);
    std::fprintf(journal_.get(), "{\"op\":%u,\"name\":\"%s\",\"ok\":%s,\"result\":%d}\n", opnum,
                 opnum < op::OpCount ? kProcedures[opnum].name : "?", ok ? "true" : "false", ret);
    // Flushed after each line, so the journal can be followed while the process runs.
    std::fflush(journal_.get());
}

// Applies from the next Dispatch; a call already under way keeps the copy it took.
void ZetManager::SetFault(const Fault& fault) {
    std::lock_guard<std::mutex> hold(faultLock_);
    fault_ = fault;
}

uint32_t ZetManager::Dispatch(uint16_t opnum, std::span<const uint8_t> in,
                              std::vector<uint8_t>& out) {
    // Copied under the lock, so one call sees one fault from start to end and a slow call does not
    // hold up SetFault while it sleeps.
    Fault fault;
    {
        std::lock_guard<std::mutex> hold(faultLock_);
        fault = fault_;
    }
    if (fault.mode == Fault::Mode::Slow)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.slowMs));
    NdrReader r(in);
    NdrWriter w(out);
    int32_t ret = 0;
    // The reader must also be done after the stub. That test comes after the stub has run, so a
    // call refused here may already have acted on the core.
    const bool ok = call(opnum, fault, r, w, ret) && r.done();
    // Logged before the falsified result is put in: a falsified Procedure0 is recorded with 1
    // while the caller gets 0.
    journal(opnum, ret, ok);
    if (!ok) return rpc::nca::kBadStubData;
    // The result is a 32-bit value on a 4-byte boundary: a text of 5 bytes after its 4-byte count
    // ends at 9, so 3 bytes of padding follow.
    w.align(4);
    // A falsified procedure answers as failing: -1 where the result is a number, else false.
    if (fault.mode == Fault::Mode::False && fault.falseOp == opnum)
        ret = opnum == op::AddFilter || opnum == op::Procedure2 ? -1 : 0;
    w.i32(ret);
    // The answer is cut in the middle: the client must not take it.
    if (fault.mode == Fault::Mode::CloseMid) out.resize(out.size() / 2);
    // A cut answer also returns 0; only its length differs, as when 12 bytes become 6.
    return 0;
}

bool ZetManager::call(uint16_t opnum, const Fault& fault, NdrReader& r, NdrWriter& w,
                      int32_t& ret) {
    // Has to come first, since the number indexes the table on the next line.
    if (opnum >= op::OpCount) return false;
    const Procedure& p = kProcedures[opnum];
    Call c{cores_, r, w};
    c.falsified = fault.mode == Fault::Mode::False && fault.falseOp == opnum;
    if (p.names == Names::Core) {
        // The id is consumed here, so a stub starts reading at the argument after it. An unknown
        // id gives a null core and is no error.
        c.core = Core(r.i32());
        if (!r.ok()) return false;
    } else if (p.names == Names::Mapping) {
        c.key = op::ReadMapping(r);
        if (!r.ok()) return false;
        c.core = Core(c.key.id);
    }
    // Comes after the id or key has been read, so the stub finds the reader at the usual place.
    if (c.falsified) c.core = nullptr; // the call answers false and changes nothing
    const bool ok = p.stub(c);
    // Copied even when the stub refuses its data, so the journal shows the result reached so far.
    ret = c.ret;
    return ok;
}

} // namespace zetmanager
