// Up-down arrows, an upright slider, the keyboard focus, filled polygons, and a tool window's
// icon, stacking and locking, driven by real X input (xdotool on a display of the test's own)
// and read back from the toolkit's widgets, the X server's window properties and the screen.
#include "GuiProgram.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <sstream>

#include <unistd.h>

using namespace vktest;

namespace {

std::string tempBase(const char* name) {
    return ::testing::TempDir() + name + std::to_string(getpid());
}

// The numbers after "shown ID ... at " in the first such line: x y w h.
std::array<int, 4> shownRect(const std::string& out, const std::string& head) {
    std::array<int, 4> r{-1, -1, 0, 0};
    const size_t line = out.find(head);
    if (line == std::string::npos) return r;
    const size_t at = out.find(" at ", line);
    if (at == std::string::npos) return r;
    std::istringstream in(out.substr(at + 4));
    in >> r[0] >> r[1] >> r[2] >> r[3];
    return r;
}

// An 8-bit RGB picture as the backend writes its shots (colour type 2, no interlace).
struct Rgb8 {
    int width = 0, height = 0;
    std::vector<unsigned char> px;
    std::array<int, 3> at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {px[i], px[i + 1], px[i + 2]};
    }
};

bool readPng(const std::string& path, Rgb8& image) {
    const std::string png = ReadText(path);
    auto be32 = [&](size_t at) {
        return uint32_t((unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 |
                        (unsigned char)png[at + 2] << 8 | (unsigned char)png[at + 3]);
    };
    if (png.size() < 33 || png.compare(1, 3, "PNG") != 0) return false;
    image.width = int(be32(16));
    image.height = int(be32(20));
    if (png[24] != 8 || png[25] != 2 || png[28] != 0) return false;
    std::string data;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(at);
        if (at + 12 + length > png.size()) return false;
        if (png.compare(at + 4, 4, "IDAT") == 0) data += png.substr(at + 8, length);
        at += size_t(length) + 12;
    }
    const size_t stride = size_t(image.width) * 3;
    std::vector<unsigned char> raw((stride + 1) * size_t(image.height));
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()) !=
            Z_OK ||
        size != raw.size())
        return false;
    image.px.assign(stride * size_t(image.height), 0);
    for (size_t y = 0; y < size_t(image.height); ++y) {
        const unsigned char filter = raw[y * (stride + 1)];
        const unsigned char* in = &raw[y * (stride + 1) + 1];
        unsigned char* out = &image.px[y * stride];
        const unsigned char* up = y ? &image.px[(y - 1) * stride] : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= 3 ? out[i - 3] : 0, b = up ? up[i] : 0,
                      c = (up && i >= 3) ? up[i - 3] : 0;
            int p = 0;
            switch (filter) {
            case 1:
                p = a;
                break;
            case 2:
                p = b;
                break;
            case 3:
                p = (a + b) / 2;
                break;
            case 4: {
                const int e = a + b - c, pa = std::abs(e - a), pb = std::abs(e - b),
                          pc = std::abs(e - c);
                p = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
                break;
            }
            default:
                break;
            }
            out[i] = (unsigned char)(in[i] + p);
        }
    }
    return true;
}

// The numbers of a "shown ID" line of the output, as the driver's positional parameters.
std::string lastShown(const std::string& out, const std::string& id) {
    return vktest::ShellLastRow(out, "shown " + id);
}

} // namespace

