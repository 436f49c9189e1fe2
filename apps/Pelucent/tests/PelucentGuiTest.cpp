// Pelucent as its user runs it, against vkrenderd in a network namespace of its own, on a
// virtual display: the head map starts with the test signal, a real click on the map moves the
// source there, and Toggle goes back to the head map loaded before.
#include "BackgroundProcess.h"
#include "CPelucentDlg.h"
#include "GuiProgram.h"
#include "ModelBackend.h"
#include "PcmWave.h"
#include "ProcessRunner.h"
#include "Prompter.h"
#include "RenderServerTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vktest;

namespace {

const char* const kHeadMap = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

// A short mono PCM wave.
void WriteWave(const fs::path& path) {
    uint32_t seed = 1;
    vktest::WritePcmWave(path, 44100, 1, 22050, [&](uint32_t) {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 20;
    });
}

class PelucentProgram : public RenderServerTest {
protected:
    void SetUp() override {
        if (!fs::exists(kHeadMap)) GTEST_SKIP() << "no SOFA head map installed";
        MakeDir("vkpelucent");
        fs::create_directories(dir / "store" / "headmaps" / "Heads");
        fs::copy_file(kHeadMap, dir / "store" / "headmaps" / "h1.ahm");
        fs::copy_file(kHeadMap, dir / "store" / "headmaps" / "Heads" / "h2.ahm");
        WriteWave(dir / "store" / "waves" / "test" / "whitenoise.wav");
        StartServer({"--store", (dir / "store").string()});
    }
};

// The poses of the journal's locate_source calls as azimuth and elevation in degrees.
std::vector<std::pair<double, double>> SourceDirections(const std::string& journal) {
    std::vector<std::pair<double, double>> out;
    std::istringstream in(journal);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"op\":\"locate_source\"") == std::string::npos) continue;
        const size_t at = line.find("\"pose\":[");
        double x, y, z;
        if (at == std::string::npos ||
            std::sscanf(line.c_str() + at + 8, "%lf,%lf,%lf", &x, &y, &z) != 3)
            continue;
        out.push_back({std::atan2(y, x) * 180 / M_PI, std::asin(z) * 180 / M_PI});
    }
    return out;
}

} // namespace

TEST_F(PelucentProgram, StartClickAndToggle) {
    const std::string out = (dir / "out").string(), shot = (dir / "Pelucent.png").string();
    const std::string script = WriteText((dir / "s").string(), "wait-for 1002 ^Stop$ 20000\n"
                                                               "wait 3000\n"
                                                               "click 1003\n"
                                                               "type 1018 Heads\\h2.ahm\n"
                                                               "click 1\n"
                                                               "wait-for 1016 Toggle 10000\n"
                                                               "dump\n"
                                                               "click 1016\n"
                                                               "wait 300\n"
                                                               "shot " +
                                                                   shot +
                                                                   "\n"
                                                                   "dump\n"
                                                                   "close\n");
    // The map stands at 7..393 of the dialog's 400 units across and 7..167 of its 246 down; its
    // plot leaves 20 pixels at the sides and 17 above and below. The click aims at azimuth 90
    // (a quarter of the way from the left edge, +180) and elevation 0 (half way down).
    const std::string driver = WriteText(
        (dir / "driver").string(),
        "VANECOM='TCP@127.0.0.1$1' \"$BIN/Pelucent\" --ui-pos 0,0 --ui-script " + script +
            " /A h1.ahm > " + out +
            " 2>&1 &\n"
            "P=$!\n"
            "for i in $(seq 300); do W=$(xdotool search --onlyvisible --name '^Pelucent Client' "
            "| head -1); [ -n \"$W\" ] && break; sleep "
            "0.1; done\n"
            "sleep 1\n"
            "eval $(xdotool getwindowgeometry --shell $W)\n"
            "MX=$((WIDTH * 7 / 400)); MW=$((WIDTH * 386 / 400))\n"
            "MY=$((HEIGHT * 7 / 246)); MH=$((HEIGHT * 160 / 246))\n"
            "xdotool mousemove --window $W $((MX + 20 + (MW - 40) / 4)) $((MY + 17 + (MH - 34) / "
            "2)) click 1\n"
            "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(shown.find("1016 button \"Toggle: h1\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("1016 button \"Toggle: h2\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"Pelucent Client 1.240 - [h1.ahm]\""), std::string::npos) << shown;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    KeepScreen(shot, "Pelucent.png");

    const std::string journal = Journal();
    // Start: the engine at the head map's rate (44100 Hz: code 16), the first test signal
    // looped, the head map on listener 0.
    for (const char* call :
         {"\"op\":\"init\",\"id\":1,\"driver\":16,\"head\":0,\"sources\":1,\"flags\":4",
          "\"op\":\"open_wave\",\"id\":38,\"mode\":0,\"name\":\"test\\\\whitenoise.wav\"",
          "\"command\":6", "\"type\":5,\"count\":6,\"text\":\"h1.ahm\""})
        EXPECT_NE(journal.find(call), std::string::npos) << call << "\n" << journal;
    // The click: the source goes to azimuth 90, elevation 0.
    bool placed = false;
    for (auto [az, el] : SourceDirections(journal))
        placed = placed || (std::fabs(az - 90) < 3 && std::fabs(el) < 3);
    EXPECT_TRUE(placed) << journal;
    // Load, then Toggle: h1, Heads\h2, h1 again.
    const size_t first = journal.find("\"text\":\"h1.ahm\"");
    const size_t second = journal.find("\"text\":\"Heads\\\\h2.ahm\"", first);
    ASSERT_NE(second, std::string::npos) << journal;
    EXPECT_NE(journal.find("\"text\":\"h1.ahm\"", second), std::string::npos) << journal;
}

