// Quorvine as its user runs it, on a virtual display, against the rendering server stand-in in
// the test's own network: it opens a source list file, plays it and shows its sources.
#include "GuiProgram.h"
#include "SessionFixture.h"

#include <cstdlib>

using namespace quorvine_test;

TEST_F(ServerTest, QuorvineOpensPlaysAndShowsAFile) {
    const fs::path spr = dir / "scene.spr";
    std::ofstream(spr, std::ios::binary)
        << "# Channel/Wavefile      Azim   Elev   Range  Gain  FileChnl\r\nMETERS\r\nSPHERICAL\r\n"
           "a.wav 30 0 2 -3 0 Front left\r\nMusic\\b.wav -90 10 1.5 0 0\r\n"
           "RECTANGULAR\r\n1 0 2 0 -6\r\n";
    const std::string shot = (dir / "Quorvine.png").string();
    const std::string script =
        vktest::WriteText((dir / "s").string(), "wait-for 59648 b.wav\n"
                                                "tool 32771\n"
                                                "wait-for 65280 Playing 10000\n"
                                                "wait 300\n"
                                                "dump\n"
                                                "shot " +
                                                    shot +
                                                    "\n"
                                                    "tool 32772\n"
                                                    "close\n");
    (void)script;
    const vktest::ProcessResult r =
        vktest::RunWindowed({vktest::BinDir() + "/Quorvine", "--ui-pos", "0,0", "--ui-script",
                             (dir / "s").string(), spr.string()},
                            {{"VANECOM", "TCP@127.0.0.1$1"}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string& shown = r.out;
    EXPECT_NE(shown.find("window 128 \"Quorvine - [scene.spr *Playing*]\""), std::string::npos)
        << shown;
    for (const char* row :
         {"59648.0 \"a.wav\" \"30.0\" \"0.0\" \"2.000\" \"-3.0 dB\" \"0\" check=1",
          "59648.1 \"Music\\\\b.wav\" \"-90.0\" \"10.0\" \"1.500\" \"0.0 dB\" \"0\" "
          "check=1",
          "59648.2 \"1\" \"90.0\" \"0.0\" \"2.000\" \"-6.0 dB\" \"0\" check=1"})
        EXPECT_NE(shown.find(row), std::string::npos) << row << "\n" << shown;
    EXPECT_TRUE(vktest::PictureIsNotBlank(shot));
    vktest::KeepScreen(shot, "Quorvine.png");

    const std::string calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"op\":\"init\",\"id\":1,\"driver\":12,\"head\":0,"
                                     "\"sources\":3,\"flags\":4}",
                                     "\"name\":\"a.wav\"", "\"source\":0,\"wave\":1,\"command\":6",
                                     "\"name\":\"Music\\\\b.wav\"",
                                     "\"select_source\",\"id\":7,\"source\":2,\"channel\":1",
                                     "\"hold_audio\",\"id\":3,\"flag\":0", "close_all"}),
              "")
        << calls;
}

// Save As under a new name: the caption the window manager sees and the Window menu the toolkit
// shows carry the new name.
TEST_F(ServerTest, SaveAsRenamesTheCaptionAndTheWindowMenu) {
    const fs::path spr = dir / "scene.spr", renamed = dir / "renamed.spr";
    std::ofstream(spr, std::ios::binary) << "METERS\r\na.wav 1 0 0 0\r\n";
    const std::string script = vktest::WriteText((dir / "s").string(), "wait-for 59648 a.wav\n"
                                                                       "menu 57604\n"
                                                                       "type 1152 " +
                                                                           renamed.string() +
                                                                           "\n"
                                                                           "click 1\n"
                                                                           "wait 3000\n"
                                                                           "dump-menu\n"
                                                                           "close\n");
    const std::string out = (dir / "out").string(), names = (dir / "names").string();
    const std::string driver = vktest::WriteText(
        (dir / "driver").string(),
        "VANECOM='TCP@127.0.0.1$1' \"$BIN/Quorvine\" --ui-pos 0,0 --ui-script " + script + " " +
            spr.string() + " > " + out +
            " 2>&1 &\n"
            "P=$!\n"
            "for i in $(seq 100); do xdotool search --name '^Quorvine - .renamed.spr.$' "
            "> /dev/null && break; sleep 0.1; done\n"
            "for W in $(xdotool search --name '^Quorvine'); do xdotool getwindowname $W; done > " +
            names + "\nwait $P\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {});
    const std::string shown = vktest::ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(vktest::ReadText(names).find("Quorvine - [renamed.spr]\n"), std::string::npos)
        << vktest::ReadText(names);
    EXPECT_TRUE(fs::exists(renamed));
    const size_t menu = shown.find("menu of ");
    ASSERT_NE(menu, std::string::npos) << shown;
    // the Window menu's item of the document (the recent files keep both names)
    EXPECT_NE(shown.find("65280 menu \"&1 renamed.spr\" checked", menu), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("65280 menu \"&1 scene.spr", menu), std::string::npos) << shown;
}

// The listeners dialog's rate arrows are the toolkit's spin button: real clicks on its arrows
// step the number in the rate field from what was typed there, and OK gives the rate to the
// session (the dialog opened again shows it).
TEST_F(ServerTest, TheRateArrowsStepTheRateField) {
    const std::string script = vktest::WriteText((dir / "s").string(), "menu 32776\n"
                                                                       "wait-window ^Listeners\n"
                                                                       "type 1028 20\n"
                                                                       "dump-shown 1029\n"
                                                                       "wait-for 1028 ^22$ 30000\n"
                                                                       "dump-shown 1029\n"
                                                                       "wait-for 1028 ^21$ 30000\n"
                                                                       "dump-shown 1029\n"
                                                                       "click 1\n"
                                                                       "wait-window ^Quorvine\n"
                                                                       "menu 32776\n"
                                                                       "wait-window ^Listeners\n"
                                                                       "dump\n"
                                                                       "click 2\n"
                                                                       "wait-window ^Quorvine\n"
                                                                       "close\n");
    const std::string out = (dir / "out").string();
    auto shownCount = [&](int n) {
        return "for i in $(seq 300); do [ $(grep -c '^shown 1029 ' " + out + ") -ge " +
               std::to_string(n) + " ] && break; sleep 0.1; done\n" +
               "set -- $(grep '^shown 1029 ' " + out + " | tail -1)\n";
    };
    // The toolkit's arrows lie side by side: decreasing at the left, increasing at the right.
    const std::string driver = vktest::WriteText(
        (dir / "driver").string(),
        "VANECOM='TCP@127.0.0.1$1' \"$BIN/Quorvine\" --ui-pos 0,0 --ui-script " + script + " > " +
            out + " 2>&1 &\nP=$!\n" + shownCount(1) +
            "xdotool mousemove $(($6 + $8 * 3 / 4)) $(($7 + $9 / 2)) click 1 sleep 0.2 click 1\n" +
            shownCount(2) + "xdotool mousemove $(($6 + $8 / 4)) $(($7 + $9 / 2)) click 1\n" +
            "wait $P\n");
    const vktest::ProcessResult r = vktest::RunOnOneDisplay(driver, {});
    const std::string shown = vktest::ReadText(out);
    ASSERT_EQ(r.exitCode, 0) << r.err << shown;
    EXPECT_NE(shown.find("shown 1029 updown sel=-1 at "), std::string::npos) << shown;
    EXPECT_NE(shown.find("pos=22"), std::string::npos) << shown;
    EXPECT_NE(shown.find("pos=21"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1028 edit \"21\"\n1029 updown \"\" pos=21 range=1..100\n"),
              std::string::npos)
        << shown;
}
