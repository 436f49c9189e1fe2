/*
 * Runs the monitor's dialog without a real window against a real publisher on shared memory. A
 * test starts the publisher, opens the dialog, selects the published station, publishes a frame
 * and then advances the driver's clock so that the dialog's timer ticks and reads it. Results are
 * checked through the texts and states of the controls and through the bytes of the log file. The
 * file name, folder and client rate helpers are tested on their own, without a dialog.
 */
#include "ASyncTrakFunctions.h"
#include "ASyncTrakMaster.h"
#include "ModelBackend.h"
#include "ShmTestEnv.h"
#include "ZetMonitorDlg.h"
#include "ZetMonitorTemplates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace zetmonitor;
using namespace vkui;

namespace {

// A monitor on the model backend and a publisher on device 3, bin 2, station 1.
class Monitor : public vktest::ShmTest {
protected:
    // The folder is named by process, so tests run in one process share it and may find logs of
    // earlier ones. A test should take its file from LogFile() and not search the folder.
    void SetUp() override {
        ShmTest::SetUp();
        dir_ = ::testing::TempDir() + "zetmon" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0700);
    }
    // The dialog and the publisher must go before the base class tears down the shared memory
    // environment. Left to the fixture's destructor, they would outlive it.
    void TearDown() override {
        dialog_.reset();
        master_.reset();
        ShmTest::TearDown();
    }

    // Leaves a configured bin without a frame. All settings are made between Secure and Release.
    // Mask 0x2 has only bit 1 set, so station 1 is the one active station. A failed ASSERT leaves
    // this helper only, and the calling test runs on.
    void startPublisher(unsigned components = kTrakPosition | kTrakEuler | kTrakQuaternion) {
        master_ = std::make_unique<ASyncTrakMaster>(3, 3);
        ASSERT_TRUE(master_->Open());
        ASSERT_EQ(master_->CurrentBin(2), 2);
        ASSERT_TRUE(master_->Secure(100));
        master_->SetDescriptor("Test tracker");
        master_->SetUnits(kTrakCentimeters);
        master_->SetComponents(components);
        master_->SetStationMask(0x2);
        master_->SetSampleRate(50);
        master_->Release();
    }
    // Publishes one frame for station 1, which raises the frame count by one. The yaw is in
    // radians, and a digital value of 0 means that no digital state is set.
    void publish(float x, float yawRad, unsigned digital = 0) {
        ASSERT_TRUE(master_->Secure(100));
        master_->Set(1, vctr6{x, 2.5f, -3.25f, yawRad, 0, 0});
        master_->Set(1, quaternion{1, 0, 0, 0});
        if (digital) {
            master_->SetDigiState(digital, 0xFFFF);
            master_->SetFlag(12);
        }
        master_->Publish(0);
        master_->Release();
    }
    CZETclientDlg& open() {
        dialog_ = std::make_unique<CZETclientDlg>();
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(dialog_->Create());
        return *dialog_;
    }
    // Instrument 3, bin 2 (list item 2), station 1.
    void selectPublished() {
        ASSERT_TRUE(drv_.Select(IdcInstrument, 3));
        drv_.Advance(100); // the first tick opens the bins
        ASSERT_TRUE(drv_.Select(IdcBinList, 2));
        ASSERT_TRUE(drv_.Select(IdcStation, 1));
    }
    std::string text(int id) { return dialog_->ItemText(id); }

    UiDriver drv_;
    std::unique_ptr<ASyncTrakMaster> master_;
    std::unique_ptr<CZETclientDlg> dialog_;
    std::string dir_;
};

