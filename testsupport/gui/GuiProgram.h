// Runs a windowed program for a test on a virtual display of its own, so that windows of tests
// running beside it never cover it or take its input.
#pragma once

#include "PrivateDisplay.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace vktest {

// Under the sanitizers, what the toolkit's own libraries do (their threads, what they keep
// until exit) is not reported; our code is.
inline std::map<std::string, std::string> ToolkitSanitizerEnv() {
    std::map<std::string, std::string> env;
    const std::string dir = VK_UI_TEST_DIR;
    auto add = [&](const char* name, const std::string& option) {
        const char* old = std::getenv(name);
        env[name] = (old && *old ? std::string(old) + ":" : std::string()) + option;
    };
    add("TSAN_OPTIONS", "suppressions=" + dir + "/toolkit.tsan.supp");
    add("LSAN_OPTIONS", "suppressions=" + dir + "/toolkit.lsan.supp");
    return env;
}

// The toolkit's warnings and failed checks in a program's error output (a widget given less
// room than it needs, a call it refuses), one a line.
inline std::string ToolkitWarnings(const std::string& err) {
    static const char* const kTags[] = {
        "Gtk-WARNING",          "Gtk-CRITICAL",          "Gdk-WARNING",      "Gdk-CRITICAL",
        "GLib-WARNING",         "GLib-CRITICAL",         "GLib-GIO-WARNING", "GLib-GIO-CRITICAL",
        "GLib-GObject-WARNING", "GLib-GObject-CRITICAL", "dconf-WARNING",    "dconf-CRITICAL"};
    std::string found;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        for (const char* tag : kTags)
            if (line.find(tag) != std::string::npos) {
                found += line + "\n";
                break;
            }
        start = end + 1;
    }
    return found;
}

// What the toolkit keeps for the user (the file chooser's recent files and settings) stays with
// the run: a data folder of its own, removed after it, and settings in memory, so that neither
// the tester's desktop nor tests running beside it are touched and no settings service is
// started.
class PrivateDesktop {
public:
    PrivateDesktop() {
        std::string dir = ::testing::TempDir() + "vkdesktopXXXXXX";
        if (mkdtemp(dir.data())) dir_ = dir;
    }
    ~PrivateDesktop() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;
    void AddTo(std::map<std::string, std::string>& env) const {
        if (!dir_.empty()) env.emplace("XDG_DATA_HOME", dir_);
        env.emplace("GSETTINGS_BACKEND", "memory");
    }

private:
    std::string dir_;
};

// A virtual display of the screen size xvfb-run gives, or no result with "no X server". A
// window that makes the toolkit warn fails the test.
inline ProcessResult RunOnPrivateDisplay(const std::vector<std::string>& argv,
                                         std::map<std::string, std::string> env,
                                         std::chrono::milliseconds timeout,
                                         const std::string& screen = "1280x1024x24") {
    PrivateDisplay display;
    if (!display.Open(screen)) {
        ProcessResult none;
        none.err = "no X server";
        return none;
    }
    env["DISPLAY"] = display.Name();
    for (auto& [name, value] : ToolkitSanitizerEnv()) env.emplace(name, value);
    const PrivateDesktop desktop;
    desktop.AddTo(env);
    ProcessResult r = RunProcess(argv, env, timeout);
    const std::string warnings = ToolkitWarnings(r.err);
    EXPECT_EQ(warnings, "") << "the toolkit warned";
    return r;
}

inline ProcessResult RunWindowed(std::vector<std::string> argv,
                                 std::map<std::string, std::string> env = {},
                                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return RunOnPrivateDisplay(argv, std::move(env), timeout);
}

// Runs a shell driver on a virtual display of its own, so that several windows and xdotool share
// it. Never the display the tests run on: xdotool and the launcher find windows by their titles
// and the click goes to a screen position, so windows of tests running beside this one would be
// found and hit.
inline ProcessResult RunOnOneDisplay(const std::string& driver,
                                     std::map<std::string, std::string> env,
                                     const std::string& screen = "1280x1024x24") {
    env["BIN"] = BinDir();
    return RunOnPrivateDisplay({"sh", driver}, std::move(env), std::chrono::seconds(60), screen);
}

// A secondary window of a program: the script lines that open it, its caption (a regular
// expression), and the lines that close it again.
struct DialogVisit {
    std::string open;
    std::string caption;
    std::string close;
};

// A script that checks the main window's layout (dump-layout), opens each window in turn from
// it, waits until it is the active window, checks its layout, closes it, waits until the main
// window (caption main) is active again, and at the end closes the main window. A window that
// does not show stops the script (its exit status is 3).
inline std::string VisitScript(const std::vector<DialogVisit>& visits, const std::string& main) {
    std::string script = "wait-window " + main + "\ndump-layout\n";
    for (const DialogVisit& v : visits)
        script += v.open + "\nwait-window " + v.caption + "\ndump-layout\n" + v.close +
                  "\nwait-window " + main + "\n";
    return script + "close\n";
}

