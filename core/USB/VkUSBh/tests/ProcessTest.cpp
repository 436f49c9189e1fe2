// The driver process with simulated devices on its bus, reached through its interface sockets
// by the client handle, and an echo server behind the device.
#include "BackgroundProcess.h"
#include "ChannelEngine.h"
#include "UsbChannelHandle.h"
#include "UsbHandleWire.h"
#include "UsbWire.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vkusbh;
using vktest::BackgroundProcess;
namespace fs = std::filesystem;

namespace {

// A TCP server on a free loopback port that echoes what it receives.
class EchoServer {
public:
    // The address is zeroed, so bind() gets port 0 and the kernel picks a free one; getsockname()
    // reads the choice back. The socket listens before the constructor returns, so a connection
    // can be made as soon as the object exists.
    EchoServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::pipe2(stop_, O_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    // run() polls without a time-out, so only the byte in the stop pipe makes the thread end. The
    // join comes before the closes because the thread uses these descriptors and clients_ without
    // a lock.
    ~EchoServer() {
        ::write(stop_[1], "x", 1);
        thread_.join();
        ::close(fd_);
        ::close(stop_[0]);
        ::close(stop_[1]);
        for (int c : clients_) ::close(c);
    }
    int port() const { return port_; }

private:
    void run() {
        for (;;) {
            // Slot 0 is the stop pipe, slot 1 the listener, and clients start at slot 2. The list
            // is rebuilt on each pass, so a client accepted in this pass is first polled in the
            // next.
            std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
            for (int c : clients_) fds.push_back({c, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) return;
            if (fds[0].revents) return;
            if (fds[1].revents) clients_.push_back(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                char b[8192];
                ssize_t n = ::recv(fds[i].fd, b, sizeof b, 0);
                if (n <= 0) {
                    ::shutdown(fds[i].fd, SHUT_RDWR);
                    continue;
                }
                // send() may take less than it is offered, so the rest is sent from where it
                // stopped. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE
                // that would end the whole test program.
                for (ssize_t at = 0; at < n;) {
                    ssize_t w = ::send(fds[i].fd, b + at, size_t(n - at), MSG_NOSIGNAL);
                    if (w <= 0) break;
                    at += w;
                }
            }
        }
    }
    int fd_ = -1, port_ = 0, stop_[2] = {-1, -1};
    std::vector<int> clients_;
    std::thread thread_;
};

std::string Bin(const std::string& name) {
    return std::string(VK_BIN_DIR) + "/" + name;
}

class DriverProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vkusbh-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        bus_ = dir_ + "/bus";
        StartDriver({});
    }
    // Returns only once the driver says it is serving, so a device plugged in afterwards finds the
    // bus ready. A failed ASSERT leaves only this function, but as it runs within SetUp(), gtest
    // then does not run the test body.
    void StartDriver(const std::map<std::string, std::string>& env) {
        driver_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{Bin("VkUSBh"), "--dir", dir_, "--sim", bus_}, env);
        ASSERT_TRUE(driver_->WaitForError("VkUSBh: serving")) << driver_->Err();
    }
    // The device goes first and the driver must then exit with 0 on SIGTERM, so every test on this
    // fixture also checks an orderly stop. The folder is removed last because the driver's sockets
    // live in it. driver_ is null when SetUp() failed before starting it.
    void TearDown() override {
        device_.reset();
        if (driver_) {
            driver_->Signal(SIGTERM);
            EXPECT_EQ(driver_->Wait(), 0) << driver_->Err();
        }
        fs::remove_all(dir_);
    }
    // Plugs in a device whose channel 101 reaches the echo server; waits for its interface.
    std::string Plug(std::vector<std::string> extra = {}) {
        // The base is one below the echo server's port: with the server on 40000 the base is
        // 39999, and channel 101 lands on 40000. Higher channels such as 104 land on other ports.
        std::vector<std::string> args = {Bin("vkusbdev"), "--bus", bus_, "--port-base",
                                         std::to_string(echo_.port() - 1)};
        args.insert(args.end(), extra.begin(), extra.end());
        device_ = std::make_unique<BackgroundProcess>(args);
        // The path is what follows the prefix on the last offering line: if that line starts at
        // offset 0, the path starts at 17, the prefix's length, and runs to the newline. An empty
        // string means that no such line came, so callers check for it.
        std::string prefix = "VkUSBh: offering ";
        if (!driver_->WaitForError(prefix)) return {};
        const std::string err = driver_->Err();
        size_t at = err.rfind(prefix) + prefix.size();
        return err.substr(at, err.find('\n', at) - at);
    }
    // Gives the open status from the 4-byte answer, or 0xFFFFFFFF when the request itself failed
    // or the answer had another size. A refused or timed-out open is therefore an ordinary status
    // here, not a failed request.
    static uint32_t Connect(UsbChannelHandle& h, uint16_t channel, uint32_t readTimeout = 1000,
                            uint32_t inputLength = 30) {
        VkUsbConnectRequest r{30, channel, 4096, 4096, readTimeout, 1000, {0, 0}};
        // The buffer is larger than the request, so a caller can pass a wrong inputLength without
        // the handle reading past its end.
        uint8_t in[40] = {};
        std::memcpy(in, &r, sizeof r);
        uint32_t status = 0xFFFFFFFF, got = 0;
        if (!h.Control(IOCTL_VKUSBH_CONNECT, in, inputLength, &status, 4, &got) || got != 4)
            return 0xFFFFFFFF;
        return status;
    }
    // Writes the text once, then gathers reads until as many bytes are back, since a stream may
    // return them in pieces. It gives up after 10 reads and returns what it has, so a comparison
    // shows how far the echo came. Failures come back as text for the same reason.
    static std::string Echo(UsbChannelHandle& h, const std::string& text) {
        uint32_t written = 0;
        if (!h.Write(text.data(), uint32_t(text.size()), &written) || written != text.size())
            return "write failed";
        std::string got;
        for (int i = 0; i < 10 && got.size() < text.size(); ++i) {
            char b[8192];
            uint32_t n = 0;
            if (!h.Read(b, sizeof b, &n)) return "read failed";
            got.append(b, n);
        }
        return got;
    }

