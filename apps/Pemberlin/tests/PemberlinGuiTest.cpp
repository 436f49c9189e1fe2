// Pemberlin as its user starts it, on a display, against vkrenderd in a network namespace of
// its own: Initialize starts its engine; a setup file on the command line is loaded when the
// window opens, also after a usage box.
#include "GuiProgram.h"
#include "ProcessRunner.h"
#include "RenderServerTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vktest;

namespace {

class PemberlinProgram : public RenderServerTest {
protected:
    void SetUp() override {
        MakeDir("vkpemberlin");
        StartServer();
    }
    std::map<std::string, std::string> Env() const {
        return {{"VANECOM", "TCP@127.0.0.1$1"}, {"VK_CONFIG_ROOT", (dir / "cfg").string()}};
    }
};

} // namespace

TEST_F(PemberlinProgram, InitializeStartsTheEngine) {
    const std::string script =
        WriteText((dir / "s").string(), "wait-for 1001 ^Initialize$\nclick 1001\n"
                                        "wait-for 1001 ^Audio Close$ 20000\ndump\nclose\n");
    ProcessResult r = RunWindowed({BinDir() + "/Pemberlin", "--ui-script", script}, Env());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("1140 button \"Store\""), std::string::npos) << r.out;
    EXPECT_NE(Journal().find("\"sources\":1"), std::string::npos);
}

TEST_F(PemberlinProgram, TheSetupFileOnTheCommandLineIsLoadedAfterTheUsageBox) {
    const std::string scene = WriteText((dir / "studio.mlg").string(),
                                        "MLG 1.0\nNUMSOURCES 3\nUNITS 4\nSOURCE 1 GAIN -6\n");
    const std::string shot = (dir / "pemberlin.png").string();
    const std::string script =
        WriteText((dir / "s").string(), "answer-box 1\nwait-for 1001 ^Audio Close$ 20000\n"
                                        "wait 300\ndump\nshot " +
                                            shot + "\nclose\n");
    ProcessResult r =
        RunWindowed({BinDir() + "/Pemberlin", "/x", "/S", scene, "--ui-script", script}, Env());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("Pemberlin v0.940 - Velkor3D Demo Applet\n\nUSAGE:> Pemberlin "
                         "[/S SETUPFILENAME]\n\n\tUnrecognized = \"/x\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("1095 static \"0.0\""), std::string::npos) << r.out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    KeepScreen(shot, "Pemberlin.png");
    const std::string journal = Journal();
    EXPECT_NE(journal.find("\"sources\":3"), std::string::npos) << journal.substr(0, 2000);
    EXPECT_NE(journal.find("amplfy_source"), std::string::npos);
}

// The source selector left open (hidden by its Cancel, or shown) when the window closes goes
// with the dialog while the loop still runs: a clean exit on both backends.
TEST_F(PemberlinProgram, ClosingWithTheSourceSelectorMadeExitsCleanly) {
    const struct {
        const char* what;
        const char* backend;
        const char* selector; // what is done with the selector before the window closes
    } cases[] = {
        {"toolkit, selector cancelled", nullptr, "click 2\nwait 300\n"},
        {"model, selector cancelled", "--ui-model", "click 2\nwait 300\n"},
        {"toolkit, Audio Close after Signal", nullptr, "click 2\nclick 1001\nwait 300\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script =
            WriteText((dir / "s").string(), std::string("wait-for 1001 ^Initialize$\nclick 1001\n"
                                                        "wait-for 1001 ^Audio Close$ 20000\n"
                                                        "click 1250\nwait 500\n") +
                                                c.selector + "close\n");
        std::vector<std::string> argv{BinDir() + "/Pemberlin", "--ui-script", script};
        if (c.backend) argv.push_back(c.backend);
        ProcessResult r = RunWindowed(argv, Env());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err.substr(0, 2000);
        EXPECT_EQ(r.out.find("ui-script"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("ui-script"), std::string::npos) << r.err.substr(0, 2000);
    }
}

// Each secondary window opens and closes again, and the program then ends cleanly: About and the
// settings before the engine starts; after Initialize the source selector with its signal
// options, the four feature sheets, the source's name and, after the tracker scan, the
// server-side tracker. (The setup files' choosers are left to the file dialog tests.)
TEST_F(PemberlinProgram, OpensEachDialogAndEndsCleanly) {
    const std::string main = "^Pemberlin v0.940$";
    // Each further page of a sheet is shown and its layout checked before the sheet closes.
    auto pagesThenClose = [](int pages) {
        std::string lines;
        for (int i = 1; i < pages; ++i)
            lines += "select 12320 " + std::to_string(i) + "\nwait 300\ndump-layout\n";
        return lines + "close";
    };
    const std::string script = WriteText(
        (dir / "s").string(),
        "wait-for 1001 ^Initialize$\n" +
            VisitScript(
                {{"sys 16", "^About.Pemberlin$", "click 1"},
                 {"click 1227", "^Pemberlin.Settings$", "click 2"},
                 {"click 1001\nwait-for 1001 ^Audio.Close$ 20000\nclick 1250", "^Source.Selector$",
                  "click 1339\nwait-window ^Signal.options$\ndump-layout\nclick 2\n"
                  "wait-window ^Source.Selector$\nclick 2"},
                 {"click 1169", "^Advanced.Source.Features$", "close"},
                 {"click 1208", "^Advanced.Listener.Features$", pagesThenClose(4)},
                 {"click 1161", "^Advanced.Environment.Features$", pagesThenClose(4)},
                 {"click 1162", "^Wall.Properties$", "close"},
                 {"rclick 1107 0", "^Rename.Source$", "click 2"},
                 {"click 1055\nwait-for 1119 Add.server.side\nselect 1119 1",
                  "^Server.side.tracker$", "click 2"}},
                main));
    ProcessResult r = RunWindowed({BinDir() + "/Pemberlin", "--ui-script", script}, Env());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReportsInOutput(r.err), "");
    EXPECT_EQ(LayoutFaults(r.out), "") << "layout faults";
}

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