// The faults of the layouts a script printed (dump-layout: the lines between "layout of ID" and
// "end"), less those that start with one of the exceptions (as "overlap 130 1005 " names an
// overlap of control 1005 of window 130 with a control after it).
inline std::string LayoutFaults(const std::string& out,
                                const std::vector<std::string>& exceptions = {}) {
    std::string faults;
    bool inside = false;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        if (line.rfind("layout of ", 0) == 0) {
            inside = true;
        } else if (line == "end") {
            inside = false;
        } else if (inside) {
            bool excepted = false;
            for (const std::string& e : exceptions) excepted = excepted || line.rfind(e, 0) == 0;
            if (!excepted) faults += line + "\n";
        }
    }
    return faults;
}

// Driver steps (shell) on a program's output file: wait until a line matches the grep pattern
// (30 s at most), and set the positional parameters to the words of the last line of a row.
inline std::string ShellWaitFor(const std::string& out, const std::string& pattern) {
    return "for i in $(seq 300); do grep -q '" + pattern + "' " + out +
           " && break; sleep 0.1; done\n";
}
inline std::string ShellLastRow(const std::string& out, const std::string& row) {
    return "set -- $(grep '^" + row + " ' " + out + " | tail -1)\n";
}

// Driver steps: once a program's output (from `dump-widget` of a tool) tells where its tool bar
// is, the pointer comes to rest on the bar's first tool.
inline std::string ShellRestOnFirstTool(const std::string& out) {
    return "for i in $(seq 300); do grep -q 'bar=' " + out +
           " && break; sleep 0.1; done\n"
           "set -- $(grep -o 'bar=[0-9,]*' " +
           out +
           " | head -1 | cut -d= -f2 | tr , ' ')\n"
           "xdotool mousemove $(($1 + 10)) $(($2 + $4 / 2)); sleep 0.1; "
           "xdotool mousemove $(($1 + 14)) $(($2 + $4 / 2))\n";
}

// The lines of a program's error output that tell of a sanitizer's report or of a script line
// the program could not carry out.
inline std::string ReportsInOutput(const std::string& err) {
    static const char* const kTags[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                        "WARNING: ThreadSanitizer",
                                        "runtime error:", "ui-script line"};
    std::string found;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        for (const char* tag : kTags)
            if (line.find(tag) != std::string::npos) {
                found += line + "\n";
                break;
            }
        start = end + 1;
    }
    return found;
}

// Shell lines for a driver: rest the pointer on the middle of the rectangle that the last
// "shown ID ..." line of the file out gives (a dump-shown), coming from three pixels left of it
// so that the toolkit sees the pointer arrive.
inline std::string HoverShown(const std::string& out, int id) {
    return "set -- $(grep '^shown " + std::to_string(id) + " ' " + out +
           " | tail -1)\n"
           "xdotool mousemove $(($6 + $8 / 2 - 3)) $(($7 + $9 / 2)); sleep 0.1; "
           "xdotool mousemove $(($6 + $8 / 2)) $(($7 + $9 / 2))\n";
}

// Shell lines for a driver: look for a while for a mapped window of the program's X class that
// GTK marks a tool tip, and append "tip window" to the file notes when one shows.
inline std::string WatchForTipWindow(const std::string& windowClass, const std::string& notes) {
    return "for i in $(seq 40); do for T in $(xdotool search --onlyvisible --class " + windowClass +
           "); do xprop -id $T _NET_WM_WINDOW_TYPE | grep -q TOOLTIP && echo \"tip window\" >> " +
           notes + " && break 2; done; sleep 0.1; done\n";
}

inline std::string WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies a screenshot to $VK_SCREEN_DIR/name when that is set (how the documentation's pictures
// are made).
inline void KeepScreen(const std::string& shot, const std::string& name) {
    const char* keep = std::getenv("VK_SCREEN_DIR");
    if (!keep) return;
    std::filesystem::copy_file(shot, std::filesystem::path(keep) / name,
                               std::filesystem::copy_options::overwrite_existing);
}

// A PNG whose picture is more than one flat colour: its compressed data is not tiny. Width and
// height are taken from the header.
inline bool PictureIsNotBlank(const std::string& path, int* width = nullptr,
                              int* height = nullptr) {
    const std::string png = ReadText(path);
    if (png.size() < 33 || png.compare(1, 3, "PNG") != 0) return false;
    auto be32 = [&](size_t at) {
        return int((unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 |
                   (unsigned char)png[at + 2] << 8 | (unsigned char)png[at + 3]);
    };
    if (width) *width = be32(16);
    if (height) *height = be32(20);
    size_t idat = 0;
    for (size_t at = 8; at + 8 <= png.size();) {
        const int length = be32(at);
        if (png.compare(at + 4, 4, "IDAT") == 0) idat += size_t(length);
        at += size_t(length) + 12;
    }
    return idat > 3000;
}

} // namespace vktest
