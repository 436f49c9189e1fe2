// The test program's rules in-process: command line, motion, pacing on a fake clock, the data
// file, texts, the plot on a console kept in memory, and the function-key menu's MIDI state.
#include "CommandLine.h"
#include "ConsoleWindow.h"
#include "FramePacer.h"
#include "FunctionKeys.h"
#include "Motion.h"
#include "Screens.h"
#include "Simulation.h"
#include "TestDataFile.h"
#include "console/MemoryConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace qvt {
namespace {

// Bundles the settings, the flag word and the result of one parse, so an expectation can read any
// of them from a single temporary.
struct Parsed {
    Settings s;
    int flags = 0;
    ParseResult r;
};
// Puts the program name in front as argument 0, since ParseFlags gets the list in argv form.
// Settings and flag word start fresh on each call, so nothing carries over from one parse to the
// next.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "QsaVaneTest");
    Parsed p;
    p.r = ParseFlags(args, p.s, p.flags);
    return p;
}

TEST(CommandLine, Flags) {
    struct Case {
        std::vector<std::string> args;
        // The four numbers are the whole expected state of a row; with no arguments they are 2,
        // 12, 16 and 0. /F takes a rate and the period becomes 1000 / rate: 25 gives 40, -10 gives
        // -100, and 0 stays 0. /S is held to 1..16. The sensor limit uses the final source count:
        // /T4 alone ends at 3, but /T4 followed by /S8 keeps 4.
        int sources, driver, period, sensors;
    } cases[] = {
        {{}, 2, 12, 16, 0},
        {{"/S20"}, 16, 12, 16, 0},
        {{"-s", "5"}, 5, 12, 16, 0},
        {{"/3"}, 3, 12, 16, 0},
        {{"3"}, 3, 12, 16, 0},
        {{"/T3"}, 2, 12, 16, 3}, // at most sources + 1
        {{"/T4"}, 2, 12, 16, 3},
        {{"/T5"}, 2, 12, 16, 1}, // only switches the tracker on
        {{"/T", "/T-"}, 2, 12, 16, 0},
        {{"/T-", "/t"}, 2, 12, 16, 1},
        {{"/T4", "/S8"}, 8, 12, 16, 4},
        {{"/F0"}, 2, 12, 0, 0},
        {{"/f", "25"}, 2, 12, 40, 0},
        {{"/F", "-10"}, 2, 12, -100, 0},
        {{"/DB"}, 2, 4, 16, 0},
        {{"/DB2"}, 6, 5, 16, 0},
        {{"/db4", "/S3"}, 3, 7, 16, 0},
        {{"/DC"}, 4, 3, 16, 0},
        {{"/S0"}, 1, 12, 16, 0},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.args);
        // The row without arguments has no args[0] to name it by in a failure message.
        const std::string name = c.args.empty() ? "none" : c.args[0];
        // A failed parse ends the whole table, because the settings behind it would say nothing.
        ASSERT_TRUE(p.r.ok) << name << p.r.output;
        EXPECT_EQ(p.s.sources, c.sources) << name;
        EXPECT_EQ(p.s.driver, c.driver) << name;
        EXPECT_EQ(p.s.period, c.period) << name;
        EXPECT_EQ(p.s.trackerSensors, c.sensors) << name;
    }
    // A successful parse can produce output too: choosing a driver reports it, so output alone
    // does not mean an error.
    EXPECT_EQ(parse({"/DC"}).r.output, "\nCVANE driver selected.");
    EXPECT_EQ(parse({"/DC"}).s.serverName, "Spirovane");
    EXPECT_EQ(parse({"/DB3"}).s.unitSources, 2);
}

