// Merrodin as its user starts it, against vkrenderd in a network namespace of its own: a
// refused command line shows the usage and starts nothing; a sequence plays in the window.
#include "BackgroundProcess.h"
#include "GuiProgram.h"
#include "ProcessRunner.h"
#include "RenderServerTest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vktest;

namespace {

// Each test gets its own directory and a freshly started server, whose journal shows what the
// program really sent. Env points the program at both.
class MerrodinProgram : public RenderServerTest {
protected:
    void SetUp() override {
        MakeDir("vkmerrodin");
        StartServer();
    }
    // The settings root lies in the test's directory, so the user's own files are not touched, and
    // the process id in the shared memory prefix keeps runs at the same time apart.
    std::map<std::string, std::string> Env() const {
        return {{"VANECOM", "TCP@127.0.0.1$1"},
                {"VK_CONFIG_ROOT", (dir / "cfg").string()},
                {"VK_SHM_PREFIX", "vkmerrodin" + std::to_string(::getpid()) + "_"}};
    }
};

} // namespace

TEST_F(MerrodinProgram, ARefusedCommandLineShowsTheUsageAndStartsNothing) {
    auto env = Env();
    // With no display InitInstance skips the usage window, which would wait for a click, and the
    // text is read from the error output.
    env["-DISPLAY"] = "";
    auto r = RunProcess({BinDir() + "/Merrodin", "/L-", "/F", (dir / "none.seq").string()}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Usage ZorlaLaunch 1.140"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage: Merrodin [/F Filename] [/L-] [/P] \n"), std::string::npos);
    EXPECT_NE(r.err.find("\nThe following switches were parsed correctly:\n\t/l- \t<Not "
                         "Looping>\n\nThe following switches were unrecognized or incorrect:\n"
                         "\t/f " +
                         (dir / "none.seq").string() + " \t<File doesn't exist>\n"),
              std::string::npos)
        << r.err;
    // The switches are checked before the engine is built, so a refused line must leave no
    // connection in the server's journal.
    EXPECT_EQ(Journal().find("connect"), std::string::npos);
}

TEST_F(MerrodinProgram, ASequencePlaysInTheWindow) {
    {
        std::ofstream out(dir / "walk.seq");
        out << "MLSEQv2 2009 MixLane Sequence Format \n";
        // Writes 21 locations, 0.1 apart from 0 to 2.0, which gives the length of 0:02 that the
        // script waits for.
        for (int k = 0; k <= 20; ++k)
            out << "SrcLocation\t0\t" << k * 0.1 << "\t" << k * 0.1 << "\t1\t0\n";
    }
    const std::string shot = (dir / "merrodin.png").string();
    // Control 1004 is the time label, 1006 the state label and command 1015 is Exit. The first
    // dump is taken at 0:01, in the middle of playing, and the second after the end. The run needs
    // /L-, since a looping sequence would not come to "Stopped".
    const std::string script =
        WriteText((dir / "s").string(), "wait-for 1004 ^0:01 / 0:02$ 20000\ndump\nshot " + shot +
                                            "\nwait-for 1006 Stopped 20000\ndump\nmenu 1015\n");
    ProcessResult r = RunWindowed(
        {BinDir() + "/Merrodin", "/F", (dir / "walk.seq").string(), "/L-", "--ui-script", script},
        Env());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("1006 static \"Playing\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1003 button \"&Pause ||\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1000 combo \"\" sel=0"), std::string::npos) << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    KeepScreen(shot, "Merrodin.png");
    const std::string journal = Journal();
    size_t locates = 0;
    for (size_t at = 0; (at = journal.find("locate_source", at)) != std::string::npos; ++at)
        ++locates;
    // Nearly all of the 21 locations must have reached the server, so a window that only looks as
    // if it plays would fail here.
    EXPECT_GE(locates, 20u);
    EXPECT_TRUE(fs::exists(dir / "cfg" / "Velkor" / "Merrodin.ini"));
}

// Open shows the toolkit's chooser with the sequence filter (names of either case) chosen, and
// the file chosen in it is loaded.
TEST_F(MerrodinProgram, OpenChoosesASequenceInTheToolkitsChooser) {
    const fs::path seqs = dir / "seqs";
    fs::create_directories(seqs);
    {
        // The upper-case name checks that the sequence filter finds files of either case.
        std::ofstream out(seqs / "WALK.SEQ");
        out << "MLSEQv2 2009 MixLane Sequence Format \nSrcLocation\t0\t0\t0\t1\t0\n";
    }
    // Command 1012 is Open. The script waits for the chooser to report its folder before it
    // chooses, and then for the list, control 1000, to show the loaded name.
    const std::string script =
        WriteText((dir / "s").string(), "menu 1012\nwait-chooser folder \"/\nchoose " +
                                            (seqs / "WALK.SEQ").string() +
                                            "\nwait-for 1000 WALK 20000\ndump\nmenu 1015\n");
    ProcessResult r = RunWindowed({BinDir() + "/Merrodin", "/L-", "--ui-script", script}, Env());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("chooser \"Open\"\naction open\nfolder \"" + fs::current_path().string() +
                         "\"\n"),
              std::string::npos)
        << r.out;
    // Each pattern is expected in lower and upper case, and "*.*" turns into "*", which also takes
    // names without a dot. The first filter is the selected one.
    for (const char* filter :
         {"filter \"Merrodin Sequence Files (*.seq)\" \"*.seq;*.SEQ\" selected\n",
          "filter \"Sequence Playlist Files (*.spl)\" \"*.spl;*.SPL\"\n",
          "filter \"MixLaner Data Files (*.mld)\" \"*.mld;*.MLD\"\n",
          "filter \"All Files (*.*)\" \"*\"\n"})
        EXPECT_NE(r.out.find(filter), std::string::npos) << filter << r.out;
    EXPECT_NE(r.out.find("1000 combo \"\" sel=0 items=1\n1000.0 \"WALK\"\n"), std::string::npos)
        << r.out;
    // A file opened from the menu is loaded but does not start to play.
    EXPECT_NE(r.out.find("1006 static \"Stopped\""), std::string::npos) << r.out;
}

// Each secondary window opens and closes again, and the program then ends cleanly. (Open's file
// chooser is left to the file dialog tests.)
TEST_F(MerrodinProgram, OpensEachDialogAndEndsCleanly) {
    // Command 32772 is About; the box is awaited by its caption and closed by the click.
    const std::string script =
        WriteText((dir / "s").string(),
                  VisitScript({{"menu 32772", "^About.Merrodin$", "click 1"}}, "^Merrodin$"));
    ProcessResult r = RunWindowed({BinDir() + "/Merrodin", "--ui-script", script}, Env());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // A zero exit status is not enough: the error output must hold no reports and the dumped
    // windows no layout faults.
    EXPECT_EQ(ReportsInOutput(r.err), "");
    EXPECT_EQ(LayoutFaults(r.out), "") << "layout faults";
}

int main(int argc, char** argv) {
    // Comes before everything else, so that each server and program started by a test lives in the
    // private network. If it cannot be entered, no test runs.
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
