// Frames cut short by a quiet line: each is taken, logged and answered from the bytes that came,
// never from bytes past its end.
#include "LegacySerialServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(LegacyFrame, CutShortFramesReadOnlyTheirOwnBytes) {
    const std::vector<std::vector<uint8_t>> frames = {
        {0xFD},       // text echo without its count
        {0xFD, 0x05}, // text echo with a count and no text
        {0xA0},       // router without its number
        {0xE0, 0x01}, // router with half its number
        {0xD0, 0x40}, // close_wave with half a long wave number
        {0x90, 0x40}, // ctrl_wave with half a long wave number
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(::testing::PrintToString(frame));
        vkstandin::SceneState scene;
        int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(sink, 0);
        {
            vkstandin::LegacySerialServer server(scene, sink, {}, {});
            server.Feed(frame.data(), frame.size());
            server.Idle();
            EXPECT_EQ(server.Frames().size(), 1u);
        }
        ::close(sink);
    }
}

} // namespace
