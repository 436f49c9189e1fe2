// The tracker base and its serial port on a pseudo-terminal, and the joystick on a FIFO.
#include "DAQControl.h"
#include "Tracker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/joystick.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks the tracker base without a real device: this minimal subclass fills in the three
// overrides the tests need and leaves everything else to the inherited code. The port tests link
// COMn names in a temporary folder to pseudo-terminals, so that bytes the tracker writes can be
// read at the master end and the reverse. The station tests need no port, but must allocate
// stations before vectors and offsets exist. The joystick test feeds kernel-style events through a
// FIFO from a second thread.
struct BareTracker : Tracker {
    int Boot(int) override { return booted_ = 1; }
    int DeviceStatus(char*, int) override { return 0; }
    int Read(double*) override { return 0; }
    using Tracker::deviceRate_;
};

// A folder of COMn links to pseudo-terminals, named by VK_COMPORT_DIR.
class PortFolder : public ::testing::Test {
protected:
    // mkdtemp rewrites dir_ in place; the variable must be set before a tracker opens a port by
    // number.
    void SetUp() override {
        ASSERT_NE(mkdtemp(dir_), nullptr);
        setenv("VK_COMPORT_DIR", dir_, 1);
    }
    void TearDown() override {
        // The links go first, because rmdir removes only an empty folder.
        for (const auto& l : links_) unlink(l.c_str());
        rmdir(dir_);
        unsetenv("VK_COMPORT_DIR");
        for (int fd : masters_) close(fd);
    }
    // Links COMn to a fresh pty; the master side.
    int Link(int n) {
        int master = -1, slave = -1;
        char name[128];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        // The slave end is closed at once and reached again through its name; the device stays as
        // long as the master is open. The fixture owns the master and closes it in TearDown.
        close(slave);
        const std::string link = std::string(dir_) + "/COM" + std::to_string(n);
        EXPECT_EQ(symlink(name, link.c_str()), 0);
        links_.push_back(link);
        masters_.push_back(master);
        return master;
    }

    char dir_[32] = "/tmp/vkcom-XXXXXX";
    std::vector<std::string> links_;
    std::vector<int> masters_;
};

