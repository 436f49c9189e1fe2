// The multi-document frame of the toolkit backend driven by real X input (xdotool on a display of
// the test's own): a click on a document's tab and the Window menu chosen by keys activate a
// document, and what the toolkit shows (the notebook's current page, the frame's active child,
// the tabs' captions, the menu bar) is read back from it.
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

using namespace vktest;

namespace {

// The outputs of dump-docs, in order.
std::vector<std::string> docLists(const std::string& out) {
    std::vector<std::string> lists;
    for (size_t at = out.find("docs of 1\n"); at != std::string::npos;
         at = out.find("docs of 1\n", at + 1))
        lists.push_back(out.substr(at, out.find("end\n", at) - at));
    return lists;
}

bool has(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

} // namespace

TEST(UiWxMdi, TabClicksAndTheWindowMenuActivateDocumentsAsTheToolkitShowsThem) {
    const std::string base = ::testing::TempDir() + "uimdi" + std::to_string(getpid());
    const std::string out = base + ".out", err = base + ".err";
    const std::string tab = "at -?[0-9]+ -?[0-9]+ [1-9][0-9]* [1-9][0-9]*";
    const std::string script =
        WriteText(base + ".script",
                  "wait-docs doc 0 \"first.txt\" " + tab + "\\ndoc 1 \"second.txt\" " + tab +
                      " shown\n"
                      "dump-docs\n" // the driver clicks the first tab
                      "wait-doc 0\n"
                      "wait-shown 59393 \\|first.txt$\n"
                      "dump-docs\n"
                      "dump-menu\n" // the driver chooses the second by the Window menu's keys
                      "wait-doc 1 30000\n"
                      "dump-docs\n"
                      "menu 102\n" // renames the active document
                      "wait-docs doc 1 \"renamed.txt\" " +
                      tab +
                      "\n"
                      "dump-docs\n"
                      "dump-menu\n"
                      "menu 101\n" // closes it
                      "wait-docs ^doc 0 \"first.txt\" " +
                      tab +
                      " shown\\nactive \"first.txt\"\\n$\n"
                      "dump-docs\n"
                      "menu 101\n"
                      "dump-docs\n"
                      "dump-menu\n"
                      "close\n");
    const std::string driver = WriteText(
        base + ".sh",
        "\"$BIN/ui_wx_mdi\" --ui-pos 0,0 --ui-script " + script + " > " + out + " 2> " + err +
            " &\n"
            "P=$!\n" +
            vktest::ShellWaitFor(out, "^doc 0 ") + "set -- $(grep -m1 '^doc 0 ' " + out +
            " | sed 's/.* at //')\n"
            "xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1\n" +
            vktest::ShellWaitFor(out, "^menu of ") +
            // a drop-down that opened too late for the 2 is closed
            // and tried again
            "for t in 1 2 3 4 5; do\n"
            "  xdotool key alt+w\n"
            "  sleep 0.5\n"
            "  xdotool key 2\n"
            "  for i in $(seq 30); do [ $(grep -c '^docs of ' " +
            out +
            ") -ge 3 ] && break 2; sleep 0.1; done\n"
            "  xdotool key Escape\n"
            "done\n"
            "wait $P\n");
    const ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), errors = ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    const std::vector<std::string> lists = docLists(shown);
    ASSERT_EQ(lists.size(), 6u) << shown;
    // The newest document first shows; the click shows the first, the keys the second: the
    // notebook's page and the frame's active child both, and the model heard each.
    EXPECT_TRUE(has(lists[0], "doc 1 \"second.txt\" .* shown\nactive \"second.txt\"")) << lists[0];
    EXPECT_TRUE(has(lists[1], "doc 0 \"first.txt\" .* shown\ndoc 1 \"second.txt\" " + tab +
                                  "\nactive \"first.txt\""))
        << lists[1];
    EXPECT_TRUE(has(lists[2], "doc 1 \"second.txt\" .* shown\nactive \"second.txt\"")) << lists[2];
    const size_t clicked = shown.find("docs of 1\n"), keyed = shown.find("menu of ");
    EXPECT_NE(shown.find("activated first.txt\n", clicked), std::string::npos) << shown;
    EXPECT_NE(shown.find("activated second.txt\n", keyed), std::string::npos) << shown;
    // Renamed: its tab and its Window menu item, the other document's unchanged.
    EXPECT_TRUE(has(lists[3], "doc 0 \"first.txt\" " + tab + "\ndoc 1 \"renamed.txt\" " + tab +
                                  " shown\nactive \"renamed.txt\""))
        << lists[3];
    const size_t menu = shown.find("menu of ", shown.find("renamed.txt"));
    ASSERT_NE(menu, std::string::npos) << shown;
    const std::string renamedMenu = shown.substr(menu, shown.find("end\n", menu) - menu);
    EXPECT_NE(renamedMenu.find("65280 menu \"&1 first.txt\"\n65281 menu \"&2 renamed.txt\" "
                               "checked\n"),
              std::string::npos)
        << renamedMenu;
    // Closing it shows the one left; closing the last leaves the frame with its own menu.
    EXPECT_TRUE(has(lists[4], "^docs of 1\ndoc 0 \"first.txt\" .* shown\nactive \"first.txt\"\n$"))
        << lists[4];
    EXPECT_EQ(lists[5], "docs of 1\n");
    const size_t last = shown.rfind("menu of ");
    EXPECT_EQ(shown.substr(last, shown.find("end\n", last) - last),
              "menu of 1\npopup \"&File\"\n100 menu \"&New\"\n");
    EXPECT_NE(shown.find("result 2"), std::string::npos) << shown;
    EXPECT_EQ(ToolkitWarnings(errors), "");
}

