// libFuzzer entry: the legacy serial decoder on any bytes, fed in two pieces with a quiet line
// between them and at the end, over a scene of its own; answers go to /dev/null.
#include "LegacySerialServer.h"

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink < 0) return 0;
    {
        vkstandin::SceneState scene;
        vkstandin::LegacySerialServer::Options options;
        options.resetLink = [] {};
        vkstandin::LegacySerialServer server(scene, sink, {}, options);
        const size_t half = size / 2;
        server.Feed(data, half);
        server.Idle();
        server.Feed(data + half, size - half);
        server.Idle();
    }
    ::close(sink);
    return 0;
}
