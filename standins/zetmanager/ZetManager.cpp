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

constexpr const char* kOpNames[op::OpCount] = {
    "Procedure0",
    "Procedure1",
    "Procedure2",
    "IsOpen",
    "Procedure4",
    "Close",
    "Procedure6",
    "Procedure7",
    "Procedure8",
    "Procedure9",
    "Procedure10",
    "GetMessage",
    "SetAttributeInt",
    "SetAttributeFloatArray",
    "SetAttributeString",
    "GetAttributeInt",
    "GetAttributeFloatArray",
    "GetAttributeString",
    "GetNumAvailableAttributes",
    "GetAvailableAttributes",
    "SetMapping",
    "GetMapping",
    "GetMappingSize",
    "GetMappingList",
    "AddFilter",
    "ClearFilters",
    "ClearFilter",
    "GetNumFilters",
    "GetFilterType",
    "MoveFilter",
    "EnableFilter",
    "GetFilterEnabled",
    "SetFilterAttributeInt",
    "SetFilterAttributeDouble",
    "SetFilterAttributeFloatArray",
    "SetFilterAttributeString",
    "GetFilterAttributeInt",
    "GetFilterAttributeDouble",
    "GetFilterAttributeFloatArray",
    "GetFilterAttributeString",
    "GetNumAvailableFilterAttributes",
    "GetAvailableFilterAttributes",
};

ATFilter* makeFilter(int type) {
    return type == ATFilter::kOffsetFilter ? new OffsetFilter() : nullptr;
}

// A count a caller sends: 0..kMaxCount, else the stub is refused.
bool readCount(NdrReader& r, int32_t& n) {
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
    text.assign(v.data(), strnlen(v.data(), v.size()));
    return true;
}

void writeText(NdrWriter& w, const std::vector<char>& buf) {
    w.conformantArray(std::span<const char>(buf));
}

void writeDescriptors(NdrWriter& w, const std::vector<AttributeDescriptor>& d) {
    w.u32(uint32_t(d.size()));
    for (const AttributeDescriptor& x : d) op::WriteDescriptor(w, x);
}

} // namespace

bool ParseFault(const std::string& text, Fault& out) {
    auto number = [](const std::string& s, int& v) {
        if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::atoi(s.c_str());
        return true;
    };
    if (text == "refuse") return out.mode = Fault::Mode::Refuse, true;
    if (text == "close-mid") return out.mode = Fault::Mode::CloseMid, true;
    if (text.rfind("slow:", 0) == 0 && number(text.substr(5), out.slowMs))
        return out.mode = Fault::Mode::Slow, true;
    if (text.rfind("false:", 0) == 0 && number(text.substr(6), out.falseOp) &&
        out.falseOp < op::OpCount)
        return out.mode = Fault::Mode::False, true;
    return false;
}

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

void ZetManager::StopAll() {
    for (auto& c : cores_) {
        c->StopThread(true);
        c->Close();
    }
}

bool ZetManager::OpenJournal(const std::string& path) {
    journal_.reset(std::fopen(path.c_str(), "w"));
    return journal_ != nullptr;
}

