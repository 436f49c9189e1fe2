// QsaVaneTest as a person runs it: in an 80 x 30 terminal (a tmux pane, read back with
// capture-pane), against vkrenderd's journal on its TCP and serial faces, against a tracker
// that trakpub publishes, and on the local engine library with its mix written to a file.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "WavLevels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vktest::RunProcess;

std::string bin(const char* name) {
    return vktest::BinDir() + "/" + name;
}

// Makes one word for sh out of the text. A single quote inside it closes the quoted string, adds
// an escaped quote and opens the string again, so a'b becomes 'a'\''b'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that is not there reads as an empty string, not an error; ExitCode polls on that until
// the exit file appears.
std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A folder of the test's own, removed at the end.
struct TempDir {
    std::string path;
    TempDir() {
        char d[] = "/tmp/vkqsatest-XXXXXX";
        path = mkdtemp(d) ? d : "";
    }
    // The error_code form of remove_all does not throw on a file system error, which matters
    // inside a destructor.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The program in a tmux pane of 80 x 30 cells, started in `dir` with extra environment.
class Terminal {
public:
    // Writes the environment and the command into run.sh in the folder and lets tmux start that
    // script. The check at the end is an EXPECT because a Google Test ASSERT returns from the
    // function and cannot be used in a constructor.
    Terminal(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& dir)
        : socket_("vkqsa" + std::to_string(getpid()) + "_" + std::to_string(++count_)), dir_(dir) {
        // The script changes into the folder first, so files that the program writes under
        // relative names, such as its data file, land there and a second Terminal on the same
        // folder finds them.
        std::string script = "cd " + quote(dir) + "\n";
        for (const auto& [k, v] : env) script += "export " + k + "=" + quote(v) + "\n";
        for (const auto& a : argv) script += quote(a) + " ";
        // The exit code goes to a temporary name and is then renamed, so ExitCode cannot read a
        // file that exists but is still empty or half written. The sleep keeps the pane alive
        // after the program ends; without it the session would close and the last screen could no
        // longer be captured.
        script += "\necho $? > exit.tmp && mv exit.tmp exit\nexec sleep 600\n";
        std::ofstream(dir + "/run.sh") << script;
        // a program run before in the same folder left its exit code there
        std::error_code ec;
        std::filesystem::remove(dir + "/exit", ec);
        auto r = tmux({"new-session", "-d", "-s", "q", "-x", "80", "-y", "30",
                       "sh " + quote(dir + "/run.sh")});
        started_ = r.exitCode == 0;
        EXPECT_TRUE(started_) << r.err;
    }
    // Ends the tmux server on this object's own socket and with it the pane; other Terminals run
    // on other sockets and go on.
    ~Terminal() { tmux({"kill-server"}); }