TEST_F(PortFolder, OpenNamesAndStatus) {
    const int master5 = Link(5);
    Link(12);
    // COM68 exists so that a port number cut to its last two digits would open it: 768 must fail
    // even though 68 is there.
    Link(68);
    BareTracker t;
    EXPECT_EQ(t.Status(), vktrack::rs232port::kNeverOpened);
    // Open returns 3 on success and 0 on failure.
    ASSERT_EQ(t.Open(5, 115200), 3);
    EXPECT_EQ(t.Port(), 5);
    EXPECT_EQ(t.Status(), vktrack::rs232port::kConnected);
    EXPECT_EQ(vktrack::rs232port::PortInTable(5), &t);
    EXPECT_EQ(t.Baud(), 115200);
    ASSERT_EQ(t.Write("ab", 2), 2);
    char got[2];
    ASSERT_EQ(read(master5, got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "ab");
    EXPECT_EQ(t.Close(), 1);
    EXPECT_EQ(t.Status(), vktrack::rs232port::kReset);
    EXPECT_EQ(vktrack::rs232port::PortInTable(5), nullptr);
    ASSERT_EQ(t.Open(12, 9600), 3);
    EXPECT_EQ(t.Port(), 12);
    // Port 768 is COM768, not COM68; it does not exist
    EXPECT_EQ(t.Open(768, 115200), 0);
    EXPECT_EQ(t.Status(), vktrack::rs232port::kFileNotFound);
    EXPECT_STREQ(t.StatusText(), "Unknown port status");
    EXPECT_EQ(t.OpenPort(nullptr, 0, 8, 0, 0), 0);
    EXPECT_EQ(t.Status(), vktrack::rs232port::kNullName);
    // A name beginning with a tilde opens a simulated port without a device. Digits after the
    // tilde give the port number, so "~07Sim" is port 7, while this one is port 0.
    EXPECT_EQ(t.OpenPort("~SimulateOpenPort", 0, 8, 0, 0), 3);
    EXPECT_EQ(t.Status(), vktrack::rs232port::kSimulated);
    EXPECT_EQ(t.Port(), 0);
    EXPECT_EQ(t.Close(), 0);
    EXPECT_EQ(t.OpenPort("~07Sim", 0, 8, 0, 0), 3);
    EXPECT_EQ(t.Port(), 7);
}

TEST_F(PortFolder, LineFormatTimeoutsAndReads) {
    const int master = Link(3);
    BareTracker t;
    ASSERT_EQ(t.Open(3, 115200), 3);
    // Short forms stand for hundreds, 96 for 9600 and 1152 for 115200, while 300 is taken as it
    // is.
    ASSERT_TRUE(t.SetLineFormat(96, 8, 0, 0, 0));
    EXPECT_EQ(t.Baud(), 9600);
    ASSERT_TRUE(t.SetLineFormat(300, 8, 0, 0, 0));
    EXPECT_EQ(t.Baud(), 300);
    ASSERT_TRUE(t.SetLineFormat(1152, 8, 0, 0, 0));
    EXPECT_EQ(t.Baud(), 115200);
    // Non-blocking after open: nothing queued, nothing read
    char buf[16];
    // The qualified name is needed because the subclass's Read(double*) hides the port's Read.
    EXPECT_EQ(t.rs232port::Read(buf, 4), 0);
    EXPECT_FALSE(t.WaitForInput(20, 1));
    ASSERT_EQ(write(master, "OK\r", 3), 3);
    ASSERT_TRUE(t.WaitForInput(1000, 3));
    EXPECT_EQ(t.BytesWaiting(), 3);
    ASSERT_TRUE(t.SetTimeouts(20, -2, -2));
    // The count includes the terminating character, and the buffer is closed with a null.
    EXPECT_EQ(t.ReadUntil(buf, sizeof buf, '\r'), 3);
    EXPECT_STREQ(buf, "OK\r");
    ASSERT_EQ(write(master, "toolongline", 11), 11);
    // A buffer of 5 holds four characters and the null; filling it before the terminator turns up
    // is reported as the negative size, -5.
    EXPECT_EQ(t.ReadUntil(buf, 5, '\r'), -5);
    EXPECT_STREQ(buf, "tool");
    // The result counts the three characters before the terminator, though the terminator is sent
    // as well: four bytes arrive.
    EXPECT_EQ(t.WriteUntil("ABC\rDEF", '\r', true), 3);
    ASSERT_EQ(read(master, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "ABC\r");
    // The peer hangs up: a wait ends at once and says so
    ::close(master);
    // The descriptor is already closed, so it is taken off the list to keep TearDown from closing
    // that number again.
    masters_.clear();
    EXPECT_FALSE(t.WaitForInput(0, 1));
    EXPECT_TRUE(t.HungUp());
}

TEST(TrackerBase, StationsMaskRateAndOffsets) {
    BareTracker t;
    // Before AllocateStations succeeds the accessors return null and the tracker counts as
    // faulted.
    EXPECT_EQ(t.OffsetOf(0), nullptr);
    EXPECT_EQ(t.VectorOf(0), nullptr);
    EXPECT_EQ(t.QuaternionOf(0), nullptr);
    EXPECT_TRUE(t.Faulted());
    EXPECT_FALSE(t.AllocateStations(0));
    EXPECT_FALSE(t.AllocateStations(257));
    ASSERT_TRUE(t.AllocateStations(4));
    EXPECT_EQ(t.VectorOf(4), nullptr);
    EXPECT_FLOAT_EQ(t.QuaternionOf(3)->w, 1);
    // An empty mask is replaced by station 0 alone.
    EXPECT_EQ(t.SetStationMask(0, 0), 1u);
    EXPECT_EQ(t.SetStationMask(5, 0), 5u);
    EXPECT_EQ(t.Rate(), 60);
    t.SetStationMask(0x30, 0); // beyond the four stations
    // Bits 4 and 5 name no allocated station, so none is left to share the rate and it is 0.
    EXPECT_EQ(t.Rate(), 0);
    // Station -1 applies the value to the whole set; components run from 0 to 5, and 5 is roll.
    EXPECT_TRUE(t.SetOffsetComponent(-1, 5, 3.14159));
    EXPECT_FLOAT_EQ(t.OffsetOf(2)->roll, 3.14159f);
    EXPECT_FALSE(t.SetOffsetComponent(0, 6, 1));
    EXPECT_FALSE(t.SetOffsetComponent(4, 0, 1));
    // Of the sixteen bits offered, bits 0 to 2 and bit 15 are kept.
    EXPECT_EQ(t.SetComponents(0xFFFF), 0x8007u);
    // Four bytes leave room for three characters and the null, so the text is cut.
    char text[4];
    t.Description(text, sizeof text);
    EXPECT_STREQ(text, "No ");
    EXPECT_STREQ(DeviceTypeText(8), "VkTraject Simulator");
    EXPECT_STREQ(DeviceTypeText(-1), "Invalid VkTrak Type");
    EXPECT_STREQ(ModelName(38), "Polhemus Patriot Wireless");
    EXPECT_STREQ(ModelName(42), "No Device");
}

TEST(Joystick, AbsentAndOnAFifo) {
    char dir[] = "/tmp/vkjoy-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv("VK_JOYSTICK_DIR", dir, 1);
    {
        // The folder has no js0 yet, so the object gets the id -1 and opening it returns 0.
        JoyStick none(0);
        EXPECT_EQ(none.Id(), -1);
        EXPECT_EQ(none.Open(), 0);
    }
    const std::string fifo = std::string(dir) + "/js0";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        // Opening a FIFO for writing blocks until a reader opens it, so this must run in a thread
        // of its own.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        for (int b = 0; b < 40; ++b) {
            // Buttons 0 and 2 are pressed, which gives 0x5. Forty are sent to go past the 32
            // channels that are kept; the init flag marks events that report the starting state.
            js_event ev{0, int16_t(b == 0 || b == 2), JS_EVENT_BUTTON | JS_EVENT_INIT, uint8_t(b)};
            (void)!::write(fd, &ev, sizeof ev);
        }
        js_event axis{0, 1234, JS_EVENT_AXIS | JS_EVENT_INIT, 1};
        (void)!::write(fd, &axis, sizeof axis);
        // Keeps the writing end open while the checks below run, so they do not meet an end of
        // file.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(fd);
    });
    JoyStick js(0);
    EXPECT_EQ(js.Id(), 0);
    EXPECT_EQ(js.Open(), 1);
    EXPECT_EQ(js.DigitalChannels(), 32);
    EXPECT_EQ(js.DigitalBits(), 0x5u);
    EXPECT_EQ(js.Analog(1), 1234);
    char caps[256];
    ASSERT_EQ(js.Capabilities(caps, sizeof caps), 1);
    EXPECT_NE(std::strstr(caps, "DigiChnls: 32"), nullptr);
    // Joining first makes sure the writer has closed the FIFO before Read is expected to return 0.
    writer.join();
    EXPECT_EQ(js.Read(), 0); // the writer is gone
    unlink(fifo.c_str());
    rmdir(dir);
    unsetenv("VK_JOYSTICK_DIR");
}

} // namespace