TEST(CommandLine, TrackerDisplayWavesAndFlagWord) {
    // Values outside the accepted set are replaced, not refused: baud 600 comes out as 1152 and
    // port 5 as 1, while 96 and 4 are kept. Baud is stored in hundreds, so 96 stands for 9600.
    Parsed p = parse({"/TB600", "/TP5", "/TDx", "/TS", "abc", "/v", "/X"});
    EXPECT_EQ(p.s.trackerBaud, 1152);
    EXPECT_EQ(p.s.trackerPort, 1);
    EXPECT_EQ(p.s.trackerDevice, kTrackerInterTrax);
    EXPECT_EQ(p.s.trackerSetup, ";abc");
    // The two switches are OR-ed into one word, and the tracker flags beside them must leave no
    // bit in it.
    EXPECT_EQ(p.flags, kVerbose | kDetectOnly);
    p = parse({"/TB96", "/TP4", "/TDl"});
    EXPECT_EQ(p.s.trackerBaud, 96);
    EXPECT_EQ(p.s.trackerPort, 4);
    EXPECT_EQ(p.s.trackerDevice, kTrackerLogitech);
    // The port text ends after the hundreds and the caller appends "00 baud."; port 7 has no rate
    // at all, so nothing may be appended there.
    EXPECT_EQ(TrackerPortText(1, 96) + "00 baud.", "COM1@9600 baud.");
    EXPECT_EQ(TrackerPortText(7, 96), "BUS7");
    // the setup text stops at 256 characters
    p = parse({"/TS" + std::string(300, 'x')});
    EXPECT_EQ(p.s.trackerSetup.size(), 256u);

    EXPECT_EQ(parse({"/!-"}).s.display, 0);
    EXPECT_EQ(parse({"/!B"}).s.display, 0x8000);
    // /!- clears the word first, so the bits seen afterwards come from the second flag alone. D
    // gives 0x8000 + 0x1000, and P adds 0x2000 to those two.
    EXPECT_EQ(parse({"/!-", "/!D"}).s.display, 0x9000);
    EXPECT_EQ(parse({"/!-", "/!P"}).s.display, 0xB000);
    EXPECT_EQ(parse({"/!-", "/!+"}).s.display, 0x8000);

    // The file name may be the next argument or be joined to the flag; both forms fill the list in
    // command-line order.
    p = parse({"/W", "a.wav", "/Wb.wav"});
    EXPECT_EQ(p.s.waveList[0], "a.wav");
    EXPECT_EQ(p.s.waveList[1], "b.wav");
    std::vector<std::string> many;
    // The list holds 24 names and further ones overwrite the last slot: w23, w24 and w25 all land
    // at index 23, so w25 remains and w22 before it is untouched.
    for (int k = 0; k < 26; ++k) many.push_back("/Ww" + std::to_string(k));
    p = parse(many);
    EXPECT_EQ(p.s.waveList.size(), 24u);
    EXPECT_EQ(p.s.waveList[22], "w22");
    EXPECT_EQ(p.s.waveList[23], "w25");
    EXPECT_TRUE(parse({"/*", "/A"}).s.startWord);
    p = parse({"/AR"});
    EXPECT_TRUE(p.s.startWord);
    // The R suffix sets this bit in addition to the autostart that plain /A gives.
    EXPECT_EQ(p.s.waveWord, 0x2000);
}

// Covers the ways a parse can fail: a request for help, an unknown flag or bare word, a missing
// argument, a non-number, an unknown letter after a known flag, and a number too large for an int.
// Each must give ok == false together with the usage text.
TEST(CommandLine, UsageForAnythingElse) {
    // The first element spells out its type because the element type of the braced list is deduced
    // from it; the nested braces after it could not supply one.
    for (std::vector<std::string> bad : {std::vector<std::string>{"/H"},
                                         {"/?"},
                                         {"-z"},
                                         {"abc"},
                                         {"/S"},
                                         {"/Fx"},
                                         {"/DX"},
                                         {"/!Q"},
                                         {"/W"},
                                         {"/S99999999999"}}) {
        Parsed p = parse(bad);
        EXPECT_FALSE(p.r.ok) << bad[0];
        EXPECT_NE(p.r.output.find("\n\n  Usage: QsaVaneTest [/FLAG [Argument] ] ... \n  Flags: "
                                  "       (* use '-' or '/' marker, flags are case-INsensitive.)"),
                  std::string::npos)
            << bad[0];
    }
    // The defaults in the usage text show the settings as parsed so far: /DC has already set the
    // driver name and four sources when /H stops the parse.
    Parsed p = parse({"/DC", "/H"});
    EXPECT_NE(p.r.output.find("\n\t   /A[R]        Autostart with default wavefile [R = read "
                              "data file]."),
              std::string::npos);
    EXPECT_NE(p.r.output.find("\n  Defaults:\n       Driver: Spirovane   Sources: 4   "
                              "Waveform: WELCOME.WAV."),
              std::string::npos)
        << p.r.output;
}