    std::string dir_, bus_;
    EchoServer echo_;
    std::unique_ptr<BackgroundProcess> driver_, device_;
};

} // namespace

// connect() on path from a child that runs as nobody, in group gid only: 0 or the errno.
int ConnectAs(const std::string& path, gid_t gid) {
    // The child reports through its exit status and leaves with _exit(), so it runs none of the
    // parent's exit handlers or destructors. The result is -1 if a signal ended it.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The groups must change before the user: once setuid() has given up root, the process may
        // no longer call setgroups() or choose its group. 99 marks a child that could not change
        // its identity, so it is not taken for a successful connect.
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(65534) != 0) ::_exit(99);
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DriverProcess, OnlyTheUsbGroupMayOpenHandles) {
    std::string path = Plug();
    ASSERT_FALSE(path.empty());
    struct stat folder {
    }, socket{};
    ASSERT_EQ(::stat(fs::path(path).parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(path.c_str(), &socket), 0);
    // The mask drops the file type bits and keeps the permissions. Connecting needs search
    // permission on the folder and write permission on the socket; 0750 and 0660 give both to the
    // group and neither to others.
    EXPECT_EQ(folder.st_mode & 07777, 0750u);
    EXPECT_EQ(socket.st_mode & 07777, 0660u);
    const struct group* usb = ::getgrnam("plugdev");
    // The mode checks above run for any user; those below need root, because the child in
    // ConnectAs() has to take on another user and group.
    if (!usb || ::geteuid() != 0) GTEST_SKIP() << "needs root and the plugdev group";
    EXPECT_EQ(socket.st_gid, usb->gr_gid);
    EXPECT_EQ(folder.st_gid, usb->gr_gid);
    // mkdtemp() creates the folder with mode 0700. Left so, it would stop both children with
    // EACCES, and the second check would pass without ever reaching the socket's own folder.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0); // the test's own folder is private
    EXPECT_EQ(ConnectAs(path, usb->gr_gid), 0);
    EXPECT_EQ(ConnectAs(path, 65534), EACCES); // another user, outside the group
}

TEST_F(DriverProcess, ChannelCarriesBytesBothWays) {
    std::string path = Plug();
    ASSERT_EQ(fs::path(path).parent_path().filename(), kInterfaceGuid);
    UsbChannelHandle h;
    ASSERT_TRUE(h.Open(path));
    ASSERT_EQ(Connect(h, 101), kOpenStatusOpen);
    EXPECT_EQ(Echo(h, "hello"), "hello");
    std::string big(20000, 'x');
    // The repeating alphabet makes lost, doubled or reordered pieces visible, which a run of one
    // letter would hide. The 4096 bytes sent from it equal the ring sizes that Connect() asks for.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    EXPECT_EQ(Echo(h, big.substr(0, 4096)), big.substr(0, 4096));
    // The channel of this handle is still open, so a second connect on it is answered with a
    // status and does not replace the first.
    EXPECT_EQ(Connect(h, 101), kOpenStatusInUse);
}

// The largest rings a handle may ask for are had at once, so the connect is answered in time.
TEST_F(DriverProcess, LargestRingsConnect) {
    std::string path = Plug();
    for (int i = 0; i < 3; ++i) {
        // The open time-out ends at the driver's next tick, however close: a connect made just
        // before one can miss the device's answer (106) whatever its rings, so it may try again.
        uint32_t status = 0;
        // Only status 106 leads to another attempt, each with a fresh handle because h goes out of
        // scope. Any other status ends the loop, and three answers of 106 in a row fail the check
        // after it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            UsbChannelHandle h;
            ASSERT_TRUE(h.Open(path));
            VkUsbConnectRequest r{
                30,   101,   ChannelEngine::kMaxRingBytes, ChannelEngine::kMaxRingBytes, 1000,
                1000, {0, 0}};
            uint32_t got = 0;
            ASSERT_TRUE(h.Control(IOCTL_VKUSBH_CONNECT, &r, 30, &status, 4, &got));
            if (status == 106) continue;
            EXPECT_EQ(status, kOpenStatusOpen) << "connect " << i;
            EXPECT_EQ(Echo(h, "large"), "large");
            break;
        }
        EXPECT_EQ(status, kOpenStatusOpen) << "connect " << i;
    }
}