bool ZetManager::AddServer(const std::vector<std::string>& args, std::string& error,
                           ZetServer::DriverFactory drivers) {
    std::vector<std::string> words{"VkZET_LT"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    auto core = std::make_unique<ZetServer>();
    core->SetFilterFactory(&makeFilter);
    if (drivers) core->SetDriverFactory(std::move(drivers));
    if (!core->ParseOptions(int(words.size()), argv.data())) {
        error = "the server options are refused";
        return false;
    }
    const ZetOptions o = core->Options();
    if (core->Open(o.deviceType, o.port, false) != 0 || !core->IsOpen()) {
        error = "the device does not open";
        return false;
    }
    const int id = core->Options().sharedMemoryId;
    if (Core(id)) {
        error = "shared-memory id " + std::to_string(id + 1) + " is taken";
        core->Close();
        return false;
    }
    core->StartThread();
    cores_.push_back(std::move(core));
    return true;
}

ZetServer* ZetManager::Core(int id) {
    for (auto& c : cores_)
        if (c->Options().sharedMemoryId == id) return c.get();
    return nullptr;
}

void ZetManager::journal(uint16_t opnum, int32_t ret, bool ok) {
    if (!journal_) return;
    std::lock_guard<std::mutex> hold(journalLock_);
    std::fprintf(journal_.get(), "{\"op\":%u,\"name\":\"%s\",\"ok\":%s,\"result\":%d}\n", opnum,
                 opnum < op::OpCount ? kOpNames[opnum] : "?", ok ? "true" : "false", ret);
    std::fflush(journal_.get());
}

void ZetManager::SetFault(const Fault& fault) {
    std::lock_guard<std::mutex> hold(faultLock_);
    fault_ = fault;
}

uint32_t ZetManager::Dispatch(uint16_t opnum, std::span<const uint8_t> in,
                              std::vector<uint8_t>& out) {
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
    const bool ok = call(opnum, fault, r, w, ret) && r.done();
    journal(opnum, ret, ok);
    if (!ok) return rpc::nca::kBadStubData;
    w.align(4);
    // A falsified procedure answers as failing: -1 where the result is a number, else false.
    if (fault.mode == Fault::Mode::False && fault.falseOp == opnum)
        ret = opnum == op::AddFilter || opnum == op::Procedure2 ? -1 : 0;
    w.i32(ret);
    // The answer is cut in the middle: the client must not take it.
    if (fault.mode == Fault::Mode::CloseMid) out.resize(out.size() / 2);
    return 0;
}

bool ZetManager::call(uint16_t opnum, const Fault& fault, NdrReader& r, NdrWriter& w,
                      int32_t& ret) {
    const bool falsified = fault.mode == Fault::Mode::False && fault.falseOp == opnum;
    auto mapping = [&] { return op::ReadMapping(r); };
    // Procedures 3, 5 and 11 to 19 name a core by its shared-memory id first.
    ZetServer* core = nullptr;
    if (opnum == op::IsOpen || opnum == op::Close || (opnum >= op::Procedure4 && opnum <= 19)) {
        core = Core(r.i32());
        if (!r.ok()) return false;
    }
    // The mapping procedures name theirs by the mapping's id.
    MappingId key{};
    if (opnum == op::SetMapping || opnum == op::GetMapping || opnum >= op::AddFilter) {
        key = mapping();
        if (!r.ok()) return false;
        core = Core(key.id);
    }
    if (falsified) core = nullptr; // the call answers false and changes nothing
    int32_t a = 0, b = 0, c = 0, n = 0;
    switch (opnum) {
    case op::Procedure0:
        ret = 1;
        return true;
    case op::Procedure1:
        w.f32(kServiceVersion);
        ret = 1;
        return true;
    case op::Procedure2: // number of cores
        a = r.i32();
        b = r.i32();
        ret = int32_t(cores_.size());
        return r.ok();
    case op::IsOpen:
        ret = core && core->IsOpen();
        return true;
    case op::Procedure4: { // the device type and port
        int type = 0, port = 0;
        ret = core && core->GetDevice(&type, &port);
        w.i32(type);
        w.i32(port);
        return true;
    }
    case op::Close:
        ret = core && core->Close();
        return true;
    case op::Procedure6:
        ret = core && core->StartThread();
        return true;
    case op::Procedure7:
        ret = core && core->StopThread(true);
        return true;
    case op::Procedure8:
        ret = core && core->ZeroAzimuth();
        return true;
    case op::Procedure9:
        ret = core && core->UnzeroAzimuth();
        return true;
    case op::Procedure10: {
        int count = 0;
        ret = core && core->GetMessageCount(&count);
        w.i32(count);
        return true;
    }
    case op::GetMessage: {
        a = r.i32();
        if (!readCount(r, n)) return false;
        int64_t time = 0;
        int level = 0;
        std::vector<char> text(size_t(n), 0);
        ret = core && n > 0 && core->GetMessage(a, &time, &level, n, text.data());
        w.i32(int32_t(time));
        w.i32(level);
        writeText(w, text);
        return true;
    }
    case op::SetAttributeInt:
        a = r.i32();
        b = r.i32();
        ret = r.ok() && core && core->SetAttributeInt(a, b);
        return r.ok();
    case op::SetAttributeFloatArray: {
        a = r.i32();
        std::vector<float> v;
        if (!readCount(r, n) || !readIn(r, n, v)) return false;
        ret = core && core->SetAttributeFloatArray(a, n, v.data());
        return true;
    }
    case op::SetAttributeString: {
        a = r.i32();
        std::string text;
        if (!readCount(r, n) || !readText(r, n, text)) return false;
        ret = core && core->SetAttributeString(a, text.c_str());
        return true;
    }
    case op::GetAttributeInt: {
        a = r.i32();
        int v = 0;
        ret = r.ok() && core && core->GetAttributeInt(a, &v);
        w.i32(v);
        return r.ok();
    }
    case op::GetAttributeFloatArray: {
        a = r.i32();
        if (!readCount(r, n)) return false;
        std::vector<float> v(size_t(n), 0.0f);
        ret = core && core->GetAttributeFloatArray(a, n, v.data());
        w.conformantArray(std::span<const float>(v));
        return true;
    }
    case op::GetAttributeString: {
        a = r.i32();
        if (!readCount(r, n)) return false;
        std::vector<char> text(size_t(n), 0);
        ret = core && n > 0 && core->GetAttributeString(a, n, text.data());
        writeText(w, text);
        return true;
    }
    case op::GetNumAvailableAttributes: {
        int v = 0;
        ret = core && core->GetNumAvailableAttributes(&v);
        w.i32(v);
        return true;
    }
    case op::GetAvailableAttributes: {
        if (!readCount(r, n)) return false;
        std::vector<AttributeDescriptor> d(size_t(n), AttributeDescriptor{});
        ret = core && core->GetAvailableAttributes(n, d.data());
        writeDescriptors(w, d);
        return true;
    }
    case op::SetMapping:
        a = r.i32();
        b = r.i32();
        ret = r.ok() && core && core->SetMapping(key, a);
        return r.ok();
    case op::GetMapping: {
        int station = 0;
        ret = core && core->GetMapping(key, &station);
        w.i32(ret ? key.id : 0);
        w.i32(station);
        return true;
    }
    case op::GetMappingSize: {
        int total = 0;
        for (auto& x : cores_) {
            int k = 0;
            if (x->IsOpen() && x->GetMappingSize(&k)) total += k;
        }
        ret = !falsified;
        w.i32(total);
        return true;
    }
    case op::GetMappingList: {
        if (!readCount(r, n)) return false;
        std::vector<MappingId> all;
        for (auto& x : cores_) {
            int k = 0;
            if (!x->IsOpen() || !x->GetMappingSize(&k) || k <= 0) continue;
            std::vector<MappingId> one(static_cast<size_t>(k));
            if (x->GetMappingList(k, one.data())) all.insert(all.end(), one.begin(), one.end());
        }
        ret = !falsified && all.size() == size_t(n);
        all.resize(size_t(n));
        w.u32(uint32_t(n));
        for (const MappingId& m : all) op::WriteMapping(w, m);
        return true;
    }
    case op::AddFilter:
        a = r.i32();
        ret = r.ok() && core ? core->AddFilter(key, a) : -1;
        return r.ok();
    case op::ClearFilters:
        ret = core && core->ClearFilters(key);
        return true;
    case op::ClearFilter:
        a = r.i32();
        ret = r.ok() && core && core->ClearFilter(key, a);
        return r.ok();
    case op::GetNumFilters: {
        int v = 0;
        ret = core && core->GetNumFilters(key, &v);
        w.i32(v);
        return true;
    }
    case op::GetFilterType: {
        a = r.i32();
        int v = 0;
        ret = r.ok() && core && core->GetFilterType(key, a, &v);
        w.i32(v);
        return r.ok();
    }
    case op::MoveFilter:
        a = r.i32();
        b = r.i32();
        ret = r.ok() && core && core->MoveFilter(key, a, b != 0);
        return r.ok();
    case op::EnableFilter:
        a = r.i32();
        b = r.i32();
        ret = r.ok() && core && core->EnableFilter(key, a, b != 0);
        return r.ok();
    case op::GetFilterEnabled: {
        a = r.i32();
        bool v = false;
        ret = r.ok() && core && core->GetFilterEnabled(key, a, &v);
        w.i32(v ? 1 : 0);
        return r.ok();
    }
    case op::SetFilterAttributeInt:
        a = r.i32();
        b = r.i32();
        c = r.i32();
        ret = r.ok() && core && core->SetFilterAttributeInt(key, a, b, c);
        return r.ok();
    case op::SetFilterAttributeDouble: {
        a = r.i32();
        b = r.i32();
        const double v = r.f64();
        ret = r.ok() && core && core->SetFilterAttributeDouble(key, a, b, v);
        return r.ok();
    }
    case op::SetFilterAttributeFloatArray: {
        a = r.i32();
        b = r.i32();
        std::vector<float> v;
        if (!readCount(r, n) || !readIn(r, n, v)) return false;
        ret = core && core->SetFilterAttributeFloatArray(key, a, b, n, v.data());
        return true;
    }
    case op::SetFilterAttributeString: {
        a = r.i32();
        b = r.i32();
        std::string text;
        if (!readCount(r, n) || !readText(r, n, text)) return false;
        ret = core && core->SetFilterAttributeString(key, a, b, text.c_str());
        return true;
    }
    case op::GetFilterAttributeInt: {
        a = r.i32();
        b = r.i32();
        int v = 0;
        ret = r.ok() && core && core->GetFilterAttributeInt(key, a, b, &v);
        w.i32(v);
        return r.ok();
    }
    case op::GetFilterAttributeDouble: {
        a = r.i32();
        b = r.i32();
        double v = 0;
        ret = r.ok() && core && core->GetFilterAttributeDouble(key, a, b, &v);
        w.f64(v);
        return r.ok();
    }
    case op::GetFilterAttributeFloatArray: {
        a = r.i32();
        b = r.i32();
        if (!readCount(r, n)) return false;
        std::vector<float> v(size_t(n), 0.0f);
        ret = core && core->GetFilterAttributeFloatArray(key, a, b, n, v.data());
        w.conformantArray(std::span<const float>(v));
        return true;
    }
    case op::GetFilterAttributeString: {
        a = r.i32();
        b = r.i32();
        if (!readCount(r, n)) return false;
        std::vector<char> text(size_t(n), 0);
        ret = core && n > 0 && core->GetFilterAttributeString(key, a, b, n, text.data());
        writeText(w, text);
        return true;
    }
    case op::GetNumAvailableFilterAttributes: {
        a = r.i32();
        int v = 0;
        ret = r.ok() && core && core->GetNumAvailableFilterAttributes(key, a, &v);
        w.i32(v);
        return r.ok();
    }
    case op::GetAvailableFilterAttributes: {
        a = r.i32();
        if (!readCount(r, n)) return false;
        std::vector<AttributeDescriptor> d(size_t(n), AttributeDescriptor{});
        ret = core && core->GetAvailableFilterAttributes(key, a, n, d.data());
        writeDescriptors(w, d);
        return true;
    }
    default:
        return false;
    }
}

} // namespace zetmanager