TEST(Motion, AnglesAndTurns) {
    // 180.3 lies past the end of the range, so a full turn comes off: 180.3 - 360 = -179.7.
    EXPECT_NEAR(WrapOrbitAngle(179.5f + 0.8f), -179.7f, 1e-4);
    // The range is open at -180 and closed at 180, so the same direction has just one value.
    EXPECT_EQ(WrapOrbitAngle(-180.0f), 180.0f);
    EXPECT_EQ(WrapOrbitAngle(180.0f), 180.0f);

    // Angles are in radians. Pitch 1.5 + 0.2 = 1.7 passes a quarter turn (1.571), so it folds back
    // to pi - 1.7 = 1.4416, and the other two angles each move by half a turn to describe the same
    // direction. The sign of that half turn keeps them within -pi..pi: 0.3 goes down, -0.1 goes
    // up.
    float o[3] = {0.3f, 1.5f, -0.1f};
    TurnOrientation(o, 1, 0.2f);
    EXPECT_NEAR(o[1], 1.4416f, 1e-4);
    EXPECT_NEAR(o[0], 0.3f - kPi, 1e-5);
    EXPECT_NEAR(o[2], -0.1f + kPi, 1e-5);
    // past a quarter turn of roll, pitch turns the other way
    float r[3] = {0, 0, 2.0f};
    TurnOrientation(r, 1, 0.2f);
    EXPECT_NEAR(r[1], -0.2f, 1e-6);
    float y[3] = {3.0f, 0, 0};
    TurnOrientation(y, 0, 0.2f);
    // 3.2 exceeds pi, so the angle continues from the negative side, at about -3.083.
    EXPECT_NEAR(y[0], 3.2f - kTwoPi, 1e-5);
}

// The plot has rows 0..20 and columns 0..60 with the listener at row 10, column 30. x counts
// upwards and y to the left. At size 1, x 20 gives 20 * 0.318 = 6.36, six rows up to row 4, while
// y 10 moves ten columns, because a row stands for about three times the distance of a column.
TEST(Motion, PlotCellsAndScales) {
    EXPECT_NEAR(PlotScale(1), 0.318, 1e-3);
    EXPECT_NEAR(PlotScale(2), 0.175, 1e-3);
    EXPECT_NEAR(PlotScale(3), 0.0318, 1e-4);
    int row = -1, column = -1;
    // A position outside the grid is reported by the return value, so callers must test it before
    // they use row and column.
    EXPECT_FALSE(PlotCell(40, 0, PlotScale(1), row, column)); // row 10 - 13 = -3
    EXPECT_TRUE(PlotCell(0, 0, PlotScale(1), row, column));
    EXPECT_EQ(row, 10);
    EXPECT_EQ(column, 30);
    EXPECT_TRUE(PlotCell(20, 10, PlotScale(1), row, column));
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 20);
    EXPECT_TRUE(PlotCell(0, -31, PlotScale(1), row, column));
    EXPECT_EQ(column, 60);
    EXPECT_FALSE(PlotCell(0, -32, PlotScale(1), row, column)); // column 61
    // The size grows with the radius. 20 needs under 7 of the 10 rows above the centre at size 1;
    // 60 would need 19 there and so goes to size 2.
    EXPECT_EQ(PlotSizeForRadius(20), 1);
    EXPECT_EQ(PlotSizeForRadius(60), 2);
    EXPECT_EQ(PlotSizeForRadius(1000), 3); // three sizes only
}

// NextListenerSensor alternates: a connected listener is released, a released one is connected to
// a free sensor. An assignment below s.sources is the source that the sensor drives, the value
// s.sources itself means the listener, and a complemented value marks the sensor as free.
TEST(Motion, ListenerMovesAmongSensors) {
    Settings s;
    s.trackerSensors = 2;
    s.sensorAssignment[0] = s.sources; // the listener on sensor 0
    EXPECT_EQ(NextListenerSensor(s), " Listener disconnected from tracking sensor 0.");
    // The complement keeps the sensor number while marking it released: ~0 is -1, so sensor 0 can
    // still be told from a released sensor 1, which is -2.
    EXPECT_EQ(s.listenerMode, ~0);
    EXPECT_EQ(s.sensorAssignment[0], ~s.sources);
    // sensor 0 is free again: taken again
    EXPECT_EQ(NextListenerSensor(s), " Listener connected to tracking sensor 1.");
    EXPECT_EQ(s.listenerMode, 0);
    // sensor 0 driving a source: the search begins at sensor 1
    NextListenerSensor(s);
    // The call before this line only disconnects; without it the next call would release the
    // listener and not search.
    s.sensorAssignment[0] = 1;
    EXPECT_EQ(NextListenerSensor(s), " Listener connected to tracking sensor 2.");
    EXPECT_EQ(s.listenerMode, 1);
    EXPECT_EQ(s.sensorAssignment[1], s.sources);
    // none free: the last one anyway
    NextListenerSensor(s);
    // Now source 1 drives sensor 0 and source 0 drives sensor 1, so the search finds nothing free.
    s.sensorAssignment[1] = 0;
    NextListenerSensor(s);
    EXPECT_EQ(s.listenerMode, 1);
}