// Binary mode keeps each CR LF as written, which the line end checks depend on.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// The name holds the address in hex, then time and date. 14:05:08 packs to 14 * 2048 + 5 * 32 + 8
// / 2 = 0x70A4, and 2009-03-15 to 29 * 512 + 3 * 32 + 15 = 0x3A6F.
TEST(ZetMonitorParts, LogNamesFoldersAndClientRate) {
    // 2009-03-15 14:05:08 UTC
    EXPECT_EQ(LogFileName(0x03020001, 1237125908), "TrkLog03020001_70A43A6F.log");
    struct {
        const char* path;
        const char* folder;
    } cases[] = {{"/logs/old.txt", "/logs/"},
                 {"old.txt", ""},
                 {"logs", "logs/"},
                 {"/logs", "/logs"},
                 {"/a.b/logs", "/a.b/logs"}};
    // A dot in the last part marks a file name, which is dropped; a dot in an earlier folder does
    // not count. A bare name gains a slash, while a path that already has one comes back
    // unchanged.
    for (auto& c : cases) EXPECT_EQ(AutoLogFolder(c.path), c.folder) << c.path;

    ClientRate rate;
    for (int i = 0; i < 21; ++i) rate.Advance(i * 50);
    EXPECT_EQ(rate.Rate(), 0.0); // 21 samples: not yet full
    // The 22nd stamp replaces the first, so the span is 1050 - 50 = 1000 ms for twenty intervals,
    // or 20 Hz.
    rate.Advance(21 * 50);
    EXPECT_DOUBLE_EQ(rate.Rate(), 20.0);
    // These stamps start at 525, earlier than the last one, but 39 of them push out all the old
    // ones. The final 21 span 20 * 25 = 500 ms, or 40 Hz.
    for (int i = 21; i < 60; ++i) rate.Advance(i * 25);
    EXPECT_DOUBLE_EQ(rate.Rate(), 40.0);
    rate.Restart();
    EXPECT_EQ(rate.Rate(), 0.0);
}

TEST_F(Monitor, StartsOnBinZeroWhichNoServerHasOpened) {
    CZETclientDlg& d = open();
    // The trackbars' first paint runs their handlers after the start's own status.
    EXPECT_EQ(text(IdcStatus), "Select: Sensor(1) of Instrument(1)  INACTIVE            ");
    // Item 0 is the synchronised mode; the other 96 fit periods from 100 down to 5 in steps of
    // one.
    EXPECT_EQ(d.At(IdcPeriodList).Count(), 97);
    EXPECT_EQ(d.At(IdcPeriodList).ItemText(1), "100");
    EXPECT_EQ(d.At(IdcPeriodList).ItemData(96), 5);
    EXPECT_EQ(text(IdcFile), "Folder");
    drv_.Advance(100);
    EXPECT_EQ(text(IdcStatus), "ShMem 0:0 is NOT ACTIVE");
    EXPECT_FALSE(d.At(IdcLog).Enabled());
}

TEST_F(Monitor, ShowsTheStationOfAnyBinInTheChosenUnits) {
    startPublisher();
    CZETclientDlg& d = open();
    selectPublished();
    // The number shown counts from one, while the list selection counts from zero.
    EXPECT_EQ(text(IdcBinNo), "3");
    EXPECT_EQ(d.At(IdcBinList).Selection(), 2); // bin 2 is not refused
    publish(1.25f, 0.5f, 0x5);
    drv_.Advance(100);
    EXPECT_EQ(text(IdcStatus), "ZET connected.");
    // 1.25 is exact in binary, so one decimal is a tie that rounds to the even digit, 1.2; -3.25
    // gives -3.2 likewise.
    EXPECT_EQ(text(IdcX), "   1.2");
    EXPECT_EQ(text(IdcX + 1), "   2.5");
    EXPECT_EQ(text(IdcX + 2), "  -3.2");
    EXPECT_EQ(text(IdcX + 3), "  28.6"); // degrees, one decimal
    EXPECT_EQ(text(IdcQuatW), "   1.000");
    EXPECT_EQ(text(IdcUnits), "Centimeter");
    EXPECT_EQ(text(IdcDevice), "Test tracker");
    EXPECT_EQ(text(IdcFrameButton), "1");
    // 0x5 has bits 0 and 2 set, so lamps 0 and 2 light and lamp 1 stays dark.
    EXPECT_EQ(d.IsChecked(IdcDigitalFirst), 1);
    EXPECT_EQ(d.IsChecked(IdcDigitalFirst + 1), 0);
    EXPECT_EQ(d.IsChecked(IdcDigitalFirst + 2), 1);
    EXPECT_TRUE(d.At(IdcDigitalLabel).Enabled());

    drv_.Click(IdcRadians);
    // Switches the button from the frame count to the publisher's sample rate.
    drv_.Click(IdcFrameButton);
    publish(1.25f, 0.5f);
    drv_.Advance(100);
    EXPECT_EQ(text(IdcX + 3), "   0.500"); // radians always with three decimals
    EXPECT_EQ(text(IdcFrameButton), " 50.0 Hz");
    EXPECT_EQ(text(IdcClientRate), "  0.0 Hz");

    // No new frame on the next tick.
    drv_.Advance(100);
    EXPECT_EQ(text(IdcStatus), "Unknown failure.");

    // An inactive station is named in the selection line.
    drv_.Select(IdcStation, 4);
    EXPECT_EQ(text(IdcStatus), "Select: Sensor(5) of Instrument(4)  INACTIVE            ");
    // The field is back to its template caption, so no stale value stays on show.
    EXPECT_EQ(text(IdcX), "X");
}

