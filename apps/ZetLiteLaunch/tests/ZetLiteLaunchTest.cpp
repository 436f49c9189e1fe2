#include "ModelBackend.h"
#include "ProcessRunner.h"
#include "Prompter.h"
#include "ZetLiteLaunchDlg.h"
#include "ZetLiteLaunchTemplates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zetlitelaunch;
using namespace vkui;
using Args = std::vector<std::string>;

namespace {

// A launcher with a port folder that holds COM1 (and COM3 when asked).
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "zll" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(dir_.c_str(), 0700);
        setenv("VK_COMPORT_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        dialog_.reset();
        unsetenv("VK_COMPORT_DIR");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    void port(int n) {
        ASSERT_EQ(symlink("/dev/null", (dir_ + "/COM" + std::to_string(n)).c_str()), 0);
    }
    CZetLiteLaunchDlg& open(std::vector<GameController> sticks = {}) {
        dialog_ = std::make_unique<CZetLiteLaunchDlg>(LaunchSettings{});
        dialog_->listControllers = [sticks] { return sticks; };
        dialog_->spawn = [this](const Args& a) {
            spawned_.push_back(a);
            return 0;
        };
        EXPECT_TRUE(dialog_->Create());
        return *dialog_;
    }
    int positionOf(int type) {
        const Control& c = dialog_->At(IdcDevice);
        for (int i = 0; i < c.Count(); ++i)
            if (c.ItemData(i) == type) return i;
        return -1;
    }

    std::string dir_;
    UiDriver drv_;
    std::unique_ptr<CZetLiteLaunchDlg> dialog_;
    std::vector<Args> spawned_;
};

} // namespace

TEST_F(Launcher, DefaultLaunchIsInterSenseOnComOneSlotOne) {
    port(1);
    port(3);
    CZetLiteLaunchDlg& d = open();
    EXPECT_EQ(d.At(IdcDevice).Count(), 9);
    EXPECT_EQ(d.At(IdcDevice).ItemText(d.At(IdcDevice).Selection()), "InterSense DLL");
    EXPECT_EQ(d.ItemText(IdcStatus), "DeviceType items = 9");
    const Control& ports = d.At(IdcPort);
    ASSERT_EQ(ports.Count(), 4);
    EXPECT_EQ(ports.ItemText(1), "Com 3");
    EXPECT_EQ(d.At(IdcShMem).ItemText(15), "ShMem 01");
    EXPECT_EQ(d.ItemText(IdcMonitor), "Monitor");
    EXPECT_FALSE(d.At(IdcPortEx).Enabled());
    EXPECT_FALSE(d.At(IdcGameCtrl).Enabled());
    EXPECT_TRUE(d.At(IdcSyncGroup).Enabled());
    EXPECT_FALSE(d.At(IdcHemisphere).Enabled());
    EXPECT_EQ(d.CommandLine(), (Args{"VkZET_LT", "-d6", "-p1", "-w1", "-s1", "-c3"}));
    drv_.Key(KeyEnter);
    ASSERT_EQ(spawned_.size(), 1u);
    EXPECT_EQ(d.ItemText(IdcStatus), "VkZET_LT -d6 -p1 -w1 -s1 -c3");
    EXPECT_FALSE(d.Ended());
}

TEST_F(Launcher, WithoutSerialPortsUsbIsChosenAndPassedAsU) {
    CZetLiteLaunchDlg& d = open();
    const Control& ports = d.At(IdcPort);
    ASSERT_EQ(ports.Count(), 2);
    EXPECT_EQ(ports.ItemText(ports.Selection()), "USB");
    EXPECT_TRUE(d.At(IdcPortEx).Enabled());
    EXPECT_EQ(d.ItemText(IdcPortEx), "PortEx");
    EXPECT_EQ(d.CommandLine()[2], "-pU");
    drv_.Select(IdcPort, 1);
    EXPECT_EQ(d.CommandLine()[2], "-p65537");
    EXPECT_EQ(d.ItemText(IdcStatus), "Port Selected 1 = 65537");
    EXPECT_EQ(d.At(IdcShMem).TopIndex(), 0);
    drv_.Select(IdcPort, 0);
    EXPECT_EQ(d.At(IdcShMem).TopIndex(), 15); // (0 - 1) mod 16
    drv_.Select(IdcShMem, 0);
    EXPECT_EQ(d.CommandLine()[3], "-w16");
}

TEST_F(Launcher, DeviceTypesSetStationsAndComponents) {
    CZetLiteLaunchDlg& d = open();
    struct {
        int type;
        const char* mask;
        bool cartOffsets;
        int stationsEnabled;
    } cases[] = {
        {12, "0x01", true, 1}, {9, "0x02", false, 1}, {8, "0x03", true, 4}, {2, "0x03", true, 16}};
    for (const auto& c : cases) {
        d.CheckButton(IdcCartOffsets, 1);
        ASSERT_TRUE(drv_.Select(IdcDevice, positionOf(c.type)));
        EXPECT_EQ(d.ItemText(IdcCompHex), c.mask) << c.type;
        EXPECT_EQ(d.At(IdcCartOffsets).Enabled(), c.cartOffsets) << c.type;
        EXPECT_EQ(d.IsChecked(IdcCartOffsets), 0) << c.type;
        int enabled = 0;
        for (int n = 0; n < 32; ++n) enabled += d.At(IdcStationFirst + n).Enabled();
        EXPECT_EQ(enabled, c.stationsEnabled) << c.type;
        EXPECT_EQ(d.ItemText(IdcStationHex), "0x00000001");
    }
    EXPECT_EQ(d.ItemText(IdcStatus),
              "DeviceType Selected " + std::to_string(positionOf(2)) + " = Polhemus RS232");
    EXPECT_TRUE(d.At(IdcHemisphere).Enabled());
    EXPECT_EQ(d.ItemText(2015), "1");
}