// Resident memory of a process in kB. For a line such as "VmRSS:   1234 kB" the number is read
// from offset 6; stol() skips the blanks and stops before the unit. Returns -1 if there is no such
// line.
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Writes towards a peer that never takes its data: the driver stops reading the handle's
// socket once its queue is full instead of growing without end.
TEST_F(DriverProcess, WriteQueueOfAHandleIsBounded) {
    std::string path = Plug();
    // A bare socket lets the test send write after write without waiting for answers. With
    // SOCK_SEQPACKET each send() is one message, so header and payload must go out in a single
    // call.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // small rings and a long write time-out: writes wait in the queue once the rings are full
    struct {
        // Packed, so that the request follows its header without padding.
        HandleMessage m;
        VkUsbConnectRequest r;
    } __attribute__((packed))
    connect{{kHandleControl, 1, IOCTL_VKUSBH_CONNECT, 4}, {30, 101, 4096, 4096, 0, 60000, {0, 0}}};
    ASSERT_EQ(::send(fd, &connect, sizeof connect, 0), ssize_t(sizeof connect));
    // The answer is a 16-byte header followed by the 4-byte open status, hence 20 bytes and the
    // copy from offset 16.
    uint8_t reply[20] = {};
    ASSERT_EQ(::recv(fd, reply, sizeof reply, 0), 20);
    uint32_t status;
    std::memcpy(&status, reply + 16, 4);
    ASSERT_EQ(status, kOpenStatusOpen);

    // Measured after the connect, so what the driver set up for this channel does not count as
    // growth.
    const long before = RssKb(driver_->Pid());
    std::vector<uint8_t> packet(sizeof(HandleMessage) + kHandleMaxPayload, 'w');
    size_t sent = 0;
    // Up to 512 MiB is offered, far above the limit checked below, so a driver that kept on
    // reading would fail the test. Normally the loop ends earlier, when the socket stays
    // unwritable for a whole second.
    for (uint32_t tag = 2; sent < (size_t(512) << 20); ++tag) {
        HandleMessage m{kHandleWrite, tag, 0, kHandleMaxPayload};
        std::memcpy(packet.data(), &m, sizeof m);
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0) break; // the driver has stopped taking writes
        if (::send(fd, packet.data(), packet.size(), MSG_DONTWAIT) <= 0) break;
        sent += kHandleMaxPayload;
    }
    const long grown = RssKb(driver_->Pid()) - before;
    // sent also counts packets still waiting in the socket's buffer, so the bound of 64 MiB covers
    // both that buffer and the driver's queue. The memory bound is separate: 48 * 1024 kB is 48
    // MiB.
    EXPECT_LT(sent, size_t(64) << 20) << "bytes the driver took in";
    EXPECT_LT(grown, 48 * 1024) << "kB after " << sent << " bytes written";
    ::close(fd);
}