// Runs the pacer on a clock that moves only when the test or the injected sleep moves it, so the
// outcome does not depend on the machine.
TEST(FramePacer, SteersTheSleepToThePeriod) {
    int64_t now = 1000;
    int slept = 0, longest = 0, reads = 0;
    FramePacer p;
    const int work = 6;
    // Replace takes the clock first and the sleep second. Both work on the same now, so a
    // requested sleep shows up in the next reading just as real time would.
    p.Replace([&] { return ++reads, now; },
              [&](int ms) {
                  now += ms;
                  slept += ms;
                  longest = std::max(longest, ms);
              });
    // 2560 frames give the correction ample time to settle, and they make 640 clock readings.
    for (int f = 0; f < 64 * 40; ++f) {
        now += work;
        p.Frame(16);
    }
    EXPECT_EQ(reads, 64 * 40 / 4); // the clock is read every fourth frame
    EXPECT_LE(longest, 16);
    // the halved correction settles within a millisecond of the period
    EXPECT_NEAR(p.AverageFrame(), 16, 1.01);
    // 6 ms of work leave 10 ms of a 16 ms period to sleep.
    EXPECT_NEAR(p.CurrentSleep(), 10, 1);
    EXPECT_NEAR(std::stod(p.RateText()), 1000 / p.AverageFrame(), 0.05);

    // frames that take longer than the period never sleep
    FramePacer slow;
    // The sleep functions add to the same counter, so it must return to zero before the next pacer
    // is judged.
    slept = 0;
    slow.Replace([&] { return now; }, [&](int ms) { now += ms, slept += ms; });
    for (int f = 0; f < 64 * 40; ++f) {
        now += 50;
        slow.Frame(16);
    }
    EXPECT_EQ(slept, 0);
    // 1000 / 50 ms is 20 frames a second, padded to five characters.
    EXPECT_EQ(slow.RateText(), " 20.0");

    // period 0: no pacing sleep; a negative period: nothing at all
    FramePacer none;
    reads = 0;
    // Each reading moves the clock itself, as neither the loop nor a sleep does so here.
    none.Replace([&] { return ++reads, now += 5; }, [&](int ms) { slept += ms; });
    for (int f = 0; f < 256; ++f) none.Frame(0);
    EXPECT_EQ(slept, 0);
    for (int f = 0; f < 256; ++f) none.Frame(-1);
    // The 256 frames at period 0 still read the clock every fourth time, 64 in all; the 256 at -1
    // add none, so the count stays put.
    EXPECT_EQ(reads, 64);
}

TEST(Texts, SourceStatusAndNames) {
    Source s;
    s.state = 1;
    s.angle = 33.7f;
    s.pose[0] = 16.6f, s.pose[1] = 11.1f;
    s.gain = -120;
    // The orbit angle is cut, not rounded, from 33.7 to 33, and a gain of -120 is the floor that
    // prints as OFF.
    EXPECT_EQ(SourceStatusText(s), "#0  (  33) <  16.6,  11.1,   0.0> dB OFF  ");
    s.gain = -119.5f;
    s.id = 12;
    s.radiationPoints = 3;
    s.pose[3] = 0.5f;
    // With radiation points set, two more angles appear, converted from radians to whole degrees:
    // 0.5 is 28.6 and prints as 29. A gain just above the floor prints as a number again.
    EXPECT_EQ(SourceStatusText(s), "#12 (  33) <  16.6,  11.1,   0.0,   29,   0>-119.5 dB");
    s.state = 0;
    // A source in state 0 has no status line, so callers must cope with an empty text.
    EXPECT_EQ(SourceStatusText(s), "");
    // The name is the first four letters of the server name with a fixed ending.
    EXPECT_EQ(DataFileName("Ambivane"), "AmbiTEST.QTD");
    EXPECT_EQ(DataFileName("Spirovane"), "SpirTEST.QTD");
    EXPECT_EQ(SourceColour(0), 12);
    EXPECT_EQ(SourceColour(2), 9);
    EXPECT_EQ(SourceColour(5), 5);
    EXPECT_EQ(SourceColour(14), 7);
    const std::string long_ = Format("%s|%300d", "x", 1); // longer than any fixed buffer
    EXPECT_EQ(long_.size(), 302u);
}

// Gives each test a state with two sources, both at x 20, and a console in memory. The console is
// declared before the state, so it is destroyed after it and outlives a window in the state that
// points to it.
struct Program : ::testing::Test {
    MemoryConsole console{80, 30};
    TestState t;
    void SetUp() override {
        t.console = &console;
        // Only the slots below s.sources are filled; tests must not touch the others.
        for (int n = 0; n < t.s.sources; ++n) {
            t.s.source[size_t(n)] = std::make_unique<Source>();
            t.s.source[size_t(n)]->id = n;
            t.s.source[size_t(n)]->pose[0] = 20;
        }
    }
    // Joins the 30 rows with line ends, so a search that starts with a newline matches only at the
    // start of a row.
    std::string screen() {
        std::string all;
        for (int y = 0; y < 30; ++y) all += console.Row(y) + "\n";
        return all;
    }
};