// The program gives the focus to a field: typed keys land there. Clicks on the up-down's arrows
// step the number in its buddy field; dragging the upright slider upward lowers its position
// (the minimum is at the top); a real click on a button whose handler gives the focus to another
// field moves the toolkit's focus there.
TEST(UiWxControls, UpDownSliderAndFocusTakeRealInput) {
    const std::string base = tempBase("uictl");
    const std::string out = base + ".out", err = base + ".err";
    const std::string script = WriteText(base + ".script", "dump-shown 14\n"
                                                           "dump-shown 11\n"
                                                           "dump-shown 12\n"
                                                           "dump-shown 17\n"
                                                           "wait-for 14 ^abc$ 30000\n"
                                                           "dump-shown 14\n"
                                                           "wait-for 10 ^7$ 30000\n"
                                                           "dump-shown 11\n"
                                                           "wait-for 10 ^6$ 30000\n"
                                                           "dump-shown 11\n"
                                                           "wait-for 18 ^focus.given$ 30000\n"
                                                           "dump-shown 12\n"
                                                           "dump-shown 10\n"
                                                           "dump\n"
                                                           "close\n");
    const std::string driver = WriteText(
        base + ".sh",
        "\"$BIN/ui_wx_controls\" --ui-script " + script + " > " + out + " 2> " + err +
            " &\nP=$!\n" + vktest::ShellWaitFor(out, "^shown 17 ") +
            // Keys go to the window under the pointer, and there to the focused field.
            lastShown(out, "14") + "xdotool mousemove $(($6 + $8 + 10)) $(($7 + $9 / 2))\n" +
            "sleep 0.3\nxdotool type abc\n"
            "for i in $(seq 300); do [ $(grep -c '^shown 14 ' " +
            out + ") -ge 2 ] && break; sleep 0.1; done\n" +
            // The toolkit's arrows lie side by side: the increasing one (right) twice, then
            // the decreasing one once.
            lastShown(out, "11") +
            "xdotool mousemove $(($6 + $8 * 3 / 4)) $(($7 + $9 / 2)) click 1 sleep 0.2 click 1\n" +
            vktest::ShellWaitFor(out, "^spin 7") +
            "xdotool mousemove $(($6 + $8 / 4)) $(($7 + $9 / 2)) click 1\n" +
            vktest::ShellWaitFor(out, "^spin 6") +
            // The slider's thumb, from the middle 40 pixels upward.
            lastShown(out, "12") +
            "X=$(($6 + $8 / 2)); Y=$(($7 + $9 / 2))\n"
            "xdotool mousemove $X $Y mousedown 1\n"
            "for d in 5 10 15 20 25 30 35 40; do xdotool mousemove $X $((Y - d)); sleep 0.05; "
            "done\n"
            "xdotool mouseup 1\n" +
            vktest::ShellWaitFor(out, "^level ") + lastShown(out, "17") +
            "xdotool mousemove $(($6 + $8 / 2)) $(($7 + $9 / 2)) click 1\n"
            "wait $P\necho \"exit $?\" >> " +
            out + "\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), errors = ReadText(err);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    EXPECT_NE(shown.find("exit 0\n"), std::string::npos) << shown << errors;
    // The program's focus, then the keys that landed there.
    EXPECT_NE(shown.find("shown 14 edit sel=-1 at"), std::string::npos) << shown;
    EXPECT_NE(shown.substr(0, shown.find("shown 11 ")).find("focus=1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("14 edit \"abc\""), std::string::npos) << shown;
    // The toolkit's up-down stands where the model's position is, the buddy shows it.
    EXPECT_NE(shown.find("shown 11 updown sel=-1 at"), std::string::npos) << shown;
    EXPECT_NE(shown.find("tip=\"\" pos=7"), std::string::npos) << shown;
    EXPECT_NE(shown.find("spin 6\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("10 edit \"6\"\n11 updown \"\" pos=6 range=1..9\n"), std::string::npos)
        << shown;
    // Dragged upward: the slider's own position is below where it started.
    const size_t slider = shown.rfind("shown 12 trackbar");
    ASSERT_NE(slider, std::string::npos) << shown;
    const size_t pos = shown.find(" pos=", slider);
    ASSERT_NE(pos, std::string::npos) << shown;
    const int moved = std::atoi(shown.c_str() + pos + 5);
    EXPECT_LT(moved, 40) << shown;
    EXPECT_NE(shown.find("12 trackbar \"\" pos=" + std::to_string(moved) + " "), std::string::npos)
        << shown;
    // The button's handler moved the focus to the field.
    const size_t field = shown.rfind("shown 10 edit");
    ASSERT_NE(field, std::string::npos) << shown;
    EXPECT_NE(shown.substr(field, shown.find('\n', field) - field).find(" focus=1"),
              std::string::npos)
        << shown;
}

// A tool window that stays on top and shows the program's icon (read from the X server's
// properties), takes a real click, refuses one while the main window has locked it, and takes
// one again when unlocked. The main window's drawing shows its filled polygon in the shot.
TEST(UiWxControls, IconStayOnTopLockedWindowAndPolygons) {
    const std::string base = tempBase("uiwin");
    const std::string out = base + ".out", err = base + ".err", notes = base + ".notes";
    const std::string shot = base + ".png";
    const std::string script = WriteText(base + ".script", "dump-shown 0\n"
                                                           "dump-shown 13\n"
                                                           "dump-shown 15\n"
                                                           "shot " +
                                                               shot +
                                                               "\n"
                                                               "dump-shown 0 ^Tool$\n"
                                                               "wait-for 18 ^locked$ 30000\n"
                                                               "dump-shown 0 ^Tool$\n"
                                                               "wait-for 18 ^pressed.2$ 30000\n"
                                                               "dump-shown 0 ^Tool$\n"
                                                               "close\n");
    const std::string clickTool =
        "eval $(xdotool getwindowgeometry --shell $T)\n"
        "xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1\n";
    const std::string driver = WriteText(
        base + ".sh",
        "\"$BIN/ui_wx_controls\" --ui-script " + script + " > " + out + " 2> " + err +
            " &\nP=$!\n" + vktest::ShellWaitFor(out, "^shown window .* topmost=1") +
            "T=$(xdotool search --name '^Tool$' | head -1)\n"
            "xprop -id $T _NET_WM_STATE > " +
            notes + "\nxprop -id $T _NET_WM_ICON | head -1 >> " + notes + "\n" + clickTool +
            vktest::ShellWaitFor(out, "^pressed 1") + lastShown(out, "15") +
            "LX=$(($6 + $8 / 2)); LY=$(($7 + $9 / 2))\n"
            "xdotool mousemove $LX $LY click 1\n" +
            vktest::ShellWaitFor(out, "enabled=0") + clickTool +
            "xdotool mousemove $LX $LY click 1\n" + vktest::ShellWaitFor(out, "^tool enabled 1") +
            clickTool + "wait $P\necho \"exit $?\" >> " + out + "\n");
    ProcessResult r = RunOnOneDisplay(driver, {});
    const std::string shown = ReadText(out), errors = ReadText(err), props = ReadText(notes);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown << errors;
    EXPECT_NE(shown.find("exit 0\n"), std::string::npos) << shown << errors;
    // The X server's properties of the tool's window.
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_NE(props.find("Icon (16 x 16)"), std::string::npos) << props;
    EXPECT_NE(shown.find("shown window enabled=1 topmost=0 icon=16x16 "), std::string::npos)
        << shown;
    // Locked, the frame refuses input: the click between the two on "Lock" did nothing.
    EXPECT_NE(shown.find("shown window enabled=0 topmost=1 icon=16x16 "), std::string::npos)
        << shown;
    size_t step = 0;
    for (const char* line :
         {"pressed 1\n", "tool enabled 0\n", "tool enabled 1\n", "pressed 2\n"}) {
        step = shown.find(line, step);
        ASSERT_NE(step, std::string::npos) << line << shown;
    }
    EXPECT_EQ(shown.find("pressed 3"), std::string::npos) << shown;
    // The drawing in the shot: the triangle filled red, the diamond only outlined in blue.
    Rgb8 image;
    ASSERT_TRUE(readPng(shot, image)) << shot;
    const auto win = shownRect(shown, "shown window ");
    const auto box = shownRect(shown, "shown 13 ");
    ASSERT_GT(box[2], 20) << shown;
    const int ox = box[0] - win[0], oy = box[1] - win[1], w = box[2], h = box[3];
    ASSERT_TRUE(ox >= 0 && oy >= 0 && ox + w <= image.width && oy + h <= image.height) << shown;
    using C = std::array<int, 3>;
    EXPECT_EQ(image.at(ox + 1, oy + 1), (C{255, 255, 255}));
    EXPECT_EQ(image.at(ox + w / 2, oy + h * 3 / 4 + 4), (C{255, 0, 0}));
    EXPECT_EQ(image.at(ox + w / 4, oy + h - 4), (C{255, 0, 0}));
    EXPECT_EQ(image.at(ox + w / 2, oy + h / 2), (C{0, 0, 255}));
    EXPECT_EQ(image.at(ox + w / 2, oy + h / 2 + 6), (C{255, 0, 0})); // inside the outline
    KeepScreen(shot, "ui-controls.png");
}

// A list box a few rows high scrolls to whole rows, read back from GTK's scroll position: at
// start to the program's top row (its choice is among the rows shown from there); a choice
// below them comes up as the last whole row, one above as the first; a choice among the rows
// the list shows leaves them where they are.
TEST(UiWxControls, AListBoxScrollsToWholeRowsWithItsChoiceInView) {
    const std::string base = tempBase("uirows");
    const std::string script = WriteText(base + ".script", "dump-widget 22\n"
                                                           "select 22 12\n"
                                                           "dump-widget 22\n"
                                                           "select 22 2\n"
                                                           "dump-widget 22\n"
                                                           "select 22 3\n"
                                                           "dump-widget 22\n"
                                                           "close\n");
    ProcessResult r = RunWindowed({BinDir() + "/ui_wx_controls", "--ui-script", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct Case {
        const char* when;
        int sel;
        int first; // the first row shown, from the bottom row when negative
    };
    const Case cases[] = {{"at start", 6, 5},
                          {"below the rows shown", 12, -12},
                          {"above them", 2, 2},
                          {"among them", 3, 2}};
    size_t at = 0;
    for (const Case& c : cases) {
        at = r.out.find("shown 22 listbox ", at);
        ASSERT_NE(at, std::string::npos) << c.when << "\n" << r.out;
        int sel = -1, scroll = -1, page = -1, row = -1;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "shown 22 listbox sel=%d", &sel), 1) << r.out;
        ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find(" scroll=", at),
                              " scroll=%d page=%d row=%d", &scroll, &page, &row),
                  3)
            << r.out;
        ASSERT_GT(row, 0) << r.out;
        const int shown = page / row;
        ASSERT_GE(shown, 2) << r.out; // taller than a row, short of the twenty
        EXPECT_EQ(sel, c.sel) << c.when;
        const int first = c.first >= 0 ? c.first : -c.first - shown + 1;
        EXPECT_EQ(scroll, first * row) << c.when << "\n" << r.out;
        ++at;
    }
}