TEST_F(DriverProcess, FaultsOfTheDeviceGiveTheirStatus) {
    std::string path = Plug({"--refuse", "103"});
    UsbChannelHandle a, b, c;
    ASSERT_TRUE(a.Open(path) && b.Open(path) && c.Open(path));
    EXPECT_EQ(Connect(a, 103), kOpenStatusRefused); // refused on purpose
    EXPECT_EQ(Connect(b, 104), kOpenStatusRefused); // no server behind that channel
    // A request one byte short fails as a whole, so Connect() gives all ones and the reason is in
    // lastStatus(). The connect after it shows that the handle remains usable.
    EXPECT_EQ(Connect(c, 101, 1000, 29), 0xFFFFFFFFu);
    EXPECT_EQ(c.lastStatus(), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(Connect(c, 101), kOpenStatusOpen);
}

TEST_F(DriverProcess, LateAnswerGives106) {
    std::string path = Plug({"--late", "400"});
    UsbChannelHandle h;
    ASSERT_TRUE(h.Open(path));
    // The time-out is reported inside a successful request: its four bytes carry the status. A
    // failed request would have given 0xFFFFFFFF instead.
    EXPECT_EQ(Connect(h, 101), kOpenStatusNoAnswer);
}

TEST_F(DriverProcess, SplitTransfersAndUnknownUnitsKeepTheStream) {
    // Units of an unknown kind must be skipped by exactly their own length, or everything after
    // them would be read at the wrong place. The split makes units arrive across several transfers
    // at the same time.
    std::string path = Plug({"--split", "5", "--unknown"});
    UsbChannelHandle h;
    ASSERT_TRUE(h.Open(path));
    ASSERT_EQ(Connect(h, 101), kOpenStatusOpen);
    EXPECT_EQ(Echo(h, "split into small transfers"), "split into small transfers");
}

TEST_F(DriverProcess, KillingTheDeviceRemovesItsSocketAndFailsAPendingRead) {
    std::string path = Plug();
    UsbChannelHandle h;
    ASSERT_TRUE(h.Open(path));
    // The read time-out of 30000 is long enough that the pending read ends through the device's
    // removal and not by itself.
    ASSERT_EQ(Connect(h, 101, 30000), kOpenStatusOpen);
    // -1 means that the read has not returned yet, 0 that it failed and 1 that it succeeded.
    std::atomic<int> readResult{-1};
    std::thread reader([&] {
        char b[16];
        uint32_t n = 0;
        readResult = h.Read(b, sizeof b, &n) ? 1 : 0;
    });
    // SIGKILL gives the device no chance to announce that it is leaving; the driver has to notice
    // the loss by itself.
    device_->Signal(SIGKILL);
    EXPECT_TRUE(driver_->WaitForError("sim-0 removed"));
    // The reader uses h too, so its last status is looked at only after the thread has ended.
    reader.join();
    EXPECT_EQ(readResult, 0);
    EXPECT_EQ(h.lastStatus(), STATUS_DELETE_PENDING);
    EXPECT_FALSE(fs::exists(path));
    char b[4];
    uint32_t n;
    EXPECT_FALSE(h.Read(b, 4, &n)); // a stub: fails at once
    UsbChannelHandle late;
    EXPECT_FALSE(late.Open(path));
}

TEST_F(DriverProcess, ADeviceThatAnnouncesItsDepartureIsRemovedInOrder) {
    std::string path = Plug({"--leave", "300"});
    UsbChannelHandle h;
    ASSERT_TRUE(h.Open(path));
    // As the read time-out is 30000, the read below can run on this thread: the device's departure
    // ends it long before.
    ASSERT_EQ(Connect(h, 101, 30000), kOpenStatusOpen);
    char b[16];
    uint32_t n = 0;
    EXPECT_FALSE(h.Read(b, sizeof b, &n)); // the pending read ends with the removal
    // The longer text matters: a device that is lost without notice is also reported with "sim-0
    // removed".
    EXPECT_TRUE(driver_->WaitForError("sim-0 removed in order")) << driver_->Err();
    EXPECT_EQ(device_->Wait(), 0) << device_->Err(); // the driver let it go
    EXPECT_FALSE(fs::exists(path));
}

// A private bus with a stand-in login manager on it, which the driver takes as the system bus.
class DriverFollowingSleep : public DriverProcess {
protected:
    // Does not call the base version, because the bus address has to be in the driver's
    // environment when it starts. The order is fixed: the bus daemon prints its address, the login
    // manager joins that bus, and then the driver finds both.
    void SetUp() override {
        char tmpl[] = "/tmp/vkusbh-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        bus_ = dir_ + "/bus";
        dbus_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        std::string address;
        ASSERT_TRUE(dbus_->ReadLine(address, std::chrono::seconds(10))) << dbus_->Err();
        login_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{Bin("vklogind"), "--address", address});
        ASSERT_TRUE(login_->WaitForOutput("ready")) << login_->Err();
        StartDriver({{"DBUS_SYSTEM_BUS_ADDRESS", address}});
        // Looked up without waiting, as StartDriver() has already waited for the serving line; the
        // driver must have found the login manager by then.
        ASSERT_NE(driver_->Err().find("following system sleep"), std::string::npos)
            << driver_->Err();
        ASSERT_TRUE(login_->WaitForOutput("inhibited by VkUSBh (delay)"));
    }
    // The reverse of the start: the driver stops while its bus and the login manager still run,
    // and the bus goes last.
    void TearDown() override {
        DriverProcess::TearDown();
        login_.reset();
        dbus_.reset();
    }
    std::unique_ptr<BackgroundProcess> dbus_, login_;
};