// The text has 21 plot rows between two border lines, so plot row r is line r + 1 and plot column
// c is character c + 1. The listener's cell, row 10 and column 30, is therefore lines[11][31].
TEST_F(Program, TextPlotDrawsAxesListenerAndSources) {
    // y 10 gives column 20, which is character 21; the orbit marks take the characters on either
    // side, 20 and 22.
    t.s.source[0]->pose[0] = 0, t.s.source[0]->pose[1] = 10; // left of the listener
    t.s.source[0]->orbiting = 1;
    t.s.source[1]->pose[0] = 40; // outside the plot
    const auto lines = TextPlot(t);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "+" + std::string(61, '-') + "+");
    EXPECT_EQ(lines[22], lines[0]);
    EXPECT_EQ(lines[1].substr(30, 5), " .+X ");
    EXPECT_EQ(lines[21].substr(31, 3), ".-X");
    // the listener looks up the plot (+x): nose above, left ear to the left (+y)
    EXPECT_EQ(lines[10].substr(29, 5), "  O  ");
    EXPECT_EQ(lines[11].substr(0, 1), "|");
    EXPECT_EQ(lines[11].substr(29, 5), "L . R");
    // The literal is split because a hex escape takes every hex digit that follows: "\x0e0" would
    // be read as one character.
    EXPECT_EQ(lines[11].substr(20, 3), std::string("\x0e"
                                                   "0"
                                                   "\x0e"))
        << lines[11];
    // Source 1 at x 40 falls on row -3 and must appear nowhere, not even on the border.
    for (const auto& l : lines) EXPECT_EQ(l.find('1'), std::string::npos) << l;
    EXPECT_EQ(lines[10].substr(1, 2), "+Y");
    EXPECT_EQ(lines[10].substr(60, 2), "-Y");

    t.s.head[3] = kPi; // looking down the plot: the nose below, the ears swapped
    const auto back = TextPlot(t);
    EXPECT_EQ(back[12].substr(31, 1), "O");
    EXPECT_EQ(back[11].substr(29, 5), "R . L");
    t.screen.plotSize = 3;
    // At size 3 a single character in the centre cell stands for the listener instead of the drawn
    // head.
    EXPECT_EQ(TextPlot(t)[11][31], char(2));
}

// Here the plot goes straight to the console, with its top left corner at 0, 0 and a text panel
// from column 63 on.
TEST_F(Program, DirectPlotFramesTheFieldInWhiteOnBlue) {
    t.window = std::make_unique<ConsoleWindow>(30, 30, -1, -1, &console);
    t.s.source[1]->pose[0] = 20, t.s.source[1]->pose[1] = 0;
    DrawPlotFrame(t);
    DrawPlotRows(t);
    const std::string top = console.Row(0);
    // The frame uses single-byte box characters above 127. The cast to char matters: where char is
    // signed, the stored value is negative and would not equal 201.
    EXPECT_EQ(top[0], char(201));
    EXPECT_EQ(top[31], char(209));
    EXPECT_EQ(top[62], char(187));
    // The high half of the attribute is the background, the low half the text colour.
    EXPECT_EQ(console.AttributeAt(0, 0), 0x1F);
    EXPECT_EQ(console.Row(11)[0], char(199));
    EXPECT_EQ(console.Row(11)[31], char(197));
    EXPECT_EQ(console.Row(11)[62], char(182));
    EXPECT_EQ(console.Row(22)[31], char(207));
    // source 1 at x 20: plot row 4, column 30, in its colour on blue
    EXPECT_EQ(console.Row(5)[31], '1');
    EXPECT_EQ(console.AttributeAt(31, 5), 0x10 | SourceColour(1));
    EXPECT_EQ(console.Row(6).substr(63, 17), "3D Audio RarEred ");
    EXPECT_EQ(console.Row(14).substr(63, 15), " (H)elp listing");
    EXPECT_NE(console.Row(19).find("Listener"), std::string::npos);
    // a status display prints the status line and the head texts
    t.s.current = 1;
    t.s.headChanged = -1;
    // With state 0 the status text would be empty and the line below could not be checked.
    t.s.source[1]->state = 1;
    StatusDisplay(t, SourceStatusText(*t.s.source[1]));
    EXPECT_EQ(console.Row(24).substr(0, 40), "#1  (   0) <  20.0,   0.0,   0.0> dB OFF");
    // Only the text colour is compared; the mask drops the background.
    EXPECT_EQ(console.AttributeAt(0, 24) & 0x0F, SourceColour(1));
    EXPECT_EQ(console.Row(20).substr(64, 15), "   0x   0y   0z");
    EXPECT_EQ(console.Row(24).substr(69, 4), " fps");
}