// Closing the active document shows the one active before it, not the page the notebook would
// pick, and the model agrees.
TEST(UiWxMdi, ClosingTheActiveDocumentShowsTheOneActiveBefore) {
    const std::string base = ::testing::TempDir() + "uimdiclose" + std::to_string(getpid());
    const std::string script = WriteText(base + ".script", "wait-doc 1\n"
                                                           "menu 100\n" // a third document
                                                           "wait-doc 2\n"
                                                           "activate 0\n"
                                                           "activate 2\n"
                                                           "menu 101\n"
                                                           "wait 500\n"
                                                           "dump-docs\n"
                                                           "dump\n"
                                                           "close\n");
    const ProcessResult r =
        RunOnPrivateDisplay({BinDir() + "/ui_wx_mdi", "--ui-pos", "0,0", "--ui-script", script}, {},
                            std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> lists = docLists(r.out);
    ASSERT_EQ(lists.size(), 1u) << r.out;
    EXPECT_TRUE(has(lists[0], "^docs of 1\ndoc 0 \"first.txt\" .* shown\ndoc 1 \"second.txt\" "
                              ".*\nactive \"first.txt\"\n$"))
        << lists[0];
    EXPECT_NE(r.out.find("window 1 \"Documents sample - [first.txt]\""), std::string::npos)
        << r.out;
    EXPECT_EQ(ToolkitWarnings(r.err), "");
}

// Ctrl+F6 goes to the next document, round the end, and Ctrl+Shift+Tab to the one before.
TEST(UiWxMdi, KeysGoToTheNextAndThePreviousDocument) {
    const std::string base = ::testing::TempDir() + "uimdikeys" + std::to_string(getpid());
    const std::string out = base + ".out", err = base + ".err";
    const std::string script =
        WriteText(base + ".script", "wait-doc 1 30000\n"
                                    "menu 100\n" // a third document
                                    "wait-docs doc 2 \"document 3\" at -?[0-9]+ -?[0-9]+ [1-9]\n"
                                    "dump-menu\n" // the driver presses Ctrl+F6
                                    "wait-doc 0 30000\n"
                                    "dump-docs\n" // and Ctrl+Shift+Tab
                                    "wait-doc 2 30000\n"
                                    "dump-docs\n"
                                    "close\n");
    const std::string driver =
        WriteText(base + ".sh", "\"$BIN/ui_wx_mdi\" --ui-pos 0,0 --ui-script " + script + " > " +
                                    out + " 2> " + err +
                                    " &\n"
                                    "P=$!\n" +
                                    vktest::ShellWaitFor(out, "^menu of ") +
                                    "xdotool mousemove 200 250 click 1 key ctrl+F6\n" +
                                    vktest::ShellWaitFor(out, "^docs of ") +
                                    "xdotool key ctrl+shift+Tab\n"
                                    "wait $P\n");
    const ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), errors = ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    const std::vector<std::string> lists = docLists(shown);
    ASSERT_EQ(lists.size(), 2u) << shown;
    EXPECT_TRUE(has(lists[0], "doc 0 \"first.txt\" .* shown\n.*\n.*\nactive \"first.txt\""))
        << lists[0];
    EXPECT_TRUE(has(lists[1], "doc 2 \"document 3\" .* shown\nactive \"document 3\"")) << lists[1];
    EXPECT_EQ(ToolkitWarnings(errors), "");
}
