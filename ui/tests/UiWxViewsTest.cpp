// The views and bars of the toolkit backend driven by real X input (xdotool on a display of the
// test's own) and read back from the toolkit's widgets.
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace vktest;

namespace {

std::string tempBase(const char* name) {
    return ::testing::TempDir() + name + std::to_string(getpid());
}

// Toolkit warnings on stderr fail a window test.
void expectNoToolkitWarnings(const std::string& err) {
    for (const char* bad :
         {"Gtk-WARNING", "Gtk-CRITICAL", "GLib-WARNING", "GLib-CRITICAL", "GLib-GObject-WARNING",
          "GLib-GObject-CRITICAL", "Gdk-WARNING", "Gdk-CRITICAL"})
        EXPECT_EQ(err.find(bad), std::string::npos) << err;
}

} // namespace

// A click chooses one row, a ctrl-click adds a second; the list control's selection is what the
// model hears, and the four view styles are the control's own.
TEST(UiWxViews, ListViewTakesCtrlClicksAndShowsEveryViewStyle) {
    const std::string base = tempBase("uiviews");
    const std::string out = base + ".out", err = base + ".err";
    const std::string shot = base + "-icon.png";
    const std::string script = WriteText(base + ".script", "wait-shown 10 at=\n"
                                                           "dump-widget 10\n"
                                                           "wait-shown 10 selected=0,2 \n"
                                                           "dump\n"
                                                           "menu 100\n"
                                                           "wait-shown 10 view=icon\n"
                                                           "menu 104\n"
                                                           "shot " +
                                                               shot +
                                                               "\n"
                                                               "dump-widget 10\n"
                                                               "menu 101\n"
                                                               "wait-shown 10 view=smallicon\n"
                                                               "menu 102\n"
                                                               "wait-shown 10 view=list\n"
                                                               "menu 103\n"
                                                               "wait-shown 10 view=report\n"
                                                               "close\n");
    // The rows' screen centres come from the script's first dump-widget line.
    const std::string driver = WriteText(
        base + ".sh",
        "\"$BIN/ui_wx_views\" --ui-pos 0,0 --ui-script " + script + " > " + out + " 2> " + err +
            " &\n"
            "P=$!\n" +
            vktest::ShellWaitFor(out, "^shown 10 ") + "AT=$(grep -m1 '^shown 10 ' " + out +
            " | sed 's/.* at=//')\n"
            "R0=$(echo \"$AT\" | cut -d';' -f1 | tr ',' ' ')\n"
            "R2=$(echo \"$AT\" | cut -d';' -f3 | tr ',' ' ')\n"
            "xdotool mousemove $R0 click 1\n"
            "sleep 0.3\n"
            "xdotool mousemove $R2 keydown ctrl click 1 keyup ctrl\n"
            "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), errors = ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    // The model heard the click and the ctrl-click as the toolkit reported them.
    EXPECT_NE(shown.find("chosen 0 (clicked 0)\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("chosen 0 2 (clicked 2)\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("10 listview \"\" sel=0 items=5"), std::string::npos) << shown;
    // Read back from the list control: icon view, both rows chosen, both image lists.
    EXPECT_NE(shown.find("shown 10 listview view=icon selected=0,2 images=2/2"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("result 2"), std::string::npos) << shown;
    EXPECT_TRUE(PictureIsNotBlank(shot));
    KeepScreen(shot, "ui-listview-icons.png");
    expectNoToolkitWarnings(errors);
}

// A check tool clicked, a key chord of the accelerator table, and a menu item's help in the status
// bar while the item is highlighted: all read back from the toolkit's bars.
TEST(UiWxViews, ToolBarStatusBarAndAcceleratorsUnderX) {
    const std::string base = tempBase("uibars");
    const std::string out = base + ".out", err = base + ".err";
    const std::string script =
        WriteText(base + ".script", "wait-shown 200 bar=\n"
                                    "dump-widget 200\n"
                                    "wait-shown 200 checked=1\n"
                                    "wait-shown 59393 \\|locked$\n"
                                    "dump-widget 59393\n"
                                    "wait-shown 59393 \\|marked$\n"
                                    "dump-widget 59393\n"
                                    "wait-shown 59393 ^statusbar Shows the rows as large icons\\|\n"
                                    "dump-widget 59393\n"
                                    "dump-widget 200\n"
                                    "close\n");
    const std::string driver =
        WriteText(base + ".sh", "\"$BIN/ui_wx_views\" --ui-pos 0,0 --ui-script " + script + " > " +
                                    out + " 2> " + err +
                                    " &\n"
                                    "P=$!\n" +
                                    vktest::ShellWaitFor(out, "^shown 200 ") +
                                    // the first tool: just inside the bar's left end
                                    "set -- $(grep -m1 '^shown 200 ' " + out +
                                    " | sed 's/.* bar=//' | tr ',' ' ')\n"
                                    "xdotool mousemove $(($1 + 10)) $(($2 + $4 / 2)) click 1\n"
                                    "for i in $(seq 100); do grep -q 'locked' " +
                                    out +
                                    " && break; sleep 0.1; done\n"
                                    "xdotool key ctrl+d\n"
                                    "for i in $(seq 100); do grep -q 'marked' " +
                                    out +
                                    " && break; sleep 0.1; done\n"
                                    "xdotool mousemove 20 10 click 1\n"
                                    "sleep 0.5\n"
                                    "xdotool mousemove 40 40 sleep 0.2 mousemove 45 42\n"
                                    "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), errors = ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    EXPECT_NE(shown.find("shown 59393 statusbar Ready|locked\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("shown 59393 statusbar Ready|marked\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("shown 59393 statusbar Shows the rows as large icons|marked\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("shown 200 tool checked=1 enabled=1"), std::string::npos) << shown;
    // The chord is also the menu item's: it runs the command once.
    EXPECT_NE(shown.find("mark 1\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("mark 2\n"), std::string::npos) << shown;
    expectNoToolkitWarnings(errors);
}

// The tree's expand key opens a folder the model fills when it hears of it, the collapse key
// folds it and the model empties it; the state is the tree control's own.
TEST(UiWxViews, TreeExpandsAndCollapsesByKeys) {
    const std::string base = tempBase("uitree");
    const std::string out = base + ".out", err = base + ".err";
    // The script chooses the folder; the click on the tree's empty part gives it the focus.
    const std::string script = WriteText(base + ".script", "select 11 0\n"
                                                           "wait-shown 11 selected=0 at=\n"
                                                           "dump-widget 11\n"
                                                           "wait-shown 11 expanded=0 \n"
                                                           "dump-widget 11\n"
                                                           "dump\n"
                                                           "wait-shown 11 expanded= selected=0\n"
                                                           "dump-widget 11\n"
                                                           "close\n");
    const std::string driver = WriteText(
        base + ".sh",
        "\"$BIN/ui_wx_views\" --ui-pos 0,0 --ui-script " + script + " > " + out + " 2> " + err +
            " &\n"
            "P=$!\n" +
            vktest::ShellWaitFor(out, "^shown 11 ") + "AT=$(grep -m1 '^shown 11 ' " + out +
            " | sed 's/.* at=//' | tr ',' ' ')\n"
            "xdotool mousemove $AT click 1\n"
            "sleep 0.3\n"
            "xdotool key Right\n"
            "for i in $(seq 100); do grep -q 'expanded=0 ' " +
            out +
            " && break; sleep 0.1; done\n"
            "xdotool key Left\n"
            "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), errors = ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    // Opened: the two folders the model added show below it.
    EXPECT_NE(shown.find("shown 11 tree expanded=0 selected=0 at="), std::string::npos) << shown;
    EXPECT_NE(shown.find("11.2 \"Voices\""), std::string::npos) << shown;
    // Folded: the model emptied it, the toolkit shows it closed with its expand button.
    const size_t last = shown.rfind("shown 11 ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(shown.compare(last, 34, "shown 11 tree expanded= selected=0"), 0) << shown;
    expectNoToolkitWarnings(errors);
}

// A right click on a row opens the toolkit's pop-up menu at the pointer: an override-redirect
// window of the pop-up menu type. Its items, the submenu and its check mark are read back from the
// menu's widgets; real keys open the submenu (its first item's help shows in the status bar) and
// choose an item, whose command the caller gets.
TEST(UiWxViews, RowMenuIsTheToolkitsPopupWithARealSubmenu) {
    const std::string base = tempBase("uipopup");
    const std::string out = base + ".out", err = base + ".err", found = base + ".win";
    const std::string script =
        WriteText(base + ".script", "wait-shown 10 at=\n"
                                    "dump-widget 10\n"
                                    "wait-popup Sort\n"
                                    "dump-popup\n"
                                    "wait-popup \"Sort &by\" open\n"
                                    "dump-popup\n"
                                    "wait-shown 59393 ^statusbar By name\\|\n"
                                    "dump-widget 59393\n"
                                    "wait-shown 59393 ^statusbar Ready\\|\n"
                                    "close\n");
    const std::string driver = WriteText(
        base + ".sh",
        "\"$BIN/ui_wx_views\" --ui-pos 0,0 --ui-script " + script + " > " + out + " 2> " + err +
            " &\n"
            "P=$!\n" +
            vktest::ShellWaitFor(out, "^shown 10 ") + "R1=$(grep -m1 '^shown 10 ' " + out +
            " | sed 's/.* at=//' | cut -d';' -f2 | tr ',' ' ')\n"
            "echo \"click $R1\" > " +
            found +
            "\n"
            "xdotool mousemove $R1 click 3\n" +
            vktest::ShellWaitFor(out, "^popup-menu") +
            // the menu's window among the screen's top windows
            "for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do\n"
            "  xprop -id $w _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU || "
            "continue\n"
            "  xwininfo -id $w | grep -q IsViewable || continue\n"
            "  echo \"menu $(xwininfo -id $w | awk '/Absolute upper-left/ {printf \"%s \", $4}')"
            "$(xwininfo -id $w | awk '/Override Redirect/ {print $4}')\" >> " +
            found +
            "\n"
            "done\n"
            "xdotool key Down Down Right\n" +
            vktest::ShellWaitFor(out, "^shown 59393 statusbar By name") +
            "xdotool key Down Return\n"
            "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), errors = ReadText(err), windows = ReadText(found);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors << windows;
    // Read from the menu's widgets: texts, separator, submenu, check mark, greyed item.
    EXPECT_NE(shown.find("popup-menu\n"
                         "300 menu \"&Open\"\n"
                         "separator\n"
                         "submenu \"Sort &by\"\n"
                         "  301 menu \"&Name\" checked\n"
                         "  302 menu \"&Size\"\n"
                         "303 menu \"Remove\" disabled\n"
                         "end\n"),
              std::string::npos)
        << shown;
    // The keys opened the submenu with its first item under the highlight.
    EXPECT_NE(shown.find("submenu \"Sort &by\" open\n"
                         "  301 menu \"&Name\" checked highlighted\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("shown 59393 statusbar By name|\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("popup 302 (row 1)\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("result 2"), std::string::npos) << shown;
    // One pop-up menu window, override-redirect, its corner at the pointer.
    int cx = 0, cy = 0, mx = -1, my = -1;
    char redirect[8] = "";
    ASSERT_EQ(
        std::sscanf(windows.c_str(), "click %d %d\nmenu %d %d %7s", &cx, &cy, &mx, &my, redirect),
        5)
        << windows;
    EXPECT_STREQ(redirect, "yes") << windows;
    EXPECT_LE(std::abs(mx - cx), 4) << windows;
    EXPECT_LE(std::abs(my - cy), 4) << windows;
    EXPECT_EQ(windows.find("menu", windows.find("menu") + 1), std::string::npos) << windows;
    expectNoToolkitWarnings(errors);
}

// A script answers the toolkit's pop-up through its menu widgets: it chooses an item of the
// submenu (activated as a click activates it) and cancels the next pop-up as Esc does. The same
// script answers the model's pop-up in a program run without the toolkit.
TEST(UiWxViews, ScriptsAnswerThePopupThroughTheToolkitsMenu) {
    const std::string base = tempBase("uipopupscript");
    const std::string script = WriteText(base + ".script", "wait 200\n"
                                                           "rclick 10 2\n"
                                                           "wait-popup Sort\n"
                                                           "dump-popup\n"
                                                           "popup-choose 302\n"
                                                           "rclick 10 3\n"
                                                           "popup-cancel\n"
                                                           "rclick 10 4\n"
                                                           "popup-choose 300\n"
                                                           "close\n");
    for (const bool model : {false, true}) {
        std::vector<std::string> argv = {BinDir() + "/ui_wx_views", "--ui-script", script};
        if (model) argv.push_back("--ui-model");
        const std::string backend = model ? "model" : "toolkit";
        ProcessResult r = RunWindowed(argv);
        ASSERT_EQ(r.exitCode, 0) << backend << r.out << r.err;
        EXPECT_NE(r.out.find("submenu \"Sort &by\"\n  301 menu \"&Name\" checked\n"),
                  std::string::npos)
            << backend << r.out;
        EXPECT_NE(r.out.find("popup 302 (row 2)\npopup 0 (row 3)\npopup 300 (row 4)\n"),
                  std::string::npos)
            << backend << r.out;
    }
}

// A real right click on the window's background (between the list and the tree) pops up the
// system menu's entries on the same pop-up menu; choosing one runs its system command.
TEST(UiWxViews, TheSystemMenuPopsUpOnTheBackground) {
    const std::string base = tempBase("uisysmenu");
    const std::string out = base + ".out", err = base + ".err";
    const std::string script = WriteText(base + ".script", "wait-shown 10 at=\n"
                                                           "dump-shown 10\n"
                                                           "wait-popup About\n"
                                                           "dump-popup\n"
                                                           "popup-choose 16\n"
                                                           "wait 200\n"
                                                           "close\n");
    const std::string driver =
        WriteText(base + ".sh", "\"$BIN/ui_wx_views\" --ui-pos 0,0 --ui-script " + script + " > " +
                                    out + " 2> " + err +
                                    " &\n"
                                    "P=$!\n" +
                                    vktest::ShellWaitFor(out, "^shown 10 listview") +
                                    "set -- $(grep -m1 '^shown 10 listview' " + out +
                                    " | sed 's/.* at //')\n"
                                    "xdotool mousemove $(($1 + $3 + 2)) $(($2 + 40)) click 3\n"
                                    "wait $P\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), errors = ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    EXPECT_NE(shown.find("popup-menu\nseparator\n16 menu \"&About views...\"\nend\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("sys 16\n"), std::string::npos) << shown;
    expectNoToolkitWarnings(errors);
}
