// The device table over a folder of device-interface sockets.
#include "UsbDeviceTable.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives the device table a temporary folder tree in which socket files stand for attached devices.
// Attach binds a socket and so creates its file, Detach closes it and deletes the file, and List
// has the table search again and returns the identifiers it reports. A test therefore changes the
// folder first and lists afterwards. The tests follow how identifiers are given out, how many
// devices fit, and the result codes for bad requests.
class SocketFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vkusb-table-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ + "/" + UsbDeviceTable::kDriverClass);
        fs::create_directories(root_ + "/" + UsbDeviceTable::kOtherClass);
    }
    void TearDown() override {
        for (auto& [path, fd] : sockets_) ::close(fd);
        fs::remove_all(root_);
    }
    void Attach(const std::string& cls, const std::string& name) {
        std::string path = root_ + "/" + cls + "/" + name;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The address was zeroed and the last byte is left alone, so the path stays terminated. It
        // has to fit in sun_path, or the socket would be bound under a shortened name.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        sockets_[path] = fd; // bound, never listening: opening it fails
    }
    // Closing a bound socket leaves its file behind, so the file is deleted separately. The name
    // must have been attached before.
    void Detach(const std::string& cls, const std::string& name) {
        std::string path = root_ + "/" + cls + "/" + name;
        ::close(sockets_[path]);
        sockets_.erase(path);
        fs::remove(path);
    }
    std::vector<int32_t> List(UsbDeviceTable& t) {
        int32_t ids[32];
        UsbDeviceListRecord r{sizeof r, ids, 32, 0};
        EXPECT_EQ(t.RefreshAndList(&r), 0);
        return std::vector<int32_t>(ids, ids + r.count);
    }

    std::string root_;
    std::map<std::string, int> sockets_;
};

} // namespace

TEST_F(SocketFolder, IdentifiersStayWhileAttachedAndAReturningDeviceGetsANewOne) {
    UsbDeviceTable table(false, root_);
    EXPECT_TRUE(List(table).empty());
    Attach(UsbDeviceTable::kDriverClass, "sim-0");
    Attach(UsbDeviceTable::kDriverClass, "sim-1");
    fs::create_directories(root_ + "/" + UsbDeviceTable::kDriverClass + "/not-a-socket");
    EXPECT_EQ(List(table), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(List(table), (std::vector<int32_t>{1, 2}));
    Detach(UsbDeviceTable::kDriverClass, "sim-0");
    // Both changes fall before one refresh: sim-0 still holds the first entry during the search,
    // so other-0 goes behind sim-1 and gets 3.
    Attach(UsbDeviceTable::kOtherClass, "other-0");
    EXPECT_EQ(List(table), (std::vector<int32_t>{2, 3})); // sim-0 is freed after the search
    Attach(UsbDeviceTable::kDriverClass, "sim-0");
    EXPECT_EQ(List(table), (std::vector<int32_t>{4, 2, 3})); // first free entry
}

TEST_F(SocketFolder, TheTableHoldsSixteenDevices) {
    UsbDeviceTable table(false, root_);
    for (int i = 0; i < 17; ++i)
        Attach(UsbDeviceTable::kDriverClass, "dev" + std::to_string(100 + i));
    std::vector<int32_t> ids = List(table);
    ASSERT_EQ(ids.size(), 16u);
    EXPECT_EQ(ids.back(), 16);
    // With room for 3 identifiers the call still succeeds, and count gives the number stored, not
    // the 16 held.
    int32_t few[3];
    UsbDeviceListRecord r{sizeof r, few, 3, 0};
    EXPECT_EQ(table.RefreshAndList(&r), 0);
    EXPECT_EQ(r.count, 3u);
}

TEST_F(SocketFolder, BadRecordsAndUnknownDevicesAreRefused) {
    UsbDeviceTable table(false, root_);
    EXPECT_EQ(table.RefreshAndList(nullptr), 1);
    UsbDeviceListRecord bad{12, nullptr, 0, 0};
    EXPECT_EQ(table.RefreshAndList(&bad), 2);
    EXPECT_EQ(table.OpenChannel(nullptr), 1);
    UsbOpenChannelRequest req;
    req.size = 40;
    EXPECT_EQ(table.OpenChannel(&req), 2);
    // The right size lets the request get past the size check, so the unknown device 7 is what
    // gives 4.
    req.size = sizeof req;
    req.device = 7;
    EXPECT_EQ(table.OpenChannel(&req), 4);
    Attach(UsbDeviceTable::kDriverClass, "stale");
    // The listing is needed before the open, because it is what gives the new device its
    // identifier 1.
    EXPECT_EQ(List(table), std::vector<int32_t>{1});
    req.device = 1;
    EXPECT_EQ(table.OpenChannel(&req), 5); // nobody listens there
    EXPECT_EQ(req.handle, nullptr);
}
