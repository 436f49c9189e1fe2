#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vktest;

// Every kind of control as real widgets: a sheet's second page is created when its tab is
// chosen, scripts reach the controls of the page shown, and OK applies both pages.
TEST(UiWxBackend, SheetPagesAndEveryControlKindUnderX) {
    const std::string dir = ::testing::TempDir() + "uiwx" + std::to_string(getpid());
    const std::string shot = dir + ".png";
    const std::string script = WriteText(dir + ".script", "dump\n"
                                                          "shot " +
                                                              shot +
                                                              "\n"
                                                              "select 12320 1\n"
                                                              "shot " +
                                                              shot +
                                                              "2.png\n"
                                                              "type 20 hello\n"
                                                              "select 21 0\n"
                                                              "dump\n"
                                                              "key Enter\n");
    ProcessResult r = RunWindowed({BinDir() + "/ui_wx_sample", "--ui-script", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string out = r.out;
    const size_t second = out.find("window", out.find("end\n"));
    // Before: only the first page exists.
    EXPECT_NE(out.find("page \"Views\""), std::string::npos) << out;
    EXPECT_EQ(out.substr(0, second).find("page \"Edit\""), std::string::npos);
    EXPECT_NE(out.find("11.0 \"a.wav\" \"1024\""), std::string::npos);
    EXPECT_NE(out.find("12 progress \"\" pos=60"), std::string::npos);
    // After: the second page, shown, with what the script typed and chose.
    EXPECT_NE(out.find("page \"Edit\"", second), std::string::npos);
    EXPECT_EQ(out.find("page \"Views\"", second), std::string::npos);
    EXPECT_NE(out.find("20 edit \"hello\"", second), std::string::npos);
    EXPECT_NE(out.find("21 combo \"\" sel=0", second), std::string::npos);
    EXPECT_NE(out.find("applied hello 1\nresult 1\n"), std::string::npos) << out;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    // The second picture is of the second page: what the screen shows after the first one.
    EXPECT_TRUE(PictureIsNotBlank(shot + "2.png"));
    EXPECT_NE(ReadText(shot), ReadText(shot + "2.png"));
}

// The toolkit's chooser over the sheet: the script reads its filters, cancels it, then chooses two
// files, one hidden by the filter chosen (the chooser moves to the filter that shows both).
TEST(UiWxBackend, TheToolkitsChooserIsReadAndAnswered) {
    const std::string dir = ::testing::TempDir() + "uiwxchooser" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    for (const char* name : {"a.txt", "b.txt", "c.dat"}) WriteText(dir + "/" + name, "x\n");
    const std::string script = WriteText(dir + ".script", "select 12320 1\n"
                                                          "click 22\n"
                                                          "wait-chooser folder \"/\n"
                                                          "choose-cancel\n"
                                                          "dump\n"
                                                          "click 22\n"
                                                          "choose " +
                                                              dir + "/c.dat;" + dir +
                                                              "/b.txt\n"
                                                              "key Enter\n");
    ProcessResult r = RunWindowed({BinDir() + "/ui_wx_sample", "--ui-script", script});
    std::filesystem::remove_all(dir);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("chooser \"Pick files\"\naction open multiple\nfolder \""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("filter \"Text files (*.txt)\" \"*.txt;*.TXT\" selected\n"
                         "filter \"All files (*.*)\" \"*\"\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("20 edit \"cancelled\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("applied " + dir + "/b.txt;" + dir + "/c.dat "), std::string::npos)
        << r.out;
}

namespace {

// A shell driver that starts the sample with a script and, once the script has printed where
// the toolkit shows a row (a "ID.I X Y W H" line), clicks the middle of that row for each of
// the clicks given as "ID.I:WAITED", the next one after WAITED appeared in the output.
std::string ClickDriver(const std::string& dir, const std::string& script,
                        const std::vector<std::string>& clicks, const std::string& out) {
    std::string sh =
        "\"$BIN/ui_wx_sample\" --ui-pos 0,0 --ui-script " + script + " > " + out + " &\nP=$!\n";
    for (const std::string& click : clicks) {
        const size_t colon = click.find(':');
        const std::string row = click.substr(0, colon);
        const std::string waited = click.substr(colon + 1);
        sh += ShellWaitFor(out, "^" + row + " ") + ShellLastRow(out, row) +
              "xdotool mousemove $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 1\n" +
              ShellWaitFor(out, waited);
    }
    sh += "wait $P\necho \"exit $?\" >> " + out + "\n";
    return WriteText(dir + ".driver", sh);
}

} // namespace

// A real click on a tree row selects it in the toolkit and in the model, and the program lives
// (the selection's handler once rebuilt the tree while the toolkit was still dispatching).
TEST(UiWxBackend, ClickingTreeRowsSelectsThem) {
    const std::string dir = ::testing::TempDir() + "uiwxtree" + std::to_string(getpid());
    const std::string out = dir + ".out";
    const std::string script = WriteText(dir + ".script", "dump-shown 10\n"
                                                          "wait-sel 10 1 30000\n"
                                                          "dump-shown 10\n"
                                                          "wait-sel 10 2 30000\n"
                                                          "dump-shown 10\n"
                                                          "key Enter\n");
    ProcessResult r = RunOnOneDisplay(
        ClickDriver(dir, script, {"10.1:tree sel=1 ", "10.2:tree sel=2 "}, out), {});
    const std::string shown = ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(shown.find("exit 0\n"), std::string::npos) << shown << r.err;
    const size_t first = shown.find("shown 10 tree sel=1 ");
    ASSERT_NE(first, std::string::npos) << shown;
    EXPECT_NE(shown.find("shown 10 tree sel=2 ", first), std::string::npos) << shown;
}