TEST_F(DriverFollowingSleep, ChannelsCloseBeforeTheSystemSleepsAndOpenAgainAfterWake) {
    std::string path = Plug();
    UsbChannelHandle h;
    ASSERT_TRUE(h.Open(path));
    ASSERT_EQ(Connect(h, 101, 30000), kOpenStatusOpen);
    ASSERT_EQ(Echo(h, "before"), "before");
    std::atomic<int> readResult{-1};
    std::thread reader([&] {
        char b[16];
        uint32_t n = 0;
        readResult = h.Read(b, sizeof b, &n) ? 1 : 0;
    });
    // SIGUSR1 makes the login manager announce sleep, and SIGUSR2 further down announces the wake.
    login_->Signal(SIGUSR1);
    // The close unit reaches the device, and only then is the sleep let go on.
    EXPECT_TRUE(device_->WaitForError("channel closed by the host")) << device_->Err();
    EXPECT_TRUE(login_->WaitForOutput("inhibitors released")) << login_->Out();
    EXPECT_TRUE(driver_->WaitForError("ready for sleep")) << driver_->Err();
    reader.join();
    EXPECT_EQ(readResult, 0); // the handle's request completed with the channel's close
    login_->Signal(SIGUSR2);
    EXPECT_TRUE(driver_->WaitForError("VkUSBh: awake")) << driver_->Err();
    EXPECT_TRUE(login_->WaitForOutput("inhibited by VkUSBh (delay)")); // ready for the next one
    UsbChannelHandle again;
    // The old path still works: sleep closes the channels but does not withdraw the interface.
    ASSERT_TRUE(again.Open(path));
    ASSERT_EQ(Connect(again, 101), kOpenStatusOpen);
    EXPECT_EQ(Echo(again, "after"), "after"); // the read loop runs again
}

TEST_F(DriverProcess, VanishingDeviceIsRemoved) {
    std::string path = Plug({"--vanish", "0"});
    UsbChannelHandle h;
    ASSERT_TRUE(h.Open(path));
    // The result is ignored, because the device may be gone before it answers.
    Connect(h, 101);
    EXPECT_EQ(device_->Wait(), 3);
    EXPECT_TRUE(driver_->WaitForError("sim-0 removed"));
    EXPECT_FALSE(fs::exists(path));
}

// Both addresses have the top bit set, which marks an IN endpoint, so there is no OUT endpoint to
// write to. Plug() is not used because it waits for an offering line that must not appear here.
TEST_F(DriverProcess, DeviceWithWrongEndpointsIsNotOffered) {
    std::vector<std::string> args = {Bin("vkusbdev"), "--bus", bus_, "--endpoints",
                                     "0x81:2,0x82:2"};
    device_ = std::make_unique<BackgroundProcess>(args);
    EXPECT_TRUE(driver_->WaitForError("did not start (status 0xC0000182)"));
    EXPECT_TRUE(fs::is_empty(dir_ + "/" + kInterfaceGuid));
}