TEST_F(Program, ScreensComeAndGo) {
    t.window = std::make_unique<ConsoleWindow>(30, 30, -1, -1, &console);
    HelpScreen(t, 2);
    EXPECT_TRUE(ScreenIsUp(t));
    // While the help is up its bits replace those of the plot and the source list, which
    // CloseScreen must bring back.
    EXPECT_EQ(t.s.display & (kPlotShown | kSourceList), 0);
    const std::string help = screen();
    EXPECT_NE(help.find("  PRESET == <Ctrl>(X) Stereo preset position."), std::string::npos);
    EXPECT_NE(help.find("  RENDER == <Ctrl>(F)lat rendering mode toggle to FLAT."),
              std::string::npos);
    EXPECT_NE(help.find("  HELP ==== (H)elp common features.  <Alt>(H)elp this screen."),
              std::string::npos);
    EXPECT_EQ(help.find("MEDIUM"), std::string::npos); // driver 4 only
    CloseScreen(t);
    EXPECT_FALSE(ScreenIsUp(t));
    EXPECT_EQ(t.s.display, 0xB000 | kSourceList);
    EXPECT_EQ(console.Row(0)[0], char(201)); // the plot is back
    EXPECT_EQ(screen().find("PRESET"), std::string::npos);

    StatusScreen(t);
    EXPECT_NE(screen().find("SYSTEM STATUS: (AHM = Velkor)"), std::string::npos);
    // This table prints the gain as -120.0, where the status line would say OFF.
    EXPECT_NE(screen().find("    * 0,0    UNIFORM     20.0    0.0    0.0    0    0 -120.0  "
                            "stopped"),
              std::string::npos)
        << screen();
    StatusScreen(t); // a second Q closes it
    EXPECT_FALSE(ScreenIsUp(t));
}

// Keys are a base for plain, Shift, Alt or Ctrl plus an offset from F1, so kF1 + 5 is F6. The
// result tells whether the menu knows the key, not whether it did anything.
TEST_F(Program, FunctionKeysWithoutWavesOrMidi) {
    EXPECT_TRUE(FunctionKeyMenu(t, kF1 + 1, 0));
    EXPECT_EQ(t.screen.message, "No wavefiles are loaded.");
    FunctionKeyMenu(t, kShiftF1 + 1, 0);
    EXPECT_EQ(t.screen.message, "No waveforms are playing.");
    FunctionKeyMenu(t, kAltF1 + 1, 0);
    EXPECT_EQ(t.screen.message, "No wavefiles are loaded.");
    FunctionKeyMenu(t, kCtrlF1 + 2, 0);
    EXPECT_EQ(t.screen.message, "  Waveform ping-pong disabled.");
    // Emptied so that the next check can tell an untouched message from a rewritten one.
    t.screen.message.clear();
    FunctionKeyMenu(t, kF1 + 5, 0); // MIDI keys do nothing without MIDI
    EXPECT_EQ(t.screen.message, "");
    EXPECT_EQ(t.midi.note, 0);
    EXPECT_FALSE(FunctionKeyMenu(t, 120, 0));
    const std::string table = KeyTable(false);
    EXPECT_NE(table.find("\n\nVane 3D Waveform Test functions:"), std::string::npos);
    EXPECT_NE(table.find("\n  Help            <F1>  Help          "), std::string::npos);
    EXPECT_NE(table.find("\n  Effects         <F3>  Start/Stop    "), std::string::npos);
    // Without MIDI its keys are left out of the table as well as being inactive.
    EXPECT_EQ(table.find("<F4>"), std::string::npos);
    EXPECT_NE(KeyTable(true).find("\n  MIDI Setup      <F10> Internal      External      "
                                  "GenMIDI       PRO1/XR      "),
              std::string::npos);
}

TEST_F(Program, PingPongWithOneWaveNeverSwitches) {
    // The engine must be running before a wave can be opened, and the rest of the test needs both,
    // hence the ASSERTs.
    ASSERT_GT(qsa_init(12, 0, 2, 0), 0); // the local engine library
    QsaWaveHandle* w = qsa_open_wave("TEST.WAV", 2);
    ASSERT_NE(w, nullptr);
    t.s.waves.PushFront(w);
    FunctionKeyMenu(t, kCtrlF1 + 2, 1);
    EXPECT_EQ(t.screen.message, "  Cycled waveforms will ping-pong between sources 0 and 1.");
    // The tick comes in through the same function as the keys. With a single wave there is nothing
    // to switch to, so five ticks leave the source at 1.
    for (int k = 0; k < 5; ++k) FunctionKeyMenu(t, kPingPongTick, 1);
    EXPECT_EQ(t.s.PingPong(), 1);
    EXPECT_EQ(t.screen.pingPongSource, 1);
    EXPECT_EQ(t.screen.pingPongWave, w);
    EXPECT_EQ(qsa_ctrl_wave(1, w, 8, nullptr), 0) << "never started";
    qsa_close_wave(w);
    qsa_close(12, 0);
}

