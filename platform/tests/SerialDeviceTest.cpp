// The serial layer on a pseudo-terminal whose slave is linked as COMn in a port folder.
#include "platform/SerialDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace vkplatform;

namespace {

// A pty master, with its slave linked as COM<n> in a fresh folder named by VK_COMPORT_DIR.
class PtyPort : public ::testing::Test {
protected:
    void SetUp() override {
        // Nonblocking, so that readMaster can poll with a limit instead of hanging when nothing
        // arrives.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        // The slave side cannot be opened until the master has been granted and unlocked, so both
        // calls come before the link is made.
        ASSERT_EQ(unlockpt(master), 0);
        char tmpl[] = "/tmp/vkcomXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(symlink(ptsname(master), (dir + "/COM4").c_str()), 0);
        setenv("VK_COMPORT_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VK_COMPORT_DIR");
        // The link goes first, because rmdir removes only an empty folder.
        unlink((dir + "/COM4").c_str());
        rmdir(dir.c_str());
        if (master >= 0) close(master);
    }
    // Collects until n bytes have come or 200 reads are used up. Empty reads sleep 5 ms, so a
    // silent peer costs about one second and the caller gets a short string, which fails its
    // comparison.
    std::string readMaster(size_t n) {
        std::string got;
        for (int i = 0; i < 200 && got.size() < n; ++i) {
            char b[64];
            ssize_t r = read(master, b, sizeof b);
            if (r > 0)
                got.append(b, size_t(r));
            else
                usleep(5000); // a pty master offers no wait on a peer that has not written yet
        }
        return got;
    }
    int master = -1;
    std::string dir;
};

TEST(SerialNames, ComPortsResolveThroughTheFolderOrTtyS) {
    unsetenv("VK_COMPORT_DIR");
    // Without a folder the port number drops by one, so COM12 becomes ttyS11. With a folder the
    // number is kept, as COM5 shows below. Names that are not COM and a number pass through
    // unchanged.
    EXPECT_EQ(ComPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath("COM12"), "/dev/ttyS11");
    EXPECT_EQ(SerialDevicePath("\\\\.\\com3"), "/dev/ttyS2");
    EXPECT_EQ(SerialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath("COMX"), "COMX");
    setenv("VK_COMPORT_DIR", "/run/ports", 1);
    EXPECT_EQ(SerialDevicePath("COM5"), "/run/ports/COM5");
    unsetenv("VK_COMPORT_DIR");
}

TEST_F(PtyPort, OpensRawAndMovesBytesBothWays) {
    SerialDevice d;
    ASSERT_EQ(d.Open("COM4"), SerialError::Success);
    EXPECT_EQ(d.Open("COM4"), SerialError::AlreadyInitialized);
    // Bytes that a terminal in its usual mode could alter or swallow: line feed, carriage return,
    // the common XON and XOFF codes, and values with the high bit set. The closing zero checks
    // that lengths are used, not string ends.
    const unsigned char out[] = {0x80, 0x0A, 0x0D, 0x11, 0x13, 0xFF, 0x00};
    ASSERT_EQ(d.Write(out, sizeof out), long(sizeof out));
    EXPECT_EQ(readMaster(sizeof out), std::string(reinterpret_cast<const char*>(out), sizeof out));

    unsigned char in[16];
    EXPECT_EQ(d.Read(in, sizeof in), 0) << "reads return at once";
    // In cooked mode these would be translated, erase a character or raise an interrupt. Raw mode
    // must hand over all four as they are.
    ASSERT_EQ(write(master, "\r\n\x7f\x03", 4), 4);
    SerialDevice::Ready ready;
    ASSERT_EQ(d.Wait(true, false, 2000, &ready), SerialError::Success);
    EXPECT_TRUE(ready.readable);
    EXPECT_EQ(d.Read(in, sizeof in), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 4), "\r\n\x7f\x03");
    // All four bytes have been read, so a further wait for input has to run out.
    EXPECT_EQ(d.Wait(true, false, 10, &ready), SerialError::Timeout);
    EXPECT_EQ(d.Close(), SerialError::Success);
    // After Close, a read gives -1, unlike the 0 of an open port with no data.
    EXPECT_EQ(d.Read(in, 1), -1);
    EXPECT_EQ(d.SetLine({}), SerialError::InvalidHandle);
}

TEST_F(PtyPort, MissingPortAndNonTerminal) {
    SerialDevice d;
    // The folder holds a link for COM4 only. /dev/null exists but is no terminal, so it gets a
    // different error, and neither failure may leave the device open.
    EXPECT_EQ(d.Open("COM9"), SerialError::FileNotFound);
    EXPECT_EQ(d.Open("/dev/null"), SerialError::InvalidFunction);
    EXPECT_FALSE(d.IsOpen());
}