TEST_F(Monitor, LogsOneLineEndPerRowAndKeepsTheFileOpenBetweenFrames) {
    startPublisher();
    CZETclientDlg& d = open();
    d.SetLogPath(dir_ + "/");
    selectPublished();
    publish(1, 0);
    drv_.Advance(100);
    drv_.Click(IdcLogCart);
    ASSERT_TRUE(drv_.Click(IdcLog));
    ASSERT_TRUE(d.Logging());
    const std::string file = d.LogFile();
    EXPECT_EQ(file.rfind(dir_ + "/TrkLog", 0), 0u) << file;
    publish(2, 0);
    drv_.Advance(100);
    drv_.Advance(100); // a tick without a frame leaves the log open
    EXPECT_TRUE(d.Logging());
    publish(3, 0);
    drv_.Advance(100);
    drv_.Click(IdcLog);
    EXPECT_FALSE(d.Logging());
    EXPECT_EQ(text(IdcStatus), "Logging closed");

    const std::string log = readFile(file);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(log.substr(start, end - start));
    // Nothing may follow the last CR LF.
    EXPECT_EQ(start, log.size());
    EXPECT_EQ(log.find("\r\r"), std::string::npos);
    // Title, column names and two rows: frame 1 was published before logging began.
    ASSERT_EQ(lines.size(), 4u) << log;
    EXPECT_EQ(lines[0].rfind("!Tracker Log - Y", 0), 0u);
    EXPECT_NE(lines[0].find("  -  Test tracker"), std::string::npos);
    EXPECT_EQ(lines[1], "TIME DFC CART EULR ");
    EXPECT_NE(lines[2].find("       2      2.000000     2.500000    -3.250000      0.000000"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("       3      3.000000"), std::string::npos) << lines[3];
}

TEST_F(Monitor, AServerThatStopsEndsTheLogAndDisablesIt) {
    startPublisher();
    CZETclientDlg& d = open();
    d.SetLogPath(dir_ + "/");
    selectPublished();
    publish(1, 0);
    drv_.Advance(100);
    drv_.Click(IdcLog);
    ASSERT_TRUE(d.Logging());
    master_->close_all(); // marks the bins inactive
    drv_.Advance(100);
    EXPECT_FALSE(d.Logging());
    EXPECT_EQ(text(IdcStatus), "Logging closed");
    EXPECT_FALSE(d.At(IdcLog).Enabled());
}

TEST_F(Monitor, SynchronisedModeWaitsForFramesAndReportsATimeOut) {
    startPublisher();
    CZETclientDlg& d = open();
    selectPublished();
    // From here a tick waits for a frame itself, so the last Advance below blocks in real time
    // until the wait runs out.
    drv_.Select(IdcPeriodList, 0);
    EXPECT_EQ(text(IdcStatus), "ZET Monitor synchronized to ZET server.");
    publish(4, 0);
    drv_.Advance(10);
    EXPECT_EQ(text(IdcX), "   4.0");
    drv_.Advance(10); // nothing new within 100 ms of real time
    EXPECT_EQ(text(IdcStatus), "Wait failed (100 msecs)");
    EXPECT_FALSE(d.Connected());
}

TEST_F(Monitor, AboutShowsTheVersions) {
    CZETclientDlg& d = open();
    std::string version;
    // Must be set before the command, which returns only after the modal dialog has closed.
    drv_.OnNextModal([&](Dialog& about) {
        version = about.ItemText(IdcAboutVersion);
        about.UserClick(IdOk);
    });
    EXPECT_TRUE(d.UserSysCommand(IdmAbout));
    EXPECT_EQ(version, "ZETclient Version  1.402");
}