TEST_F(Launcher, StationsComponentsOffsetsAndControllersReachTheCommandLine) {
    CZetLiteLaunchDlg& d = open({{0, 4, 1133, 7}, {2, 2, 0, 0}, {5, 6, 3, 4}, {7, 8, 9, 10}});
    EXPECT_EQ(d.At(IdcGameList).ItemText(0), " 1: 4 Btns (Logitech 7)");
    EXPECT_EQ(d.At(IdcGameList).ItemText(3), " 8: 8 Btns (9/10)");
    drv_.Click(IdcStationFirst + 2);
    EXPECT_EQ(d.ItemText(IdcStationHex), "0x00000005");
    EXPECT_EQ(d.ItemText(IdcStatus), "Clicked StationMask 1067");
    drv_.Click(IdcCompFirst + 2);
    EXPECT_EQ(d.ItemText(IdcCompHex), "0x07");
    drv_.Click(IdcCartOffsets);
    EXPECT_TRUE(d.At(IdcOffsetFirst).Enabled());
    drv_.Type(IdcOffsetFirst, "12");
    EXPECT_FALSE(drv_.Type(IdcOffsetFirst + 1, "-1")); // digits only
    drv_.Click(IdcGameCtrl);
    EXPECT_EQ(d.ItemText(IdcStatus), "GCtrl=1 (4)");
    drv_.Select(IdcGameList, 3);
    EXPECT_EQ(d.CommandLine(), (Args{"VkZET_LT", "-d6", "-pU", "-w1", "-s5", "-c7",
                                     "-o12.000000,0.000000,0.000000", "-j4"}));
    // Station 32 goes in hexadecimal.
    d.At(IdcStationFirst + 31).Enable(true);
    drv_.Click(IdcStationFirst + 31);
    EXPECT_EQ(d.CommandLine()[4], "-s0x80000005");
}

TEST_F(Launcher, AFailedStartShowsTheErrorAndTheMonitorIsStartedBesideTheLauncher) {
    CZetLiteLaunchDlg& d = open();
    d.spawn = SpawnProgram;
    drv_.AnswerNext(IdOk);
    // The default server is not on the test's path.
    setenv("PATH_SAVED", getenv("PATH"), 1);
    setenv("PATH", dir_.c_str(), 1);
    drv_.Click(IdOk);
    setenv("PATH", getenv("PATH_SAVED"), 1);
    EXPECT_EQ(drv_.Boxes(), (std::vector<std::string>{"Error 2"}));
    EXPECT_EQ(d.ItemText(IdcStatus), "Launch");

    d.spawn = [this](const Args& a) {
        spawned_.push_back(a);
        return 0;
    };
    int placedX = -1;
    d.placeMonitor = [&](int x, int) {
        placedX = x;
        return false;
    };
    drv_.Click(IdcMonitor);
    ASSERT_EQ(spawned_.size(), 1u);
    EXPECT_EQ(spawned_[0][0], "ZETMonitor");
    EXPECT_EQ(spawned_[0][1], "--ui-pos");
    EXPECT_EQ(d.ItemText(IdcStatus), "Monitoring");
    EXPECT_EQ(placedX, 0); // the model has no screen
    d.placeMonitor = [](int, int) { return true; };
    drv_.Click(IdcMonitor);
    EXPECT_EQ(spawned_.size(), 1u);
}

TEST_F(Launcher, SpawnStartsTheProgramWithItsArgumentsAsTheyAre) {
    const std::string out = dir_ + "/args";
    const std::string standin = dir_ + "/standin";
    {
        std::ofstream s(standin);
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out << "'; done\n";
    }
    chmod(standin.c_str(), 0755);
    ASSERT_EQ(SpawnProgram({standin, "-d8", "a b;c", "$(x)"}), 0);
    std::string text;
    for (int i = 0; i < 200 && text.size() < 16; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    EXPECT_EQ(text, "-d8\na b;c\n$(x)\n");
    EXPECT_EQ(SpawnProgram({dir_ + "/missing"}), ENOENT);
}

TEST_F(Launcher, RunsWithoutADisplayOnTheModel) {
    const vktest::ProcessResult r =
        vktest::RunProcess({vktest::BinDir() + "/ZetLiteLaunch", "--ui-model", "--ui-dump"},
                           {{"-DISPLAY", ""}, {"VK_COMPORT_DIR", dir_}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("2040 static \"DeviceType items = 9\"\n"), std::string::npos) << r.out;
    const vktest::ProcessResult bad =
        vktest::RunProcess({vktest::BinDir() + "/ZetLiteLaunch", "--ui-script"}, {});
    EXPECT_EQ(bad.exitCode, 2);
}