TEST_F(Program, MidiNotesOctavesAndVelocity) {
    // Without this the keys below would do nothing.
    t.midi.available = true;
    t.midi.note = 11, t.midi.octave = 10;
    // The step from B carries into the octave, and the octave wraps from 10 to 0; the Shift key
    // then undoes both.
    FunctionKeyMenu(t, kF1 + 5, 0); // F6 on B in octave index 10
    EXPECT_EQ(t.midi.note, 0);
    EXPECT_EQ(t.midi.octave, 0);
    EXPECT_EQ(t.screen.message, " MIDI note = C.  ");
    FunctionKeyMenu(t, kShiftF1 + 5, 0);
    EXPECT_EQ(t.midi.note, 11);
    EXPECT_EQ(t.midi.octave, 10);
    // 10 * 12 + 11 = 131. The limit applies to the computed note only, while note and octave keep
    // their values.
    EXPECT_EQ(MidiNote(t.midi), 127); // 131 kept within the MIDI range
    t.midi.octave = 4;
    FunctionKeyMenu(t, kAltF1 + 5, 0);
    EXPECT_EQ(t.screen.message, " MIDI octave = MID");
    FunctionKeyMenu(t, kAltF1 + 5, 0);
    EXPECT_EQ(t.screen.message, " MIDI octave = -1.  ");
    // Ctrl takes back the step that Alt made, for the octave here and for the velocity below.
    FunctionKeyMenu(t, kCtrlF1 + 5, 0);
    EXPECT_EQ(t.screen.message, " MIDI octave = MID.  ");
    // Velocity wraps at the top: one step from 127 gives 0, and one step back gives 127 again.
    t.midi.velocity = 127;
    FunctionKeyMenu(t, kAltF1 + 4, 0);
    EXPECT_EQ(t.screen.message, " MIDI velocity = 0.  ");
    FunctionKeyMenu(t, kCtrlF1 + 4, 0);
    EXPECT_EQ(t.midi.velocity, 127);
    // Presets run from 0 to 63 and wrap. Stepping back from 0 gives 63, shown as 64 because the
    // text counts from one.
    t.midi.preset = 63;
    FunctionKeyMenu(t, kF1 + 7, 0);
    EXPECT_EQ(t.midi.preset, 0);
    t.midi.synthTable = false;
    FunctionKeyMenu(t, kShiftF1 + 7, 0);
    EXPECT_EQ(t.screen.message, " GenMIDI   64. Synth Brass 2       ");
    FunctionKeyMenu(t, kCtrlF1 + 7, 0); // no presets loaded: the bank stays
    EXPECT_EQ(t.midi.bank, 0);
    const std::string list = PresetList(t.midi);
    // rfind with start position 0 can match only at the very beginning, so this tests the prefix.
    EXPECT_EQ(list.rfind("\n\nProteus General MIDI Instrument Presets:\n    1. Acoustic Grand "
                         "Piano",
                         0),
              0u);
}

