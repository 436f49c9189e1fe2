/*
 * Drives the server association, the client's answer parsing and the procedure dispatcher with
 * arbitrary bytes. RpcFuzzOne takes off the first byte to choose one of the three, and no
 * connection or handler is carried over from one input to the next. Results are not compared with
 * anything, so a problem has to show itself as a crash, a hang or a sanitizer report.
 */
#include "FuzzEntry.h"

#include "../idl/VaneRpcServer.h"
#include "../tests/ProbeInterface.h"
#include "rpc/ClientProtocol.h"
#include "rpc/ServerConnection.h"

#include <span>

namespace {

void serverSide(std::span<const uint8_t> in) {
    // Filled once and kept, since the connection holds a reference to it.
    static const rpc::InterfaceRegistry registry = [] {
        rpc::InterfaceRegistry r;
        r.Add(probe::Syntax(), probe::kOpnumCount, probe::Dispatch);
        return r;
    }();
    rpc::ConnectionSettings settings;
    settings.maxCallStub = 256u << 10;
    settings.secondaryAddress = "5441";
    rpc::ServerConnection conn(registry, settings);
    // fed in two pieces, so that fragments also arrive split
    size_t cut = in.empty() ? 0 : in[0] % (in.size() + 1);
    // The cut lies between 0 and the full size, so either piece may be empty. With 10 bytes and a
    // first byte of 25, 25 % 11 = 3 splits them into 3 and 7. The byte that sets the cut is also
    // part of the stream.
    std::vector<uint8_t> out;
    // After a false result the association is over, so the second piece is not fed.
    if (conn.Receive(in.first(cut), out)) conn.Receive(in.subspan(cut), out);
}

void clientSide(std::span<const uint8_t> in) {
    size_t pos = 0;
    // Takes the next whole fragment off the input. A bad header or a cut-off fragment ends the
    // run, as no more bytes will come.
    auto next = [&](rpc::Header* h, std::span<const uint8_t>* frag) {
        std::span<const uint8_t> rest = in.subspan(pos);
        if (rpc::PeekHeader(rest, h) != rpc::HeaderState::Ready || rest.size() < h->fragLength)
            return false;
        *frag = rest.first(h->fragLength);
        pos += h->fragLength;
        return true;
    };
    rpc::Header h;
    std::span<const uint8_t> frag;
    if (!next(&h, &frag)) return;
    uint16_t xmit = 0;
    // The stream has to open with an acceptable answer to call 1, or the assembler is never
    // reached.
    if (rpc::CheckBindAnswer(h, frag, 1, &xmit) != rpc::status::kOk) return;
    std::vector<uint8_t> out;
    rpc::ResponseAssembler answer(2, 256u << 10, out);
    // Stops at the first step other than More, whether the answer is complete or was refused.
    while (next(&h, &frag))
        if (answer.Take(h, frag) != rpc::ResponseAssembler::Step::More) return;
}

// Answers every procedure with zeros and whatever room it was given.
class NullProcedures : public vanerpc::Handler {
public:
    int Init(int, int, int, int) override { return 0; }
    void Locate(vanerpc::Object, int, const float*) override {}
    void LocateEx(vanerpc::Object, int, std::span<const uint8_t>) override {}
    void UpdateAudio() override {}
    int Close(int, int) override { return 0; }
    void CloseAll() override {}
    int HoldAudio(int) override { return 0; }
    int TestAvane(int) override { return 0; }
    int ResetAvane(int) override { return 0; }
    int Define(vanerpc::Object, int, int, int, const std::vector<uint8_t>*) override { return 0; }
    int Query(vanerpc::Object, int, int, int, std::vector<uint8_t>* out) override {
        // out arrives already sized, so a request for 8 bytes is answered with 11.
        if (out) out->assign(out->size() + 3, 0xEE); // more than asked: must be cut
        return 1;
    }
    void AmplfySource(int, float) override {}
    int SelectSource(int, int) override { return 0; }
    int PmeterSource(int, float*) override { return 0; }
    int SetRelPos(int, int, float, float, float) override { return 0; }
    int FetchValue(int) override { return 0; }
    int FetchText(vanerpc::TextKind, int, size_t, std::string& text) override {
        // 300 characters whatever size was passed in, so smaller requests get more than they asked
        // for.
        text.assign(300, 'x');
        return 1;
    }
    int OpenWave(const std::string&, int, const uint8_t*, vanerpc::HandleImage&) override {
        return 0;
    }
    int CloseWave(int) override { return 0; }
    int CtrlWave(int, int, int, const int32_t*, vanerpc::HandleImage&) override { return 0; }
    int WriteFileChunk(const std::string&, int, int, const std::vector<uint8_t>&) override {
        return 0;
    }
    // Stays within the room given, with size and data in agreement: a capacity of 9 yields 4
    // bytes.
    int QueryFile(const std::string&, int, int, uint32_t capacity, uint32_t* size,
                  std::vector<uint8_t>& data) override {
        *size = capacity / 2;
        data.assign(*size, 1);
        return 0;
    }
    int RenameFile(const std::string&, int, const std::string&, int) override { return 0; }
    int RemoveFile(const std::string&, int) override { return 0; }
    void UpdateDatabaseEntry(const std::string&, int) override {}
    int ServerDescription(int, std::string& a, std::string& b, std::string& c) override {
        // The first two texts are longer than the 1000 and 100 characters the interface allows
        // them, and the third is empty.
        a.assign(2000, 'a');
        b.assign(200, 'b');
        c.clear();
        return 1;
    }
    int SetClock(int, double) override { return 0; }
    int GetClock(int, double*) override { return 0; }
    int SyncClock(int, int, double) override { return 0; }
    int QueueEvents(int, double, int) override { return 0; }
    int SetEvents() override { return 0; }
    int ClearEvents(int, double, double) override { return 0; }
    int LoadEvents(int, const std::string&) override { return 0; }
    int SaveEvents(int, const std::string&) override { return 0; }
    // Text overruns its capacity by 5 and reals by 1, while ints always has 3 entries and so
    // overruns only capacities below 3.
    int Execute(const vanerpc::ExecuteIn& in, vanerpc::ExecuteOut& out) override {
        out.text.assign(size_t(in.textCapacity) + 5, 't');
        out.reals.assign(size_t(in.realCapacity) + 1, 1.0);
        out.ints.assign(3, 1);
        return 1;
    }
};

void procedures(std::span<const uint8_t> in) {
    if (in.empty()) return;
    NullProcedures handler;
    std::vector<uint8_t> out;
    // One byte reaches opnums 0 to 255, which includes values past the last procedure.
    vanerpc::Dispatch(handler, in[0], in.subspan(1), out);
}

} // namespace

// A first byte of 4 goes to the server side, 5 to the client side (5 % 4 = 1) and 7 to the
// procedures (7 % 4 = 3). Even values are thus half of all choices.
int RpcFuzzOne(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::span<const uint8_t> in(data + 1, size - 1);
    if (data[0] % 2 == 0)
        serverSide(in);
    else if (data[0] % 4 == 1)
        clientSide(in);
    else
        procedures(in);
    return 0;
}
