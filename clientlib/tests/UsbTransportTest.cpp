// The USB transport end to end: vkcall and QsaVaneUSB through VkUSBh and the simulated device
// to vkrenderd. Each test runs in a network namespace of its own (the server's ports are fixed).
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "QsaVaneUSB.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using vktest::BackgroundProcess;

// mkdtemp fills in the X characters in place, so the template is a writable array. The result is
// copied into the returned string before that array goes away.
std::string TempDir() {
    char dir[] = "/tmp/vkusbtr-XXXXXX";
    return mkdtemp(dir) ? dir : "/tmp";
}

// vkrenderd on the given numbers, VkUSBh on a simulated bus and one simulated device.
class UsbLink : public ::testing::Test {
protected:
    // Brings the chain up from the far end, waiting for each stage before starting the next:
    // servers, then the driver, then the device, whose arrival is seen in the driver's own output.
    // Each server writes a journal ending in its number. VKUSBH_DIR is set in this process for
    // tests that build a QsaVaneUSB themselves, so Start must come before that object.
    void Start(std::vector<int> numbers = {1}, std::vector<std::string> serverExtra = {},
               std::vector<std::string> deviceExtra = {}) {
        dir_ = TempDir();
        journal_ = dir_ + "/journal.jsonl";
        for (int n : numbers) {
            std::vector<std::string> argv = {vktest::BinDir() + "/vkrenderd", "--tcp",
                                             std::to_string(n), "--journal",
                                             journal_ + std::to_string(n)};
            argv.insert(argv.end(), serverExtra.begin(), serverExtra.end());
            servers_.push_back(std::make_unique<BackgroundProcess>(argv));
            ASSERT_TRUE(servers_.back()->WaitForOutput("listening")) << servers_.back()->Err();
        }
        driver_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
            vktest::BinDir() + "/VkUSBh", "--dir", dir_ + "/usb", "--sim", dir_ + "/bus"});
        ASSERT_TRUE(driver_->WaitForError("VkUSBh: serving")) << driver_->Err();
        std::vector<std::string> argv = {vktest::BinDir() + "/vkusbdev", "--bus", dir_ + "/bus"};
        argv.insert(argv.end(), deviceExtra.begin(), deviceExtra.end());
        device_ = std::make_unique<BackgroundProcess>(argv);
        ASSERT_TRUE(driver_->WaitForError("VkUSBh: offering")) << driver_->Err();
        setenv("VKUSBH_DIR", (dir_ + "/usb").c_str(), 1);
    }
    void TearDown() override {
        // Taken down in the reverse order of Start, so the device and the driver go while the
        // servers still run.
        device_.reset();
        driver_.reset();
        servers_.clear();
        if (!dir_.empty()) vktest::RunProcess({"rm", "-rf", dir_});
    }
    // Runs vkcall as a separate process, with VANECOM choosing the transport and, after the @, the
    // wanted server name.
    vktest::ProcessResult Vkcall(const std::vector<std::string>& args, const std::string& vanecom) {
        std::vector<std::string> argv = {vktest::BinDir() + "/vkcall"};
        argv.insert(argv.end(), args.begin(), args.end());
        return vktest::RunProcess(argv, {{"VANECOM", vanecom}, {"VKUSBH_DIR", dir_ + "/usb"}});
    }
    // Reads what is in the file at that moment without waiting. The stamps are removed so that
    // lines can be compared between runs.
    std::vector<std::string> Journal(int n = 1) {
        std::ifstream in(journal_ + std::to_string(n));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(vktest::WithoutJournalStamps(l));
        return lines;
    }

    std::string dir_, journal_;
    std::vector<std::unique_ptr<BackgroundProcess>> servers_;
    std::unique_ptr<BackgroundProcess> driver_, device_;
};

} // namespace

TEST_F(UsbLink, InitThroughVkcallReachesTheServer) {
    Start();
    auto r = Vkcall({"init", "12", "0", "4", "0"}, "USB");
    EXPECT_EQ(r.out, "4\n") << r.err;
    // Both fragments must occur in the same line; an init and a driver number from different
    // requests would not count.
    bool seen = false;
    for (const std::string& line : Journal())
        seen |= line.find(R"("op":"init")") != std::string::npos &&
                line.find(R"("driver":12)") != std::string::npos;
    EXPECT_TRUE(seen);
}

TEST_F(UsbLink, ServerIsFoundByNameInAnyLetterCase) {
    Start({1}, {"--name", "Lab"});
    EXPECT_EQ(Vkcall({"init", "12", "0", "4", "0"}, "USB@lab").out, "4\n");
    EXPECT_EQ(Vkcall({"init", "12", "0", "4", "0"}, "USB@Studio").out, "-1301\n");
}

// The name in brackets is the channel number plus 100, so 2 gives 102. No name was asked for, and
// the one shown is what the server calls itself.
TEST_F(UsbLink, NumberOpensThatChannelAndNamesTheTransport) {
    Start({2});
    QsaVaneUSB usb("", 2);
    EXPECT_STREQ(usb.TransportName(), "USB@vkrenderd$2(102)");
    EXPECT_EQ(usb.init(12, 0, 4, 0), 4);
    QsaConnectionDescription d{};
    EXPECT_TRUE(usb.ConnectionDescription(&d));
    EXPECT_STREQ(d.address, "vkrenderd");
    EXPECT_STREQ(d.transport, "USB2");
    char version[64];
    EXPECT_EQ(usb.fetch_version(0, version, sizeof version), 1);
    EXPECT_STREQ(version, "VkClient USB v2.800");
}

TEST_F(UsbLink, NamedSearchFindsTheChannelAndKeepsIt) {
    // Both servers get the name Lab, so either would match, and the test settles that the search
    // stops at 3. The transport name keeps the caller's spelling, LAB.
    Start({3, 5}, {"--name", "Lab"});
    QsaVaneUSB usb("LAB");
    EXPECT_EQ(usb.number(), 3); // the first channel whose server answers
    EXPECT_STREQ(usb.TransportName(), "USB@LAB$3(103)");
    EXPECT_TRUE(usb.Reconnect());
    EXPECT_EQ(usb.number(), 3);
    EXPECT_EQ(usb.init(12, 0, 4, 0), 4);
}

TEST_F(UsbLink, SilentServerCannotHangTheSearch) {
    Start({1}, {"--fault", "silent"});
    // The clock starts before the object is built, because the search runs in the constructor.
    auto start = std::chrono::steady_clock::now();
    QsaVaneUSB usb("");
    // The silent channel costs two read time-outs of the driver, then the search goes on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // No server gave its name, so the part after the @ is empty and the transport is left on
    // channel 1.
    EXPECT_STREQ(usb.TransportName(), "USB@$1(101)");
    EXPECT_STREQ(usb.wantedName(), "");
}

// The server is running, but the device refuses 101, which belongs to number 1. The call then
// gives -1301, the same code as a search for a name that no server has.
TEST_F(UsbLink, NoDeviceLeavesTheTransportWithoutAServer) {
    Start({1}, {}, {"--refuse", "101"});
    QsaVaneUSB usb("", 1);
    EXPECT_EQ(usb.init(12, 0, 4, 0), -1301);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Has to happen before the tests run, so that the servers, driver and device they start
    // inherit the private network.
    if (!vktest::EnterPrivateNetwork()) return 1;
    return RUN_ALL_TESTS();
}