TEST_F(PtyPort, RatesWithAndWithoutConstants) {
    SerialDevice d;
    ASSERT_EQ(d.Open("COM4"), SerialError::Success);
    // 14400 and 76800 have no usual termios speed constant on Linux, so they test the path for
    // free rates. Each rate is read back from the device, not just accepted.
    for (int baud : {9600, 14400, 38400, 76800, 115200}) {
        ASSERT_EQ(d.SetLine({baud, 8, ParityNone, StopOne}), SerialError::Success) << baud;
        SerialLine l;
        ASSERT_EQ(d.GetLine(&l), SerialError::Success);
        EXPECT_EQ(l.baud, baud);
        EXPECT_EQ(l.dataBits, 8);
        EXPECT_EQ(l.parity, ParityNone);
        EXPECT_EQ(l.stopBits, StopOne);
    }
    ASSERT_EQ(d.SetLine({4800, 7, ParityEven, StopTwo}), SerialError::Success);
    SerialLine l;
    ASSERT_EQ(d.GetLine(&l), SerialError::Success);
    EXPECT_EQ(l.baud, 4800);
    EXPECT_EQ(l.stopBits, StopTwo); // a pty keeps 8 data bits and no parity whatever is asked
    // A rate of 0 is refused as a parameter; in termios, speed 0 means hang up.
    EXPECT_EQ(d.SetLine({0, 8, 0, 0}), SerialError::InvalidParameter);
}

TEST_F(PtyPort, XoffFromThePeerHoldsOutputUntilXon) {
    SerialDevice d;
    ASSERT_EQ(d.Open("COM4"), SerialError::Success);
    // The first byte restarts output and the second stops it. Values other than the usual pair
    // show that the caller's choice reaches the device.
    ASSERT_EQ(d.SetFlow(SerialFlow::Software, 0xF7, 0xF8), SerialError::Success);
    EXPECT_EQ(d.Flow(), int(SerialFlow::Software));
    uint8_t xon = 0, xoff = 0;
    ASSERT_TRUE(d.FlowChars(&xon, &xoff));
    EXPECT_EQ(xon, 0xF7);
    EXPECT_EQ(xoff, 0xF8);

    ASSERT_EQ(write(master, "\xF8", 1), 1);
    SerialDevice::Ready ready;
    // the stop byte is taken by the line discipline; output stays held, and the wait is bounded
    for (int i = 0; i < 100 && d.Wait(false, true, 0, &ready) == SerialError::Success; ++i)
        usleep(2000);
    // The loop above gives the stop byte up to 100 turns of 2 ms to take effect. From here on the
    // port must stay unwritable, and a write is answered with 0 bytes taken, not with an error.
    EXPECT_EQ(d.Wait(false, true, 50, &ready), SerialError::Timeout);
    EXPECT_EQ(d.Write("A", 1), 0);
    ASSERT_EQ(write(master, "\xF7", 1), 1);
    ASSERT_EQ(d.Wait(false, true, 2000, &ready), SerialError::Success);
    EXPECT_TRUE(ready.writable);
    EXPECT_EQ(d.Write("A", 1), 1);
    EXPECT_EQ(readMaster(1), "A");
    unsigned char b[4];
    // The peer sent two bytes, 0xF8 and 0xF7, yet nothing is left to read.
    EXPECT_EQ(d.Read(b, sizeof b), 0) << "flow bytes never reach the reader";

    ASSERT_EQ(d.SetFlow(SerialFlow::None), SerialError::Success);
    EXPECT_EQ(d.Flow(), int(SerialFlow::None));
}

TEST_F(PtyPort, PurgeDropsReceivedBytes) {
    SerialDevice d;
    ASSERT_EQ(d.Open("COM4"), SerialError::Success);
    ASSERT_EQ(write(master, "xyz", 3), 3);
    SerialDevice::Ready ready;
    // The bytes need a moment to cross the pseudo-terminal, so the count is taken only after the
    // port reports input.
    ASSERT_EQ(d.Wait(true, false, 2000, &ready), SerialError::Success);
    EXPECT_EQ(d.InputWaiting(), 3);
    EXPECT_EQ(d.OutputWaiting(), 0);
    EXPECT_EQ(d.Purge(true, true), SerialError::Success);
    EXPECT_EQ(d.InputWaiting(), 0);
}

TEST_F(PtyPort, NoModemLinesOnAPseudoTerminal) {
    SerialDevice d;
    ASSERT_EQ(d.Open("COM4"), SerialError::Success);
    unsigned bits = 99;
    // A pseudo-terminal has no modem lines, so these calls must return false while the port itself
    // stays usable.
    EXPECT_FALSE(d.ModemStatus(&bits));
    EXPECT_FALSE(d.SetDtr(true));
    EXPECT_FALSE(d.SetRts(false));
}

TEST_F(PtyPort, SecondOpenFailsInThisAndAnotherProcess) {
    SerialDevice a;
    ASSERT_EQ(a.Open("COM4"), SerialError::Success);
    SerialDevice b;
    // The claim holds between two objects in one process as well as between processes.
    EXPECT_EQ(b.Open("COM4"), SerialError::AccessDenied);
    // through the device path, not the link, too
    EXPECT_EQ(b.Open(ptsname(master)), SerialError::AccessDenied);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SerialDevice c;
        // The error code travels as the exit status. Using _exit also keeps the child from running
        // the destructor of its inherited copy of a.
        _exit(c.Open("COM4"));
    }
    int status = 0;
    // The child is waited for before a closes, so its attempt is certain to meet a port in use.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), SerialError::AccessDenied);

    a.Close();
    EXPECT_EQ(b.Open("COM4"), SerialError::Success) << "free again once closed";
}

} // namespace