// Binary mode keeps the zero bytes, line ends and the closing 0x1A as written, so offsets and the
// total size can be checked.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Adds a directory of its own for each test, so runs side by side cannot meet in one file.
struct DataFile : Program {
    std::string path;
    void SetUp() override {
        // The override replaces the base version, which must be called to create the console link
        // and the sources.
        Program::SetUp();
        // A writable array, because mkdtemp writes the chosen name over the X characters.
        char d[] = "/tmp/qvtdataXXXXXX";
        ASSERT_NE(mkdtemp(d), nullptr);
        path = std::string(d) + "/AmbiTEST.QTD";
    }
    void TearDown() override {
        // The file goes first, as rmdir removes only an empty directory.
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
};

TEST_F(DataFile, LayoutOfTwoSourcesAndThreeWaves) {
    static char names[3][8] = {"a.wav", "b.wav", "c.wav"};
    QsaWaveHandle handles[3] = {};
    for (int k = 0; k < 3; ++k) {
        handles[k].name = names[k];
        // The second argument is the source a wave loops on, or -1 for none; the bit for source 1
        // is set in the loop mask below to match.
        t.s.waves.PushFront(&handles[k], k == 1 ? 1 : -1);
    }
    t.s.LoopMask() = 2;
    t.s.source[1]->gain = -3.5f;
    t.s.head[0] = 1.5f;
    ASSERT_TRUE(SaveTestData(t, path));
    const std::string b = readFile(path);
    // Header 32; listener 16 + 64; sources 16 + 2 * 96; waves 16 + 3 * 128; closing text 19: 739
    // bytes. The tags in the header are running sums of these: 112 for the sources and 320 for the
    // waves.
    ASSERT_EQ(b.size(), 32u + 16 + 64 + 16 + 192 + 16 + 384 + 19);
    EXPECT_EQ(b.substr(0, 2), "qV");
    DataFileHeader h;
    std::memcpy(&h, b.data(), sizeof h);
    EXPECT_EQ(h.headerSize, 32);
    EXPECT_EQ(h.sourceCount, 2);
    EXPECT_EQ(h.sourceTag, 112);
    EXPECT_EQ(h.waveCount, 3);
    EXPECT_EQ(h.waveTag, 320);
    // The explicit length keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(b.substr(32, 11), std::string("\nLISTENER:\0", 11));
    EXPECT_EQ(b.substr(112, 15), std::string("\nAUDIOSOURCES:\0", 15));
    EXPECT_EQ(b.substr(320, 12), std::string("\nWAVEFILES:\0", 12));
    float head0, gain1;
    std::memcpy(&head0, b.data() + 48 + 4, 4);
    // Source records start at 128 and take 96 bytes each, with the gain 16 bytes in.
    std::memcpy(&gain1, b.data() + 128 + 96 + 16, 4);
    EXPECT_EQ(head0, 1.5f);
    EXPECT_EQ(gain1, -3.5f);
    // the waves from the selected one (the last put in front) on; the looping one names its
    // source
    EXPECT_EQ(b.substr(336 + 4, 6), std::string("c.wav\0", 6));
    // Wave records start at 336 and take 128 bytes each: the source number first, the name 4 bytes
    // in.
    EXPECT_EQ(b.substr(336 + 128 + 4, 5), "b.wav");
    int16_t src;
    std::memcpy(&src, b.data() + 336 + 128, 2);
    EXPECT_EQ(src, 1);
    std::memcpy(&src, b.data() + 336, 2);
    EXPECT_EQ(src, -1);
    EXPECT_EQ(b.substr(b.size() - 19), std::string("\nThat's all folks!\x1A"));
}

TEST_F(DataFile, ReadsBackWhatFitsAndNothingOfAnotherKind) {
    t.s.source[0]->radius = 33;
    t.s.source[1]->angle = 45;
    t.s.source[1]->radiationPoints = 3;
    t.s.listenerMode = 1;
    t.s.absorption = 0;
    ASSERT_TRUE(SaveTestData(t, path));
    // corrupt the second source's point count: the profile holds five
    std::string b = readFile(path);
    const int16_t many = 100;
    std::memcpy(b.data() + 128 + 96 + 6, &many, 2);
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before it is loaded.
    std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));

    TestState u;
    u.s.sources = 1; // fewer sources than the file holds
    u.s.source[0] = std::make_unique<Source>();
    // Slot 1 exists although the count is 1, so the test can show that the loader goes by the
    // count and not by the filled slots.
    u.s.source[1] = std::make_unique<Source>();
    u.s.source[1]->id = 1;
    ASSERT_TRUE(LoadTestData(u, path));
    EXPECT_EQ(u.s.source[0]->radius, 33);
    EXPECT_EQ(u.s.source[1]->angle, 0); // not read
    EXPECT_EQ(u.s.listenerMode, 1);
    EXPECT_EQ(u.s.absorption, 0);
    EXPECT_EQ(u.s.headChanged, -1);
    u.s.sources = 2;
    ASSERT_TRUE(LoadTestData(u, path));
    EXPECT_EQ(u.s.source[1]->angle, 45);
    // The stored 100 is cut to the five points a profile holds.
    EXPECT_EQ(u.s.source[1]->radiationPoints, 5);

    b[0] = 'x';
    std::ofstream(path, std::ios::binary).write(b.data(), std::streamsize(b.size()));
    TestState v;
    v.s.source[0] = std::make_unique<Source>();
    // A file with the wrong first bytes still counts as read but changes nothing: radius and
    // absorption keep their defaults of 20 and -1, not the 33 and 0 in the file. Only a file that
    // cannot be opened returns false.
    EXPECT_TRUE(LoadTestData(v, path));
    EXPECT_EQ(v.s.source[0]->radius, 20);
    EXPECT_EQ(v.s.absorption, -1);
    EXPECT_FALSE(LoadTestData(v, path + ".none"));
    EXPECT_FALSE(SaveTestData(v, "/nonexistent-dir/x.qtd"));
}

} // namespace
} // namespace qvt

// The program has its own main so that the environment is set before any test can start the
// engine.
int main(int argc, char** argv) {
    // the client calls of the data file go to the local engine library
    setenv("VANECOM", "ENG", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
