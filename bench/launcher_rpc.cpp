// The launcher's set-orientation call round trip beside a no-op call of a bare server of the
// same rpc/ runtime, in the same run; prints both and their ratio.
#include "ML2Seq.h"
#include "MLEngine.h"
#include "SequencerRpcTarget.h"
#include "rpc/ClientBinding.h"
#include "rpc/Ndr.h"
#include "rpc/Server.h"

#include <QsaVaneNone.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double MedianCallUs(rpc::ClientBinding& c, uint16_t op, const std::vector<uint8_t>& in, int n) {
    std::vector<double> us;
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        out.clear();
        auto t0 = std::chrono::steady_clock::now();
        if (c.Call(op, in, out) != rpc::status::kOk) return -1;
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

} // namespace

int main() {
    QsaVaneNone none;
    MLEngine engine(&none);
    ML2Seq seq(&engine);
    SequencerRpcTarget target(&seq);
    if (target.StartServer(0) != 0) {
        std::fprintf(stderr, "launcher server did not start\n");
        return 1;
    }
    const rpc::SyntaxId noop = rpc::MakeSyntax("4d1c8a80-7a1e-4c33-9a53-3b8ad1f0e001", 1, 0);
    rpc::Server bare;
    bare.Register(noop, 1, [](uint16_t, std::span<const uint8_t>, std::vector<uint8_t>& out) {
        rpc::NdrWriter(out).i32(1);
        return 0u;
    });
    if (!bare.Listen(0) || !bare.Start()) return 1;

    std::vector<uint8_t> pose;
    {
        rpc::NdrWriter w(pose);
        w.i32(0);
        const float p[6] = {0, 0, 0, 0.5f, 0, 0};
        w.fixedArray(std::span<const float>(p, 6));
    }
    rpc::ClientBinding launcher("127.0.0.1", Rpc3dServer::ListeningPort(),
                                Rpc3dServer::Interface());
    rpc::ClientBinding plain("127.0.0.1", bare.Port(), noop);
    const int n = 2000;
    // These results are dropped: 200 calls on each side get the first-call costs out of the way
    // before anything counts.
    MedianCallUs(launcher, 0, pose, 200);
    MedianCallUs(plain, 0, pose, 200);
    double a = 0, b = 0;
    for (int round = 0; round < 3; ++round) {
        a += MedianCallUs(launcher, 0, pose, n);
        b += MedianCallUs(plain, 0, pose, n);
    }
    if (a < 0 || b < 0) return 1;
    // a and b are sums of three medians. Each is divided by 3 for printing, but the 3 cancels in
    // the ratio: sums of 90 and 60 print as 30.0, 20.0 and 1.50.
    std::printf("set-orientation round trip %.1f us, no-op round trip %.1f us, ratio %.2f\n", a / 3,
                b / 3, a / b);
    return 0;
}