// Adds fields 14 and 15 of the stat line, user and system time in clock ticks. The process name in
// field 2 may hold blanks and brackets, so counting starts after the last ')': in "12 (a b) S 1"
// the rest begins at "S", which is field 3.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stol(field);
    return ticks;
}

// At the descriptor limit the driver's loop rests instead of spinning on accept, and takes
// handles again once descriptors are free.
TEST(DriverLimits, DescriptorLimitDoesNotSpin) {
    char tmpl[] = "/tmp/vkusbh-limit-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, bus = dir + "/bus";
    EchoServer echo;
    // prlimit sets the limit and then becomes the driver through exec, so Pid() is the driver's
    // own process and its descriptors and CPU time can be read.
    BackgroundProcess driver(
        {"/usr/bin/prlimit", "--nofile=24:24", Bin("VkUSBh"), "--dir", dir, "--sim", bus});
    ASSERT_TRUE(driver.WaitForError("VkUSBh: serving")) << driver.Err();
    BackgroundProcess device(
        {Bin("vkusbdev"), "--bus", bus, "--port-base", std::to_string(echo.port() - 1)});
    const std::string prefix = "VkUSBh: offering ";
    ASSERT_TRUE(driver.WaitForError(prefix)) << driver.Err();
    const std::string err = driver.Err();
    size_t at = err.rfind(prefix) + prefix.size();
    const std::string path = err.substr(at, err.find('\n', at) - at);

    std::vector<int> flood;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // More connections than the limit of 24 descriptors allows. The sockets do not block, so a
    // full backlog makes connect() fail at once instead of hanging the test; the successful ones
    // are kept open.
    for (int i = 0; i < 40; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            flood.push_back(fd);
        else
            ::close(fd);
    }
    auto descriptors = [&] {
        return std::distance(
            fs::directory_iterator("/proc/" + std::to_string(driver.Pid()) + "/fd"),
            fs::directory_iterator());
    };
    // Waits up to 100 times 20 ms, or 2 s, for the driver to take in handles, so the measurement
    // does not start before the limit is near.
    for (int i = 0; i < 100 && descriptors() < 23; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(descriptors(), 23) << driver.Err();
    const long start = CpuTicks(driver.Pid());
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the window CPU time is taken over
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // With 100 ticks per second, 25 ticks over one second are exactly the limit of a quarter,
    // while a spinning loop would come near 100. The elapsed time is measured because a sleep may
    // last longer than asked.
    const double cpu = double(CpuTicks(driver.Pid()) - start) / double(::sysconf(_SC_CLK_TCK));
    EXPECT_LT(cpu, 0.25 * seconds) << cpu << " s of CPU in " << seconds << " s";
    for (int fd : flood) ::close(fd);

    auto connects = [&](UsbChannelHandle& h) {
        VkUsbConnectRequest r{30, 101, 4096, 4096, 1000, 1000, {0, 0}};
        uint32_t status = 0, got = 0;
        return h.Control(IOCTL_VKUSBH_CONNECT, &r, 30, &status, 4, &got) &&
               status == kOpenStatusOpen;
    };
    UsbChannelHandle h;
    bool open = false;
    // Up to 50 tries with 100 ms between them.
    for (int i = 0; i < 50 && !open; ++i) { // the closed ones are taken and dropped first
        open = h.Open(path) && connects(h);
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(open);
    device.Signal(SIGTERM);
    device.Wait();
    driver.Signal(SIGTERM);
    EXPECT_EQ(driver.Wait(), 0) << driver.Err();
    fs::remove_all(dir);
}

TEST(DriverUsb, StartsWithoutAUsbBusAndStopsOnRequest) {
    char tmpl[] = "/tmp/vkusbh-usb-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // A vendor and product no device has: a machine with a USB bus keeps its devices.
    BackgroundProcess driver({Bin("VkUSBh"), "--dir", tmpl, "--usb", "--match", "0000:0000"});
    ASSERT_TRUE(driver.WaitForError("VkUSBh: serving")) << driver.Err();
    // The interface folder exists even though no device is offered.
    EXPECT_TRUE(fs::is_directory(std::string(tmpl) + "/" + kInterfaceGuid));
    driver.Signal(SIGTERM);
    EXPECT_EQ(driver.Wait(), 0) << driver.Err();
    fs::remove_all(tmpl);
}
