// A recording server of the rendering server's procedure interface for the RPC transport's
// tests: every call becomes a line of text, answered with a chosen result.
#pragma once

#include "QsaVaneRPC.h"
#include "VaneRpcServer.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rpcfixture {

using vanerpc::Object;

// Records every call as a line of text and answers `result` (or what a hook says).
class Recorder : public vanerpc::Handler {
public:
    int result = 1;
    std::vector<uint8_t> queryAnswer; // bytes put into a query's buffer
    vanerpc::HandleImage image = {};
    vanerpc::ExecuteOut executeOut;
    vanerpc::ExecuteIn executeIn;
    uint32_t fileSize = 0;
    std::vector<uint8_t> fileData;

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> l(m_);
        return calls_;
    }
    std::string Last() {
        std::lock_guard<std::mutex> l(m_);
        return calls_.empty() ? "" : calls_.back();
    }
    void Clear() {
        std::lock_guard<std::mutex> l(m_);
        calls_.clear();
    }

    int Init(int d, int h, int s, int f) override;
    void Locate(Object k, int o, const float p[6]) override;
    void LocateEx(Object k, int o, std::span<const uint8_t> r) override;
    void UpdateAudio() override;
    int Close(int d, int h) override;
    void CloseAll() override;
    int HoldAudio(int f) override;
    int TestAvane(int h) override;
    int ResetAvane(int h) override;
    int Define(Object k, int o, int t, int c, const std::vector<uint8_t>* v) override;
    int Query(Object k, int o, int t, int c, std::vector<uint8_t>* out) override;
    void AmplfySource(int s, float g) override;
    int SelectSource(int s, int c) override;
    int PmeterSource(int s, float* level) override;
    int SetRelPos(int a, int b, float x, float y, float z) override;
    int FetchValue(int w) override;
    int FetchText(vanerpc::TextKind k, int i, size_t len, std::string& text) override;
    int OpenWave(const std::string& n, int mode, const uint8_t* d,
                 vanerpc::HandleImage& h) override;
    int CloseWave(int w) override;
    int CtrlWave(int s, int w, int c, const int32_t* v, vanerpc::HandleImage& h) override;
    int WriteFileChunk(const std::string& n, int t, int o, const std::vector<uint8_t>& d) override;
    int QueryFile(const std::string& n, int mode, int o, uint32_t cap, uint32_t* size,
                  std::vector<uint8_t>& data) override;
    int RenameFile(const std::string& a, int at, const std::string& b, int bt) override;
    int RemoveFile(const std::string& n, int t) override;
    void UpdateDatabaseEntry(const std::string& n, int k) override;
    int ServerDescription(int k, std::string& list, std::string& server,
                          std::string& revision) override;
    int SetClock(int a, double t) override;
    int GetClock(int a, double* t) override;
    int SyncClock(int a, int b, double t) override;
    int QueueEvents(int a, double t, int b) override;
    int SetEvents() override;
    int ClearEvents(int a, double f, double t) override;
    int LoadEvents(int a, const std::string& f) override;
    int SaveEvents(int a, const std::string& f) override;
    int Execute(const vanerpc::ExecuteIn& in, vanerpc::ExecuteOut& out) override;

private:
    template <class... A> int rec(const std::string& what, A... args);
    std::mutex m_;
    std::vector<std::string> calls_;
};

// A recording server on a free port, and the number n that reaches it (5440 + n).
struct Served {
    Served() { start(0); }
    void start(uint16_t port);
    Recorder recorder;
    std::unique_ptr<rpc::Server> server;
    bool ok = false;
    int number = 0;
};

class RpcTransport : public ::testing::Test {
protected:
    RpcTransport() : rpc("127.0.0.1", served.number, [this] { return now; }) {}
    Served served;
    int64_t now = 1000;
    QsaVaneRPC rpc;
    Recorder& rec() { return served.recorder; }
};

} // namespace rpcfixture