// Geometry "X Y W H" of the first visible window whose name matches.
std::string GeometryOf(const std::string& name) {
    return "for i in $(seq 300); do W=$(xdotool search --onlyvisible --name '" + name +
           "' | head -1); [ -n \"$W\" ] && break; sleep 0.1; done\n"
           "eval $(xdotool getwindowgeometry --shell $W)\n"
           "echo $X $Y $WIDTH $HEIGHT\n";
}

// The meters window opens right of the main window on the 1280 x 1024 screen: the main window
// moves left when the two do not fit side by side, and the meters window is raised when it would
// pass the screen's bottom.
TEST_F(PelucentProgram, MetersStandBesideTheMainWindowOnTheScreen) {
    const struct {
        const char* what;
        int x, y;       // where the main window opens
        bool movedLeft; // the main window moves so that the meters end at the right edge
        bool raised;    // the meters end at the bottom edge, above the main window's top
    } cases[] = {
        {"room beside it", 100, 100, false, false},
        {"near the right edge", 1000, 40, true, false},
        {"near the bottom", 0, 950, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = (dir / "out").string(), geo = (dir / "geometry").string();
        std::remove(geo.c_str());
        const std::string script = WriteText((dir / "s").string(), "wait-for 1002 ^Stop$ 20000\n"
                                                                   "sys 32\n"
                                                                   "wait 4000\n"
                                                                   "close\n"
                                                                   "wait 300\n"
                                                                   "close\n");
        const std::string driver = WriteText(
            (dir / "driver").string(),
            "VANECOM='TCP@127.0.0.1$1' \"$BIN/Pelucent\" --ui-pos " + std::to_string(c.x) + "," +
                std::to_string(c.y) + " --ui-script " + script + " /A h1.ahm > " + out +
                " 2>&1 &\n"
                "P=$!\n" +
                GeometryOf("^Pelucent Meters$") + " > /dev/null\nsleep 1\n(" +
                GeometryOf("^Pelucent Client") + GeometryOf("^Pelucent Meters$") + ") > " + geo +
                "\nwait $P\n");
        ProcessResult r = RunOnOneDisplay(driver, {});
        ASSERT_EQ(r.exitCode, 0) << r.err << ReadText(out);
        int mx = 0, my = 0, mw = 0, mh = 0, x = 0, y = 0, w = 0, h = 0;
        const std::string shown = ReadText(geo);
        ASSERT_EQ(std::sscanf(shown.c_str(), "%d %d %d %d %d %d %d %d", &mx, &my, &mw, &mh, &x, &y,
                              &w, &h),
                  8)
            << shown;
        EXPECT_EQ(x, mx + mw) << shown;
        EXPECT_EQ(my, c.y) << shown;
        EXPECT_GT(h, 0);
        if (c.movedLeft) {
            EXPECT_EQ(x + w, 1280) << shown;
            EXPECT_LT(mx, c.x) << shown;
        } else {
            EXPECT_EQ(mx, c.x) << shown;
        }
        if (c.raised) {
            EXPECT_EQ(y + h, 1024) << shown;
            EXPECT_LT(y, my) << shown;
        } else {
            EXPECT_EQ(y, my) << shown;
        }
    }
}

// On a screen too narrow for both side by side, the main window goes to the left edge and gives
// up the width the meters need.
TEST_F(PelucentProgram, OnANarrowScreenTheMainWindowIsNarrowedForTheMeters) {
    const std::string out = (dir / "out").string(), geo = (dir / "geometry").string();
    const std::string script = WriteText((dir / "s").string(), "wait-for 1002 ^Stop$ 20000\n"
                                                               "sys 32\n"
                                                               "wait 4000\n"
                                                               "close\n"
                                                               "wait 300\n"
                                                               "close\n");
    const std::string driver =
        WriteText((dir / "driver").string(),
                  "VANECOM='TCP@127.0.0.1$1' \"$BIN/Pelucent\" --ui-pos 50,40 --ui-script " +
                      script + " /A h1.ahm > " + out +
                      " 2>&1 &\n"
                      "P=$!\n" +
                      GeometryOf("^Pelucent Meters$") + " > /dev/null\nsleep 1\n(" +
                      GeometryOf("^Pelucent Client") + GeometryOf("^Pelucent Meters$") + ") > " +
                      geo + "\nwait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {}, "720x600x24");
    ASSERT_EQ(r.exitCode, 0) << r.err << ReadText(out);
    int mx = 0, my = 0, mw = 0, mh = 0, x = 0, y = 0, w = 0, h = 0;
    const std::string shown = ReadText(geo);
    ASSERT_EQ(
        std::sscanf(shown.c_str(), "%d %d %d %d %d %d %d %d", &mx, &my, &mw, &mh, &x, &y, &w, &h),
        8)
        << shown;
    EXPECT_EQ(mx, 0) << shown;
    EXPECT_EQ(x, mx + mw) << shown; // side by side, not over each other
    EXPECT_EQ(x + w, 720) << shown;
}

// GTK's combo box and slider keep to their template rows: the signal list does not cover the
// level slider, and a real click on the slider moves it.
TEST(PelucentWindow, TheLevelSliderLiesClearOfTheSignalListAndMoves) {
    const std::string dir = ::testing::TempDir() + "pelslider" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string out = dir + "/out";
    const std::string script = WriteText(dir + "/s", "dump-shown 1004\n"
                                                     "dump-widget 1005\n"
                                                     "wait-shown 1005 value=-[1-9] 20000\n"
                                                     "dump-widget 1005\n"
                                                     "close\n");
    const std::string driver = WriteText(
        dir + "/driver",
        "VANECOM='TCP@127.0.0.1$1' \"$BIN/Pelucent\" --ui-pos 0,0 --ui-script " + script + " > " +
            out +
            " 2>&1 &\n"
            "P=$!\n" +
            vktest::ShellWaitFor(out, "^shown 1005 ") + "set -- $(grep '^shown 1005 ' " + out +
            " | head -1 | sed 's/.*at=//; s/,/ /g')\n"
            "for i in $(seq 50); do xdotool mousemove $(($1 + $3 / 4)) $(($2 + $4 / 2)) click 1; "
            "sleep 0.2; [ $(grep -c '^shown 1005 ' " +
            out +
            ") -ge 2 ] && break; done\n"
            "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    int cx = 0, cy = 0, cw = 0, ch = 0, sx = 0, sy = 0, sw = 0, sh = 0;
    ASSERT_EQ(std::sscanf(shown.c_str() + shown.find("shown 1004 "),
                          "shown 1004 combo sel=%*d at %d %d %d %d", &cx, &cy, &cw, &ch),
              4)
        << shown;
    ASSERT_EQ(std::sscanf(shown.c_str() + shown.find("shown 1005 "),
                          "shown 1005 slider value=0 at=%d,%d,%d,%d", &sx, &sy, &sw, &sh),
              4)
        << shown;
    EXPECT_LE(cy + ch, sy) << shown; // the list ends above the slider
    const size_t moved = shown.rfind("shown 1005 slider value=");
    ASSERT_NE(moved, std::string::npos) << shown;
    EXPECT_LT(std::atoi(shown.c_str() + moved + 24), 0) << shown;
}

// Each secondary window opens and closes again while the head map plays, and the program then
// ends cleanly: About, the source selector (the signal list's "Custom"), the meters and the
// filter selector (Load..., which stops the playing first).
TEST_F(PelucentProgram, OpensEachDialogAndEndsCleanly) {
    const std::string script = WriteText(
        (dir / "s").string(), "wait-for 1002 ^Stop$ 20000\n" +
                                  VisitScript({{"sys 16", "^About.Pelucent$", "click 1"},
                                               {"select 1004 18", "^Select.Source$",
                                                "click 2"}, // 17 signals, live, custom
                                               {"sys 32", "^Pelucent.Meters$", "close"},
                                               {"click 1003", "^Select.filter.file$", "click 2"}},
                                              "^Pelucent.Client"));
    ProcessResult r = RunWindowed({BinDir() + "/Pelucent", "--ui-script", script, "/A", "h1.ahm"},
                                  {{"VANECOM", "TCP@127.0.0.1$1"}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReportsInOutput(r.err), "");
    EXPECT_EQ(LayoutFaults(r.out), "") << "layout faults";
}

// The selectors on the model backend, filled from the server's lists.
TEST_F(PelucentProgram, SelectorsFillFromTheServerAndCheckTheChoice) {
    ::setenv("VANECOM", "TCP@127.0.0.1$1", 1);
    vkui::UiDriver ui;
    vkui::Dialog owner(vkui::DialogTemplate{});
    ASSERT_TRUE(owner.Create());
    pelucent::CFilterDialog filter(&owner);
    filter.SetPrevious("Heads\\h2.ahm", "");
    std::string tree, edit;
    ui.OnNextModal([&](vkui::Dialog& d) {
        tree = filter.Tree().Outline();
        edit = d.ItemText(pelucent::CFilterDialog::IdcName);
        d.UserType(pelucent::CFilterDialog::IdcName, "h1.wav");
        ui.AnswerNext(vkui::IdOk); // the box that refuses it
        d.UserClick(vkui::IdOk);
        d.UserType(pelucent::CFilterDialog::IdcName, "H1.AHM");
        d.UserClick(vkui::IdOk);
    });
    EXPECT_EQ(filter.DoModal(), vkui::IdOk);
    // folders first; the stand-in seeds a head map of its own
    EXPECT_EQ(tree.rfind("AHM\n  Heads\n    h2.ahm\n  h1.ahm\n", 0), 0u) << tree;
    EXPECT_NE(tree.find("\nEQF\n"), std::string::npos) << tree;
    EXPECT_EQ(edit, "Heads\\h2.ahm"); // the previous choice, selected
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0], "Please add proper file extension");
    EXPECT_EQ(filter.Chosen(), pelucent::CFilterDialog::HeadMap);
    EXPECT_EQ(filter.Name(), "H1.AHM");

    pelucent::CSourceDialog source(&owner);
    ui.OnNextModal([&](vkui::Dialog& d) {
        tree = source.Tree().Outline();
        d.UserSelect(pelucent::CSourceDialog::IdcTree, 3);
        edit = d.ItemText(pelucent::CSourceDialog::IdcName);
        d.UserType(pelucent::CSourceDialog::IdcName, "2");
        d.UserClick(vkui::IdOk);
    });
    EXPECT_EQ(source.DoModal(), vkui::IdOk);
    EXPECT_EQ(tree.rfind("Live inputs\n  Live 1\n  Live 2\n  Live 3\n", 0), 0u) << tree;
    EXPECT_NE(tree.find("WAV\n  test\n"), std::string::npos) << tree;
    EXPECT_EQ(edit, "3"); // a live input puts its channel number in the edit
    EXPECT_EQ(source.Live(), 2);
    EXPECT_EQ(source.Wave(), "");
}

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