    std::string Screen() { return tmux({"capture-pane", "-p", "-t", "q"}).out; }
    std::vector<std::string> Rows() { return vktest::Lines(Screen()); }
    // Waits until the screen shows the text (the pane's lines end without their blanks);
    // false after the time.
    bool WaitFor(std::string text, std::chrono::milliseconds limit = 10s) {
        // Cuts the blanks from the end of the wanted text, since a captured row has none there: "
        // MIDI channel = 1.  " is searched as " MIDI channel = 1.". Blanks in front are kept and
        // must match.
        text.erase(text.find_last_not_of(' ') + 1);
        const auto end = Clock::now() + limit;
        // The screen is looked at before the time is, so even a limit of zero gives one look.
        do {
            if (Screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        } while (Clock::now() < end);
        return false;
    }
    // Takes tmux key names: C- is Ctrl, M- is Alt, S- is Shift and DC is the Delete key. Every key
    // goes out in a call of its own followed by the pause, so five keys take at least 750 ms.
    void Keys(const std::vector<std::string>& keys) {
        for (const auto& k : keys) {
            tmux({"send-keys", "-t", "q", k});
            // the program reads one key a frame; a lone Esc waits for its gap
            std::this_thread::sleep_for(150ms);
        }
    }
    // The exit code once the program has ended, or -1000 after the time.
    int ExitCode(std::chrono::milliseconds limit = 10s) {
        // Polls the file that run.sh renames into place. The shell gives the low eight bits of the
        // program's result, so a return of -2 is read here as 254.
        const auto end = Clock::now() + limit;
        do {
            const std::string t = readText(dir_ + "/exit");
            if (!t.empty()) return std::stoi(t);
            std::this_thread::sleep_for(50ms);
        } while (Clock::now() < end);
        // Lies outside the 0 to 255 that a shell reports, so a timeout cannot be taken for a real
        // exit code.
        return -1000;
    }

private:
    // The -L socket keeps these sessions apart from a tmux the user has running, and /dev/null as
    // the configuration file keeps personal key bindings and status settings out of the test.
    vktest::ProcessResult tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
        return RunProcess(args, {{"-TMUX", ""}});
    }
    // Counts the Terminals of this process. Together with the process id it gives a different
    // socket name to two Terminals that live in the same test, and to two test programs running at
    // once.
    static inline int count_ = 0;
    std::string socket_, dir_;
    bool started_ = false;
};

// The VANECOM value that sends the program to vkrenderd over TCP. Tests without a server use ENG
// instead, and the MIDI test names a serial port.
const std::string kTcp = "TCP@127.0.0.1$1";

// The character (UTF-8) in a column of a screen row.
std::string cell(const std::string& row, size_t column) {
    // Columns are counted in characters, not bytes: a byte of the form 10xxxxxx continues the
    // character before it. A box-drawing character is three bytes long, so the byte offset soon
    // runs ahead of the column. A column beyond the end gives a blank, because captured rows lose
    // their trailing blanks.
    size_t i = 0;
    for (size_t c = 0; i < row.size(); ++c) {
        size_t n = 1;
        while (i + n < row.size() && (static_cast<unsigned char>(row[i + n]) & 0xC0) == 0x80) ++n;
        if (c == column) return row.substr(i, n);
        i += n;
    }
    return " ";
}

// Reads the whole journal anew on each call, so the size of the result is a count at that moment;
// the tests compare two such counts to see whether lines are still coming. The text is looked for
// in the raw line, before the stamps are taken out.
std::vector<std::string> journalLines(const std::string& path, const std::string& text) {
    std::vector<std::string> out;
    for (const auto& l : vktest::Lines(readText(path)))
        if (l.find(text) != std::string::npos) out.push_back(vktest::WithoutJournalStamps(l));
    return out;
}

// The journal as text, each line without its time stamps.
std::string journalText(const std::string& path) {
    std::string text;
    for (const auto& l : vktest::Lines(readText(path)))
        text += vktest::WithoutJournalStamps(l) + "\n";
    return text;
}

// The six numbers of a journal line's pose.
std::vector<double> pose(const std::string& line) {
    std::vector<double> v;
    // The searched text is 8 characters long, so the numbers begin 8 past its start. A line
    // without a pose gives an empty vector, which is why callers check for a size of 6 before
    // indexing.
    const size_t at = line.find("\"pose\":[");
    if (at == std::string::npos) return v;
    std::stringstream s(line.substr(at + 8));
    // Stops after six numbers or at the first that cannot be read, so a short pose gives fewer
    // values. The ignore steps over the comma, or over the closing bracket after the last number.
    for (double x; v.size() < 6 && s >> x;) {
        v.push_back(x);
        s.ignore(1);
    }
    return v;
}

// The order of the members matters: the journal path is built from the folder, and the process,
// declared last, is destroyed first, so the server is gone before its folder is removed.
struct Server {
    TempDir dir;
    std::string journal = dir.path + "/journal.jsonl";
    std::unique_ptr<vktest::BackgroundProcess> process;
    // serial: the legacy serial face on a pty linked as COM3 in the server's folder
    explicit Server(bool serial = false) {
        std::vector<std::string> argv{bin("vkrenderd"), "--journal", journal};
        if (serial) argv.insert(argv.end(), {"--serial", "pty:" + dir.path + "/COM3"});
        process = std::make_unique<vktest::BackgroundProcess>(argv);
        // Holds the test back until the server has printed its first words, so the program is not
        // started against a server that is still coming up.
        EXPECT_TRUE(process->WaitForOutput("vkrenderd:")) << process->Err();
    }
};

TEST(QsaVaneTest, UsageNoServerAndDetect) {
    const std::string p = bin("QsaVaneTest");
    auto r = RunProcess({p, "/DC", "-h"}, {{"VANECOM", "ENG"}});
    EXPECT_EQ(r.exitCode, 1);
    // An rfind limited to position 0 tests whether the output starts with this text.
    EXPECT_EQ(r.out.rfind("\nCVANE driver selected.\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n\n  Usage: " + p + " [/FLAG [Argument] ] ... "), std::string::npos);
    EXPECT_NE(r.out.find("\n\t   /X           detect/display 'vane and terminate."),
              std::string::npos);
    EXPECT_NE(r.out.find("Driver: Spirovane   Sources: 4   Waveform: WELCOME.WAV."),
              std::string::npos);

    // no server: the failure, then a key ends it
    r = RunProcess({p}, {{"VANECOM", kTcp}}, 30s, "\n");
    // The number in the message is left open apart from its minus sign, but nothing else may stand
    // on the error stream before or after the message.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex("^\nQSA_INIT\\(\\) failed \\(-[0-9]+\\)\\.\n$")))
        << r.err;
    EXPECT_EQ(r.out, "\nPress ENTER to Terminate.");

    // The exit code of /X is 2 both here, where no server answers, and in the run on ENG below, so
    // the two outcomes are told apart by the error stream: a message here, nothing there.
    r = RunProcess({p, "/X"}, {{"VANECOM", kTcp}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("\nQSA_TEST_AVANE() failed (-"), std::string::npos) << r.err;
    r = RunProcess({p, "/X"}, {{"VANECOM", "ENG"}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "");
    // input that has ended ends the run; a tracker whose memory cannot be made is left out
    r = RunProcess({p, "/TB96", "/!-"}, {{"VANECOM", "ENG"}, {"VK_SHM_PREFIX", "no/such"}}, 30s,
                   "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "\nTracker failed to boot on COM1@9600 baud.");
    EXPECT_NE(r.out.find("(L)istener head-spin."), std::string::npos) << r.out;
    // The expected ending is 25 characters long: 21 of text and two line ends of 2 each.
    EXPECT_EQ(r.out.substr(r.out.size() - 25), "\r\nQSA_TEST normal exit.\r\n") << r.out;
}

TEST(QsaVaneTest, OrbitsPausesAndCloses) {
    Server server;
    TempDir home;
    Terminal term({bin("QsaVaneTest")}, {{"VANECOM", kTcp}}, home.path);
    ASSERT_TRUE(term.WaitFor("3D Audio RarEred")) << term.Screen();
    const auto t0 = Clock::now();
    // The pose reaches 18.79 when the source has turned 20 degrees, as 20 * cos(20) is 18.794. At
    // 0.8 degrees a frame that is frame 25; frames 24 and 26 give 18.89 and 18.70 and do not
    // match.
    ASSERT_FALSE(vktest::WaitForFileLine(server.journal, R"("pose":[18.79)").empty());
    const auto elapsed = Clock::now() - t0;
    const std::string j = journalText(server.journal);
    EXPECT_NE(j.find(R"({"op":"init","id":1,"driver":12,"head":0,"sources":2,"flags":0})"),
              std::string::npos)
        << j.substr(0, 400);
    // Source 1 is placed once at radius 20 and angle 0, which is x 20 with the rest zero.
    EXPECT_NE(j.find(R"("op":"locate_source","id":9,"source":1,"pose":[20,0,0,0,0,0])"),
              std::string::npos);
    // source 0 steps 0.8 degrees a frame round a radius of 20; source 1 stays
    auto steps = journalLines(server.journal, R"("source":0,"pose")");
    ASSERT_GT(steps.size(), 20u);
    for (size_t i = 2; i < steps.size(); ++i) {
        auto a = pose(steps[i - 1]), b = pose(steps[i]);
        ASSERT_EQ(b.size(), 6u) << steps[i];
        EXPECT_NEAR(std::hypot(b[0], b[1]), 20, 1e-3);
        const double turn = std::atan2(b[1], b[0]) - std::atan2(a[1], a[0]);
        // The remainder folds the difference into half a turn either way, so the jump of atan2 at
        // 180 degrees does no harm: from 179.6 to -179.6 the plain difference is -359.2, which
        // folds to 0.8.
        EXPECT_NEAR(std::remainder(turn, 2 * M_PI) * 180 / M_PI, 0.8, 1e-3) << steps[i];
    }
    // 20 degrees in 25 frames, each at least the fixed 50 ms of the key reader
    EXPECT_GE(elapsed, 25 * 50ms - 200ms);

    term.Keys({"Enter"});
    // Lets the poses already on their way reach the journal, so that the count taken next is the
    // final one for the pause.
    std::this_thread::sleep_for(300ms);
    const size_t paused = journalLines(server.journal, R"("source":0,"pose")").size();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(journalLines(server.journal, R"("source":0,"pose")").size(), paused);
    term.Keys({"Enter"});
    std::this_thread::sleep_for(500ms);
    auto resumed = journalLines(server.journal, R"("source":0,"pose")");
    ASSERT_GT(resumed.size(), paused + 3);
    auto a = pose(resumed[resumed.size() - 2]), b = pose(resumed.back());
    EXPECT_NEAR(std::atan2(b[1], b[0]) - std::atan2(a[1], a[0]), 0.8 * M_PI / 180, 1e-4)
        << "the same way round after resuming";

    term.Keys({"Escape"});
    EXPECT_EQ(term.ExitCode(), 0);
    // The program has already ended here; its last line can still be read because the script keeps
    // the pane open.
    EXPECT_TRUE(term.WaitFor("QSA_TEST normal exit.")) << term.Screen();
    EXPECT_FALSE(
        vktest::WaitForFileLine(server.journal, R"({"op":"close","id":4,"driver":12,"head":0})")
            .empty());
}

TEST(QsaVaneTest, KeysMoveTheSceneOnTheServer) {
    Server server;
    TempDir home;
    Terminal term({bin("QsaVaneTest")}, {{"VANECOM", kTcp}}, home.path);
    ASSERT_TRUE(term.WaitFor(" fps")) << term.Screen();
    // The steps run in order on one program and build on each other. Ctrl-X puts both sources at x
    // 14.142, which is 20 * cos(45), and the two rows without keys wait for those poses. Three
    // Alt-R then make the third profile point current, Alt-G raises it from its default -10 to
    // -7.5, and Alt-D sends the first three points, 5, 0 and -7.5. Tab makes source 1 current,
    // which the Del at the end acts on.
    struct Step {
        std::vector<std::string> keys;
        std::string message; // on the screen
        std::string journal; // a journal line that the keys sent
    } steps[] = {
        {{"C-f"},
         " HRTFs are FLAT.",
         R"("object":-1,"type":3,"count":1,"text":null,"ints":[],"floats":[-26.88)"},
        {{"C-x"},
         " Stereo set:  left=0, right=1.",
         R"("object":1,"type":3,"count":2,"text":null,"ints":[],"floats":[-120,-26.88)"},
        {{}, "", R"("source":0,"pose":[14.142)"},
        {{}, "", R"("source":1,"pose":[14.142)"},
        {{"M-r", "M-r", "M-r"}, " DRpnt: 3", ""},
        {{"M-g"}, " DRpnt[2] = -7.5 dB", ""},
        {{"M-d"},
         "   Source 0 Profile = {    5.0,    0.0,   -7.5 }",
         R"("object":0,"type":1,"count":3,"text":null,"ints":[],"floats":[5,0,-7.5)"},
        {{"a"}, "", R"({"op":"amplfy_source","id":10,"source":0,"gain":-0.5})"},
        {{"Up"}, "", R"("op":"locate_head","id":6,"head":0,"pose":[1.57)"},
        {{"C-Left"}, "", R"("op":"locate_head","id":6,"head":0,"pose":[1.57)"},
        {{"M-l"}, " Source 0 is linked to listener.", R"("object":0,"type":5,"count":0)"},
        {{"M-l"}, " Source 0 is unlinked from listener.", R"("object":0,"type":6,"count":0)"},
        {{"Tab"}, "", R"({"op":"amplfy_source","id":10,"source":1,"gain":0})"},
        {{"DC"}, "", ""},
    };
    // An empty message or journal text means that there is nothing to wait for, so the effect of
    // the final Del is checked after the loop.
    for (const auto& s : steps) {
        term.Keys(s.keys);
        if (!s.message.empty()) {
            EXPECT_TRUE(term.WaitFor(s.message)) << s.message << term.Screen();
        }
        if (!s.journal.empty()) {
            EXPECT_FALSE(vktest::WaitForFileLine(server.journal, s.journal).empty()) << s.journal;
        }
    }
    std::this_thread::sleep_for(300ms);
    // The last gain line of source 1 is compared, not just searched for: Tab had set the gain to
    // 0, so -120 must come after that.
    EXPECT_EQ(journalLines(server.journal, R"("op":"amplfy_source","id":10,"source":1)").back(),
              R"({"op":"amplfy_source","id":10,"source":1,"gain":-120})")
        << "Del turns the new current source off";
    auto heads = journalLines(server.journal, R"("op":"locate_head")");
    auto head = pose(heads.back());
    ASSERT_EQ(head.size(), 6u);
    // One press of Up moves the head by 0.5 divided by the plot scale at its default size, 0.35 /
    // 1.1, which gives 1.5714. The yaw of 0.2 below is the work of Ctrl-Left, and finding both in
    // one pose shows that turning kept the position.
    EXPECT_NEAR(head[0], 0.5 / (0.35 / 1.1), 1e-4) << heads.back();
    EXPECT_NEAR(head[3], 0.2, 1e-6);
    term.Keys({"Escape"});
    EXPECT_EQ(term.ExitCode(), 0);
}

TEST(QsaVaneTest, ScreensShowTheirTexts) {
    TempDir home;
    Terminal term({bin("QsaVaneTest")}, {{"VANECOM", "ENG"}}, home.path);
    ASSERT_TRUE(term.WaitFor(" fps")) << term.Screen();
    std::this_thread::sleep_for(1s); // source 0 leaves source 1's place
    auto rows = term.Rows();
    ASSERT_GE(rows.size(), 25u);
    // The top edge has 61 characters between its corners, with the tee at index 30. Counting the
    // left corner that is column 31, the middle column where source 1 and the listener are looked
    // for below.
    EXPECT_EQ(
        rows[0], "╔" + [] {
            std::string s;
            for (int c = 0; c < 61; ++c) s += c == 30 ? "╤" : "═";
            return s;
        }() + "╗");
    EXPECT_NE(rows[6].find("║3D Audio RarEred"), std::string::npos) << rows[6];
    EXPECT_NE(rows[14].find(" (H)elp listing"), std::string::npos);
    EXPECT_NE(rows[20].find("│   0x   0y   0z│"), std::string::npos) << rows[20];
    // source 1 stays at x 20 on the middle column; the listener faces up in the middle
    EXPECT_EQ(cell(rows[5], 31), "1") << rows[5];
    EXPECT_EQ(cell(rows[10], 31), "O") << rows[10];
    EXPECT_EQ(cell(rows[11], 29), "L") << rows[11];
    EXPECT_EQ(cell(rows[11], 33), "R") << rows[11];
    // The angle and the name of the wave are left open, since source 0 is still orbiting; the gain
    // of 0.0 dB is fixed.
    EXPECT_TRUE(std::regex_search(rows[24], std::regex(R"(^#0  \( *-?\d+\) <.*>   0\.0 dB)")))
        << rows[24];

    term.Keys({"h"});
    ASSERT_TRUE(term.WaitFor("  HELP ==== <Alt>(H)elp advanced features.  (H)elp this screen."))
        << term.Screen();
    std::string s = term.Screen();
    EXPECT_NE(s.find("  SOURCE == (U)p, (D)own, (I)n, (O)ut, (<) step CCW, (>) step CW."),
              std::string::npos);
    EXPECT_NE(s.find("    Select: (0)-(1) to set active audio source, <TAB> to cycle."),
              std::string::npos);
    EXPECT_NE(s.find("  LISTNR == <↑/↓> +/-X"), std::string::npos) << s;
    EXPECT_NE(s.find("            <F1> for help-table of Ambivane extended features."),
              std::string::npos);
    term.Keys({"h"}); // the same key closes it and is dropped
    ASSERT_TRUE(term.WaitFor("3D Audio RarEred")) << term.Screen();
    EXPECT_EQ(term.Screen().find("LISTNR"), std::string::npos);

    term.Keys({"M-h"});
    ASSERT_TRUE(term.WaitFor("  PRESET == <Ctrl>(X) Stereo preset position.")) << term.Screen();
    EXPECT_TRUE(term.WaitFor("  HELP ==== (H)elp common features.  <Alt>(H)elp this screen."));
    term.Keys({"q"}); // another key closes it and is handled
    ASSERT_TRUE(term.WaitFor("SYSTEM STATUS: (AHM = Velkor)")) << term.Screen();
    s = term.Screen();
    EXPECT_NE(s.find("   Src ID   Radiation    -X-    -Y-    -Z-   Yaw  Ptc  Gain    Orbit"),
              std::string::npos)
        << s;
    // Source 1 is shown with its starting values: radius 20 at angle 0, and the gain of -120 dB
    // that stands for off.
    EXPECT_NE(s.find("      1,0    UNIFORM     20.0    0.0    0.0    0    0 -120.0  stopped"),
              std::string::npos)
        << s;
    // The rate comes from the 16 ms period in the settings, not from the measured frames: 0.8 *
    // 1000 / 16 is 50, while the real 50 ms frames of the key reader would give 16.
    EXPECT_NE(s.find(" 50.00 °/sec"), std::string::npos) << "0.8 degrees a 16 ms frame";
    EXPECT_NE(s.find("  Radiation Profile: {    5.0    0.0  -10.0  -25.0  -62.5 }."),
              std::string::npos);

    term.Keys({"F1"});
    ASSERT_TRUE(term.WaitFor("Vane 3D Waveform & MIDI Test functions:")) << term.Screen();
    EXPECT_TRUE(term.WaitFor("  WaveForm        <F2>  Loop/Stop     Stop          Select"));
    term.Keys({"x", "M-p"}); // a key that does nothing closes nothing; Alt-P
    ASSERT_TRUE(term.WaitFor(" PlotSize: 2  Diameter:114.0")) << term.Screen();
    term.Keys({"p"});
    // The status line stays when the plot goes, so it is waited for first; the corner of the frame
    // must then be missing from the screen.
    EXPECT_TRUE(term.WaitFor("#0  (")) << term.Screen();
    EXPECT_EQ(term.Screen().find("╔"), std::string::npos) << "plot off";
    term.Keys({"Escape"});
    EXPECT_EQ(term.ExitCode(), 0);
}

// The wave opened last is the selected one, so the first F2 acts on velkor.wav, which the journal
// knows as wave 2; Alt-F2 goes on to TEST.WAV, wave 1.
TEST(QsaVaneTest, FunctionKeysSendWavesOverTcp) {
    Server server;
    TempDir home;
    Terminal term({bin("QsaVaneTest"), "/W", "TEST.WAV", "/W", "velkor.wav"}, {{"VANECOM", kTcp}},
                  home.path);
    ASSERT_TRUE(term.WaitFor(" fps")) << term.Screen();
    term.Keys({"F2"});
    ASSERT_TRUE(term.WaitFor("  Waveform LOOPING velkor.wav for source 0.")) << term.Screen();
    term.Keys({"F2"});
    ASSERT_TRUE(term.WaitFor("  Waveform ENDING velkor.wav for source 0.")) << term.Screen();
    term.Keys({"M-F2"});
    ASSERT_TRUE(term.WaitFor("  Waveform TEST.WAV selected.")) << term.Screen();
    term.Keys({"C-F2"});
    ASSERT_TRUE(term.WaitFor("  Waveform TEST.WAV playing for source 0.")) << term.Screen();
    term.Keys({"S-F2"});
    ASSERT_TRUE(term.WaitFor("  Waveform TEST.WAV stopped for source 0.")) << term.Screen();
    // ping-pong: each wave that has ended plays once on the other source of the pair
    term.Keys({"C-F3"});
    ASSERT_TRUE(term.WaitFor("  Cycled waveforms will ping-pong between sources 0 and 1."));
    ASSERT_FALSE(
        vktest::WaitForFileLine(server.journal, R"("source":1,"wave":2,"command":5)").empty())
        << journalText(server.journal);
    // velkor.wav ends after its 3 seconds: TEST.WAV plays once on source 0 (for the second time)
    const auto until = Clock::now() + 10s;
    // Two such lines are needed because Ctrl-F2 already started wave 1 on source 0 once; the
    // second comes from the ping-pong.
    while (journalLines(server.journal, R"("source":0,"wave":1,"command":5)").size() < 2 &&
           Clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(journalLines(server.journal, R"("source":0,"wave":1,"command":5)").size(), 2u);
    term.Keys({"C-F3"});
    ASSERT_TRUE(term.WaitFor("  Waveform ping-pong disabled."));
    term.Keys({"Escape"});
    EXPECT_EQ(term.ExitCode(), 0);
    std::vector<std::string> waves;
    // Without the lines of command 8, six are left: loop (6), end (3), play (5) and stop (7) from
    // the keys, then the two plays of the ping-pong. The size is asserted before the first four
    // are indexed.
    for (const auto& l : journalLines(server.journal, R"("op":"ctrl_wave")"))
        if (l.find(R"("command":8)") == std::string::npos) waves.push_back(l);
    ASSERT_EQ(waves.size(), 6u) << journalText(server.journal);
    const char* commands[] = {R"("command":6)", R"("command":3)", R"("command":5)",
                              R"("command":7)"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(waves[i].find(commands[i]), std::string::npos) << waves[i];
        EXPECT_NE(waves[i].find(R"("source":0)"), std::string::npos) << waves[i];
    }
    // One close for each of the two waves given on the command line, sent as the program ends.
    EXPECT_EQ(journalLines(server.journal, R"("op":"close_wave")").size(), 2u);
}

TEST(QsaVaneTest, VerbosePauseAndTextDisplay) {
    TempDir home;
    Terminal paused({bin("QsaVaneTest"), "/V"}, {{"VANECOM", "ENG"}}, home.path);
    ASSERT_TRUE(paused.WaitFor("PAUSED ...")) << paused.Screen();
    const std::string s = paused.Screen();
    EXPECT_NE(s.find("Init'ing ...  Src0. Src1. TEST.WAV is open, loaded, and ready to play.\n"
                     "WELCOME.WAV is open, loaded, and ready to play.\nHead. Gain. Dplr. Audio."),
              std::string::npos)
        << s;
    paused.Keys({"Escape"});
    EXPECT_EQ(paused.ExitCode(), 254); // -2

    // plain text lines: the help first (no plot), then one status line a frame
    Terminal text({bin("QsaVaneTest"), "/!B"}, {{"VANECOM", "ENG"}}, home.path);
    ASSERT_TRUE(text.WaitFor("  DISPLY == (P)lot plan-view map (x,y) display of sound space."))
        << text.Screen();
    ASSERT_TRUE(text.WaitFor("   0.0 dB  hd<   0x   0y   0z    0a   0e   0r>")) << text.Screen();
    text.Keys({"p"});
    ASSERT_TRUE(text.WaitFor("|                              .-X                            |"))
        << text.Screen();
    // The plain text frame is as wide as the drawn one: 61 characters between its corners.
    EXPECT_TRUE(text.WaitFor("+" + std::string(61, '-') + "+"));
    text.Keys({"Escape"});
    EXPECT_EQ(text.ExitCode(), 0);
}

TEST(QsaVaneTest, DataFileWrittenAndReadBack) {
    TempDir home;
    {
        Terminal term({bin("QsaVaneTest")}, {{"VANECOM", "ENG"}}, home.path);
        ASSERT_TRUE(term.WaitFor(" fps")) << term.Screen();
        // Space stops the orbit and End puts the source straight ahead, so that O moves it out
        // along x alone and the position written can be foretold.
        term.Keys({"Space", "End", "o", "C-w"});
        ASSERT_TRUE(term.WaitFor(" File write:  success.")) << term.Screen();
        term.Keys({"C-r"});
        ASSERT_TRUE(term.WaitFor(" File read:  success.")) << term.Screen();
        term.Keys({"Escape"});
        EXPECT_EQ(term.ExitCode(), 0);
    }
    const std::string file = readText(home.path + "/AmbiTEST.QTD");
    // The parts before the sources add up to 128 bytes, so source 0 starts at 128 and source 1 at
    // 224. Two sources of 96 and two waves of 128 bytes bring the whole file to 611.
    ASSERT_EQ(file.size(), 32u + 16 + 64 + 16 + 2 * 96 + 16 + 2 * 128 + 19);
    EXPECT_EQ(file.substr(0, 2), "qV");
    float radius;
    // The radius is a four-byte float 32 bytes into the record of source 0, hence offset 160.
    std::memcpy(&radius, file.data() + 128 + 32, 4);
    // The sum is about 20.683; the status screen of the second run rounds it to the 20.7 looked
    // for below.
    EXPECT_NEAR(radius, 20 + 0.09 / 0.318 + 0.4, 0.01) << "O moved source 0 out";
    // /AR reads it at the start: source 0 stands where it was written
    Terminal again({bin("QsaVaneTest"), "/AR"}, {{"VANECOM", "ENG"}}, home.path);
    ASSERT_TRUE(again.WaitFor(" fps")) << again.Screen();
    again.Keys({"q"});
    ASSERT_TRUE(again.WaitFor("SYSTEM STATUS:")) << again.Screen();
    EXPECT_NE(again.Screen().find("    * 0,0    UNIFORM     20.7    0.0    0.0    0    0    0.0  "
                                  "stopped"),
              std::string::npos)
        << again.Screen();
    again.Keys({"Escape"});
    EXPECT_EQ(again.ExitCode(), 0);
}

TEST(QsaVaneTest, FunctionKeysSendMidiOverTheSerialFace) {
    Server server(true);
    ASSERT_TRUE(server.process->WaitForOutput("serial on")) << server.process->Err();
    TempDir home;
    // VANECOM names COM3, and VK_COMPORT_DIR points the program to the server's folder, where the
    // link of that name leads to the server's pty.
    Terminal term({bin("QsaVaneTest")},
                  {{"VANECOM", "3@1152"}, {"VK_COMPORT_DIR", server.dir.path}}, home.path);
    ASSERT_TRUE(term.WaitFor(" fps", 20s)) << term.Screen();
    struct Step {
        std::string key, message;
    } steps[] = {
        {"F5", " *MIDI*"},
        {"F7", " MIDI channel = 1.  "},
        {"F6", " MIDI note = C#.  "},
        {"F4", " Playing    1. Grand Piano 1"},
        {"C-F4", " Panned Right."},
        {"F3", "  Proteus MIDI demo STARTED for sources 0 and 1."},
        {"F3", "  Proteus MIDI demo STOPPED for sources 0 and 1."},
        {"M-F9", "  Proteus MIDI channels 0-7 panned left, 8-15 panned right."},
        {"F9", "  Proteus reset for sources 0 and 1."},
        {"S-F10", "  External MIDI input selected for sources 0 and 1."},
        {"M-F10", "  General MIDI presets selected for sources 0 and 1."},
    };
    // Waiting for the message of one key before sending the next keeps the MIDI frames in the
    // order of the table, which the comparison at the end depends on.
    for (const auto& s : steps) {
        term.Keys({s.key});
        ASSERT_TRUE(term.WaitFor(s.message)) << s.key << "\n" << term.Screen();
    }
    term.Keys({"Escape"});
    EXPECT_EQ(term.ExitCode(), 0);
    // The server is stopped before the journal is read, so no line can be added during the check.
    server.process->Stop();
    // the MIDI frames in the order the keys sent them
    std::vector<std::string> midi;
    // Keeps what follows the opening quote of the bytes field. The rest of the line stays on the
    // end, which is why the comparison below covers just the length of the expected text.
    for (const auto& l : vktest::Lines(journalText(server.journal)))
        if (l.find(R"("op":"midi")") != std::string::npos ||
            l.find(R"("op":"set_midi")") != std::string::npos)
            midi.push_back(l.substr(l.find(R"("bytes":")") + 9));
    auto sysex = [](const char* v) { return "CF 00 06 F0 18 04 00 19 " + std::string(v) + " F7"; };
    // Note numbers are 12 times the octave index plus the note: 12 * 5 + 0 is 60, hex 3C, and C#
    // is 3D. The low digit of the status byte is the channel, so 90 and 91 are a note on for
    // channels 0 and 1.
    std::vector<std::string> want = {
        "8F 00 90 3C 40", // note on: C in octave index 5, velocity 64, channel 0
        "8F 00 81 3D 40", // F4 on channel 1, note C#: note off, program change, note on
        "8F 00 C1 00",
        "8F 00 91 3D 40",
        "8F 00 B0 0A 7F", // pan on channel 0
        "CF 00 06 F0 18 04 00 14 7F F7",
        sysex("00"),
    };
    for (int k = 0; k < 16; ++k) want.push_back(sysex("05"));
    want.push_back(sysex("04"));
    want.push_back(sysex("02"));
    want.push_back(sysex("02"));
    want.push_back(sysex("04"));
    for (int k = 0; k < 16; ++k) want.push_back(sysex("03"));
    want.push_back(sysex("00"));
    // Left and right channels alternate: n = 0 gives B0 with pan 00 and then B8 with pan 7F, so
    // the channels come as 0, 8, 1, 9 and so on up to 15.
    for (int n = 0; n < 8; ++n) {
        char b[64];
        std::snprintf(b, sizeof b, "8F 00 B%X 0A 00", n);
        want.push_back(b);
        std::snprintf(b, sizeof b, "8F 00 B%X 0A 7F", 8 + n);
        want.push_back(b);
    }
    want.push_back("CF 40 00 00");
    want.push_back("CF 40 00 02");
    const std::string name = "c:\\windows\\system\\genmidi.mpp";
    char head[16];
    // The third byte of the frame is the length of the name that follows it. The path has 29
    // characters, so the head is CF 40 1D 03.
    std::snprintf(head, sizeof head, "CF 40 %02X 03", unsigned(name.size()));
    std::string file = head;
    for (char c : name) {
        char b[4];
        // Four characters hold the blank, two hex digits and the closing zero; the name is plain
        // ASCII, so no character needs more than two digits.
        std::snprintf(b, sizeof b, " %02X", c);
        file += b;
    }
    want.push_back(file);
    // The list comes to 63 frames. The count is asserted because the loop below uses the same
    // index for both lists.
    ASSERT_EQ(midi.size(), want.size()) << journalText(server.journal);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(midi[i].substr(0, want[i].size()), want[i]) << i;
}

TEST(QsaVaneTest, ListenerFollowsTheTracker) {
    Server server;
    TempDir home;
    // The process id in the prefix keeps this tracker's shared memory apart from that of other
    // runs; publisher and program must be given the same prefix to meet.
    const std::string prefix = "vkqsa" + std::to_string(getpid()) + "_";
    // COM1 is tracking device 1; each frame moves the pose on by the step
    vktest::BackgroundProcess pub({bin("trakpub"), "-d", "1", "-r", "50", "-t", "60", "-p",
                                   "1,2,3,0.5,0.25,0", "-v", "0.01,0,0,0,0,0"},
                                  {{"VK_SHM_PREFIX", prefix}});
    ASSERT_TRUE(pub.WaitForOutput("ready")) << pub.Err();
    Terminal term({bin("QsaVaneTest"), "/T"}, {{"VANECOM", kTcp}, {"VK_SHM_PREFIX", prefix}},
                  home.path);
    ASSERT_TRUE(term.WaitFor(" fps")) << term.Screen();
    std::this_thread::sleep_for(1s);
    auto heads = journalLines(server.journal, R"("op":"locate_head")");
    ASSERT_GT(heads.size(), 5u);
    auto first = pose(heads[2]), last = pose(heads.back());
    ASSERT_EQ(last.size(), 6u);
    // the yaw of this device turns by half a turn
    EXPECT_NEAR(last[3], 0.5 - M_PI, 1e-5);
    EXPECT_NEAR(last[4], 0.25, 1e-6);
    EXPECT_NEAR(last[1], 2, 1e-5);
    // The published x grows by 0.01 a frame at 50 frames a second, so a gain of 0.1 takes ten
    // tracker frames.
    EXPECT_GT(last[0], first[0] + 0.1) << "x follows the tracker's frames";
    // Shows that x is a pose the tracker published and not a value in between: x less the starting
    // 1 must be a whole number of 0.01 steps, within 1e-4. The 1e-4 is added before the fmod so
    // that a value just below a step, such as 0.2299999, does not leave a remainder near 0.01.
    EXPECT_EQ(std::fmod(last[0] - 1 + 1e-4, 0.01) < 2e-4, true) << last[0];
    // L disconnects the listener from the tracker: the head stays
    term.Keys({"l"});
    ASSERT_TRUE(term.WaitFor(" Listener disconnected from tracking sensor 0.")) << term.Screen();
    // As with the pause of the orbit, poses already sent get time to arrive before the lines are
    // counted.
    std::this_thread::sleep_for(300ms);
    const size_t still = journalLines(server.journal, R"("op":"locate_head")").size();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(journalLines(server.journal, R"("op":"locate_head")").size(), still);
    term.Keys({"l"});
    ASSERT_TRUE(term.WaitFor(" Listener connected to tracking sensor 1.")) << term.Screen();
    term.Keys({"Escape"});
    EXPECT_EQ(term.ExitCode(), 0);

    // without a publisher the tracker reports no station (plain text, which keeps it on screen)
    Terminal alone({bin("QsaVaneTest"), "/T2", "/!B"},
                   {{"VANECOM", "ENG"}, {"VK_SHM_PREFIX", prefix + "none_"}}, home.path);
    // The longer prefix is one that no publisher uses, so the tracker has no sensors to offer; the
    // program says so and runs on with its usual key help.
    EXPECT_TRUE(alone.WaitFor("Your Tracker only supports 0 sensor(s).")) << alone.Screen();
    EXPECT_TRUE(alone.WaitFor("            (L)istener head-spin.")) << alone.Screen();
    alone.Keys({"Escape"});
    EXPECT_EQ(alone.ExitCode(), 0);
}

TEST(QsaVaneTest, ASourceOnATrackerSensorFollowsIt) {
    Server server;
    TempDir home;
    {
        Terminal term({bin("QsaVaneTest")}, {{"VANECOM", "ENG"}}, home.path);
        ASSERT_TRUE(term.WaitFor(" fps")) << term.Screen();
        term.Keys({"C-w"});
        ASSERT_TRUE(term.WaitFor(" File write:  success.")) << term.Screen();
        term.Keys({"Escape"});
        EXPECT_EQ(term.ExitCode(), 0);
    }
    // source 1 orbits on sensor 0 in the data file
    const std::string path = home.path + "/AmbiTEST.QTD";
    std::string file = readText(path);
    ASSERT_GT(file.size(), 128u + 96 + 10);
    const int16_t orbiting = 1, sensor = 0;
    // The record of source 1 begins at 224, after the 128 bytes in front and the 96 of source 0.
    // Its orbiting flag is a 16-bit number at offset 2 and its sensor one at offset 8; the size
    // check above covers both.
    std::memcpy(file.data() + 128 + 96 + 2, &orbiting, 2);
    std::memcpy(file.data() + 128 + 96 + 8, &sensor, 2);
    // Opening the stream empties the file, so the whole content is written again and not just the
    // changed bytes. The stream is a temporary and is closed at the end of this line, before the
    // program reads the file.
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));

    const std::string prefix = "vkqsas" + std::to_string(getpid()) + "_";
    vktest::BackgroundProcess pub(
        {bin("trakpub"), "-d", "1", "-r", "50", "-t", "60", "-p", "7,-8,9,0.5,0,0"},
        {{"VK_SHM_PREFIX", prefix}});
    ASSERT_TRUE(pub.WaitForOutput("ready")) << pub.Err();
    Terminal term({bin("QsaVaneTest"), "/T", "/AR"}, {{"VANECOM", kTcp}, {"VK_SHM_PREFIX", prefix}},
                  home.path);
    ASSERT_TRUE(term.WaitFor(" fps")) << term.Screen();
    // The publisher is given no step, so the pose stands still and can be matched in full. A
    // source takes the yaw of the sensor as it is, 0.5, without the half turn that the listener
    // gets.
    EXPECT_FALSE(
        vktest::WaitForFileLine(server.journal, R"("source":1,"pose":[7,-8,9,0.5,0,0])").empty())
        << journalText(server.journal).substr(0, 3000);
    term.Keys({"Escape"});
    EXPECT_EQ(term.ExitCode(), 0);
}

TEST(QsaVaneTest, TheOrbitIsHeard) {
    TempDir home, out;
    // autostart: the selected wave (the last opened) loops on source 0
    Terminal term({bin("QsaVaneTest"), "/A", "/W", "TEST.WAV", "/W", "test/pinknoise.wav"},
                  {{"VANECOM", "ENG"}, {"VELKOR3D_OUT", out.path}}, home.path);
    ASSERT_TRUE(term.WaitFor(" fps")) << term.Screen();
    // stop in front, then step the source to the left (+y) and later to the right
    term.Keys({"Space", "End", "f", "f", "f", "f", "f"});
    term.Keys({",", ",", ",", ",", ","});
    ASSERT_TRUE(term.WaitFor("#0  (  91)")) << term.Screen();
    // Lets the mix run on with the source at the left long enough to fill measuring windows of its
    // own; the same wait follows on the right.
    std::this_thread::sleep_for(1500ms);
    term.Keys({".", ".", ".", ".", ".", ".", ".", ".", ".", "."});
    ASSERT_TRUE(term.WaitFor("#0  ( -91)")) << term.Screen();
    std::this_thread::sleep_for(1500ms);
    term.Keys({"Escape"});
    ASSERT_EQ(term.ExitCode(), 0);
    // Read after the program has ended, so the mix is no longer being written. A positive level
    // means louder on the left, a negative one louder on the right.
    std::vector<double> ild = vktest::InterauralLevels(out.path + "/listener0.wav");
    ASSERT_GT(ild.size(), 12u);
    // The strongest window to each side is taken, so those from the time in front or between the
    // two places do not matter. Comparing their positions then shows that left came before right.
    const auto most = std::max_element(ild.begin(), ild.end());
    const auto least = std::min_element(ild.begin(), ild.end());
    EXPECT_GT(*most, 6.0) << "source on the left";
    EXPECT_LT(*least, -6.0) << "source on the right";
    EXPECT_LT(most - ild.begin(), least - ild.begin()) << "left first, then right";
}

} // namespace

// The namespace must be entered before a test starts a process, because child processes inherit
// it: server and program then share one private network. If that fails, no test is run and the
// result is 1.
int main(int argc, char** argv) {
    // vkrenderd listens on its fixed port in a network namespace of this test's own
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
