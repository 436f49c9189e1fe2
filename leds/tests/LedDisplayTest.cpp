/*
 * Checks the lamp display against a file that stands in for the port and keeps each byte written,
 * so the file's contents show the sequence of port writes. The tests cover the bit mapping, two
 * displays in one process, a display without a port, a mutex held elsewhere, and changes made by
 * separate vkled processes. The shared word and the port file are checked side by side, since a
 * change can reach the first without the second.
 */
#include "SharedStateLedDisplay.h"

#include "ProcessRunner.h"
#include "ShmTestEnv.h"

#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>
#include <vector>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class LedDisplay : public vktest::ShmTest {
protected:
    void SetUp() override {
        ShmTest::SetUp();
        // Process id and test name together give each test a file of its own.
        sink = fs::temp_directory_path() /
               ("led." + std::to_string(::getpid()) + "." +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The file port appends, so bytes left by an earlier run would spoil the comparisons and
        // be read as the starting lamps.
        fs::remove(sink);
    }
    void TearDown() override {
        fs::remove(sink);
        ShmTest::TearDown();
    }
    std::string Bytes() const {
        std::ifstream in(sink, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::unique_ptr<LedPort> Port() { return LedPort::Open("file:" + sink.string()); }
    fs::path sink;
};

} // namespace

TEST(LedPortByte, Modes) {
    struct {
        int32_t bits;
        int mode;
        uint8_t byte;
    } cases[] = {
        {(1 << 0) | (1 << 2) | (1 << 16), 0, 0x05},
        {(1 << 0) | (1 << 2) | (1 << 16), 1, 0x03},
        {0x1F, 0, 0x1F},
        {0x1F0000, 1, 0x3E}, // bits 16-20 drive lines 1-5
        {0xAB00, 0, 0xAB},   // bits 8-15 reach the port in both modes
        {0xAB00, 1, 0xAB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SharedStateLedDisplay::PortByte(c.bits, c.mode), c.byte)
            << std::hex << c.bits << " mode " << c.mode;
}

TEST_F(LedDisplay, ChangesWriteThePortAndAreShared) {
    SharedStateLedDisplay first(Port());
    ASSERT_TRUE(first.HasSharedState());
    EXPECT_TRUE(first.MadeState());
    EXPECT_EQ(first.Attached(), 1);
    EXPECT_TRUE(first.SetBit(0, true));
    EXPECT_TRUE(first.SetBit(2, true));
    EXPECT_TRUE(first.SetBit(16, true));
    EXPECT_FALSE(first.SetBit(21, true));
    EXPECT_EQ(first.Bits(), 0x10005);
    EXPECT_TRUE(first.SetMode(1));
    // One byte for each accepted change: 0x01, then 0x05 with bit 2, 0x05 again because bit 16
    // does not show in mode 0, and 0x03 once mode 1 is set. The refused bit 21 wrote nothing.
    EXPECT_EQ(Bytes(), std::string("\x01\x05\x05\x03", 4));
    {
        // A second opener sees the word and does not read the port into it.
        std::ofstream(sink, std::ios::app) << '\x7f';
        // Had this opener read the port, the 0x7f just appended would have replaced the word.
        SharedStateLedDisplay second(Port());
        EXPECT_FALSE(second.MadeState());
        EXPECT_EQ(second.Attached(), 2);
        EXPECT_EQ(second.Bits(), 0x10005);
        EXPECT_TRUE(second.SetBit(0, false));
        // The first display sees the change at once, as both look at the same memory.
        EXPECT_EQ(first.Bits(), 0x10004);
    }
    // The second display has left its scope, and its destructor took it off the count.
    EXPECT_EQ(first.Attached(), 1);
}

TEST_F(LedDisplay, WithoutPortTheBitsAreStillKept) {
    // With a null port a change still succeeds, and no file appears.
    SharedStateLedDisplay led(nullptr);
    EXPECT_TRUE(led.SetBit(3, true));
    EXPECT_EQ(led.Bits(), 8);
    EXPECT_FALSE(fs::exists(sink));
}

TEST_F(LedDisplay, ABusyMutexSkipsTheChange) {
    SharedStateLedDisplay led(Port());
    // Opens the mutex by the display's default name, so it is the one led waits for.
    auto other = NamedMutex::Open(SharedStateLedDisplay::kName);
    // The mutex is recursive for its owner, so hold it from another thread.
    std::promise<void> taken, done;
    std::thread holder([&] {
        EXPECT_EQ(other->Lock(-1), NamedMutex::LockResult::Acquired);
        taken.set_value();
        done.get_future().wait();
        other->Unlock();
    });
    // Makes sure the other thread has the mutex before the change is tried; otherwise SetBit could
    // win the race.
    taken.get_future().wait();
    // Takes about kLockWaitMs, after which the change is given up and the word stays 0.
    EXPECT_FALSE(led.SetBit(1, true));
    done.set_value();
    holder.join();
    EXPECT_EQ(led.Bits(), 0);
    // The holder has unlocked and been joined, so the same change now goes through.
    EXPECT_TRUE(led.SetBit(1, true));
}

TEST_F(LedDisplay, ProcessesShareTheWordThroughVkled) {
    std::map<std::string, std::string> env{{"VK_LED_PORT", "file:" + sink.string()}};
    std::string vkled = vktest::BinDir() + "/vkled";
    auto a = vktest::RunProcess({vkled, "set", "0", "on"}, env);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    // The next process makes the state again and takes the lamps from the port.
    auto b = vktest::RunProcess({vkled, "set", "2", "on"}, env);
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // The second byte shows that the lamps were carried over: 0x01 read back from the port, plus
    // bit 2, makes 0x05.
    EXPECT_EQ(Bytes(), std::string("\x01\x05", 2));
    {
        // Keeps the state alive between the commands, so they join it instead of making it anew
        // and report two attached.
        SharedStateLedDisplay held(Port());
        auto c = vktest::RunProcess({vkled, "set", "16", "on"}, env);
        ASSERT_EQ(c.exitCode, 0) << c.err;
        // Bit 16 changes the word but not the byte in mode 0; the switch to mode 1 below turns
        // 0x05 into 0x03.
        EXPECT_EQ(c.out, "bits 0x010005 mode 0 attached 2 byte 0x05\n");
        auto d = vktest::RunProcess({vkled, "mode", "1"}, env);
        EXPECT_EQ(d.out, "bits 0x010005 mode 1 attached 2 byte 0x03\n");
        EXPECT_EQ(held.Bits(), 0x10005);
        EXPECT_EQ(held.Mode(), 1);
    }
    // A bit above 20, a state word that is not understood and a missing command must each end with
    // a nonzero exit code.
    for (auto bad :
         {std::vector<std::string>{vkled, "set", "21", "on"},
          std::vector<std::string>{vkled, "set", "1", "maybe"}, std::vector<std::string>{vkled}})
        EXPECT_NE(vktest::RunProcess(bad, env).exitCode, 0);
}
