/*
 * Tests the option parser, the port list and the main frame inside the test process, with
 * pseudo-terminals as serial ports. The fixture points VK_COMPORT_DIR at a fresh folder, link()
 * adds a port there and returns the master end, and start() builds a view on a bare table control.
 * Most tests then call Tick() by hand in place of a timer and play the far end on the master
 * between ticks, while the view's reader threads work on the other side. Results are read back
 * from the table's cells, from the bytes on the master or from the report file.
 */
#include "ComsleuthTemplates.h"
#include "MainFrame.h"
#include "ModelBackend.h"
#include "PortListView.h"
#include "PtyLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace comsleuth;
using namespace std::chrono;

namespace {

// A port folder with pseudo-terminals whose master side the test serves.
class Scanner : public ::testing::Test {
protected:
    // The process id and the test's name together keep the folders of parallel and successive
    // tests apart. The variable has to be set before a view starts, since that is when the ports
    // are looked up.
    void SetUp() override {
        dir_ = ::testing::TempDir() + "cs" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(dir_.c_str(), 0700);
        setenv("VK_COMPORT_DIR", dir_.c_str(), 1);
    }
    // The order matters: the view goes first, so that its readers are finished before the master
    // ends close and the folder is deleted.
    void TearDown() override {
        view_.reset();
        links_.clear();
        unsetenv("VK_COMPORT_DIR");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    // The returned descriptor still belongs to the PtyLink kept in links_, so a test must not
    // close it.
    int link(int n) {
        std::string error;
        links_.push_back(vkstandin::PtyLink::Create(dir_ + "/COM" + std::to_string(n), &error));
        EXPECT_TRUE(links_.back()) << error;
        return links_.back()->Master();
    }
    // The name "scanner" given here is what the tests later expect in the identify answer and on
    // the report's first line.
    CPortListView& start(ScanOptions options = {}) {
        view_ = std::make_unique<CPortListView>(options, "scanner");
        view_->Start(table_);
        return *view_;
    }
    // Joins the five cells with semicolons, so empty cells stay visible: a disabled port reads
    // "COM4;Disabled;;;".
    std::string row(int r) {
        std::string s = table_.ItemText(r, 0);
        for (int c = 1; c < 5; ++c) s += ";" + table_.ItemText(r, c);
        return s;
    }
    // Ticks every 50 ms until the row reads `want` (or two seconds passed).
    bool tickUntil(int r, const std::string& want, const std::function<void()>& between = {}) {
        // Gives up after three seconds and returns false; the caller's EXPECT turns that into a
        // failure.
        const auto until = steady_clock::now() + seconds(3);
        while (steady_clock::now() < until) {
            view_->Tick();
            if (row(r) == want) return true;
            const auto next = steady_clock::now() + milliseconds(50);
            // The 50 ms between ticks are cut into 2 ms slices so that `between` can answer a
            // request promptly. A peer served just once per tick would add up to 50 ms to each
            // answer.
            while (steady_clock::now() < next) {
                if (between) between();
                std::this_thread::sleep_for(milliseconds(2));
            }
        }
        return false;
    }

    std::string dir_;
    std::vector<std::unique_ptr<vkstandin::PtyLink>> links_;
    // Declared before view_, so it is destroyed after it: the view writes to this table. The id
    // 1111 is the one the window scripts use for the port list.
    vkui::Control table_{vkui::ControlSpec{1111, vkui::Kind::ListView, "", 0, 0, 0, 0, 0}};
    std::unique_ptr<CPortListView> view_;
};

// Returns as soon as `want` bytes are in, or with whatever came when the time is up. An empty
// result is therefore how the tests prove silence, and it costs the full `ms`.
std::vector<uint8_t> readSome(int fd, size_t want, int ms = 500) {
    std::vector<uint8_t> got;
    const auto until = steady_clock::now() + milliseconds(ms);
    while (got.size() < want && steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) == 1) {
            uint8_t b[64];
            // Asking for no more than is still wanted leaves later bytes in the terminal for the
            // next call.
            const ssize_t n = read(fd, b, std::min(sizeof b, want - got.size()));
            if (n > 0) got.insert(got.end(), b, b + n);
        }
    }
    return got;
}

// A failed ASSERT leaves just this helper, not the calling test, which goes on with the failure
// recorded.
void writeAll(int fd, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// A null-modem peer on port 5 named "peer"; with latency false it ignores latency requests.
struct Peer {
    int fd;
    bool latency = true;
    std::vector<uint8_t> in;
    // Never waits: it takes what has arrived, answers the complete requests and returns, so it has
    // to be called again and again. Bytes of an incomplete request stay in `in` for the next call.
    void serve() {
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 0) == 1) {
            uint8_t b[64];
            const ssize_t n = read(fd, b, sizeof b);
            if (n <= 0) return;
            in.insert(in.end(), b, b + n);
        }
        while (!in.empty()) {
            if (in[0] == 0xF9) {
                // The answer carries the port number less one (4 for COM5), then the length of the
                // name, the name and the end byte 0x04.
                writeAll(fd, {0xC6, 0x79, 4, 4, 'p', 'e', 'e', 'r', 0x04});
                in.erase(in.begin());
            } else if (in[0] == 0xFD) {
                // A latency request is 0xFD, a count, that many payload bytes, 0 and 0x04, so
                // count + 4 bytes in all: FD 03 a b c 00 04 is 7. The size is tested against 2
                // first, because in[1] may not have arrived yet.
                if (in.size() < 2 || in.size() < size_t(in[1]) + 4) return;
                const uint8_t count = in[1];
                in.erase(in.begin(), in.begin() + count + 4);
                // The request is already removed at this point, so a peer that ignores it does not
                // meet it again.
                if (!latency) continue;
                std::vector<uint8_t> reply = {0xF0, 0x7D, 0x00, count};
                reply.insert(reply.end(), count, 0x53);
                reply.push_back(0x04);
                writeAll(fd, reply);
            } else {
                // Unknown bytes are dropped one at a time until a request byte comes to the front.
                in.erase(in.begin());
            }
        }
    }
};

} // namespace

TEST(ComsleuthOptions, TokensInEitherCaseAndPrefix) {
    // The numbers follow C notation: "0x10" gives 16 and "010" is octal and gives 8. "junk" and
    // "/dx" add nothing, and the file name keeps its case.
    ScanOptions o = ParseScanOptions({"/DA", "-d3", "/d0x10", "/d010", "-oOut.txt", "junk", "/dx"});
    EXPECT_TRUE(o.disableAll);
    EXPECT_EQ(o.disabled, (std::vector<int>{3, 16, 8}));
    EXPECT_EQ(o.output, "Out.txt");
    EXPECT_FALSE(o.about);
    EXPECT_TRUE(ParseScanOptions({"-?"}).about);
}

TEST_F(Scanner, ProbesThePeerAndAnswersItsRequests) {
    const int master = link(3);
    CPortListView& v = start();
    ASSERT_EQ(table_.Count(), 1);
    Peer peer{master, true, {}};
    const auto until = steady_clock::now() + seconds(3);
    bool shown = false;
    // tickUntil() compares a whole row, which does not work here because the measured latency
    // differs from run to run; just the port and name cells decide.
    while (!shown && steady_clock::now() < until) {
        v.Tick();
        const auto next = steady_clock::now() + milliseconds(50);
        while (steady_clock::now() < next) {
            peer.serve();
            std::this_thread::sleep_for(milliseconds(2));
        }
        shown = table_.ItemText(0, 2) == "COM5" && table_.ItemText(0, 4) == "peer";
    }
    ASSERT_TRUE(shown) << row(0);
    EXPECT_EQ(table_.ItemText(0, 1), "OK");
    EXPECT_FALSE(table_.ItemText(0, 3).empty());
    EXPECT_GE(std::atof(table_.ItemText(0, 3).c_str()), 0.0);

    // Now the test asks: identify, then latency with three payload bytes.
    // No more ticks: the probe the last one asked for is answered, then the line is quiet.
    for (auto until = steady_clock::now() + milliseconds(300); steady_clock::now() < until;) {
        peer.serve();
        std::this_thread::sleep_for(milliseconds(2));
    }
    writeAll(master, {0xF9});
    // 2 is COM3 less one and 7 is the length of "scanner".
    const std::vector<uint8_t> id = {0xC6, 0x79, 2, 7, 's', 'c', 'a', 'n', 'n', 'e', 'r', 0x04};
    EXPECT_EQ(readSome(master, id.size()), id);
    writeAll(master, {0xFD, 3, 'a', 'b', 'c', 0, 0x04});
    // The answer repeats the count, 3, and carries as many 0x53 bytes in place of the payload it
    // was sent.
    EXPECT_EQ(readSome(master, 8), (std::vector<uint8_t>{0xF0, 0x7D, 0, 3, 0x53, 0x53, 0x53, 4}));
    // A request whose end is not EOT gets no answer.
    writeAll(master, {0xFD, 1, 'a', 0, 0x05});
    EXPECT_TRUE(readSome(master, 1, 200).empty());
    v.Stop();
}

TEST_F(Scanner, APeerWithoutLatencyShowsItsNameOnlyAndALoopbackShowsNothing) {
    const int quiet = link(1);
    const int loop = link(2);
    CPortListView& v = start();
    ASSERT_EQ(table_.Count(), 2);
    Peer peer{quiet, false, {}};
    // Sends everything straight back, so the scanner hears its own requests; its row must still
    // show no remote port.
    auto echo = [&] {
        uint8_t b[64];
        pollfd p{loop, POLLIN, 0};
        if (poll(&p, 1, 0) == 1) {
            const ssize_t n = read(loop, b, sizeof b);
            if (n > 0) writeAll(loop, std::vector<uint8_t>(b, b + n));
        }
    };
    EXPECT_TRUE(tickUntil(0, "COM1;OK;COM5;;peer", [&] {
        peer.serve();
        echo();
    })) << row(0);
    EXPECT_EQ(row(1), "COM2;OK;;;");
    v.Stop();
}

TEST_F(Scanner, DisabledPortsComeBackOnAClickAndPassiveOnesAreNotProbed) {
    const int master = link(4);
    CPortListView& v = start(ParseScanOptions({"/da"}));
    v.Tick();
    EXPECT_EQ(row(0), "COM4;Disabled;;;");
    v.ClickRow(0);
    // The click shows an interim status at once; OK follows when the reader thread has the port
    // open.
    EXPECT_EQ(table_.ItemText(0, 1), "Not Accessible");
    EXPECT_TRUE(tickUntil(0, "COM4;OK;;;")); // the reader reopened it
    v.RightClickRow(0);
    // Reads away what a probe sent before the right click, which would otherwise spoil the silence
    // check below.
    readSome(master, 64, 100);
    EXPECT_TRUE(tickUntil(0, "COM4;Passive;;;"));
    EXPECT_TRUE(readSome(master, 1, 300).empty()); // nothing is sent to a passive port
    v.ClickRow(0);
    EXPECT_TRUE(tickUntil(0, "COM4;Disabled;;;"));
    v.Stop();
}

// A row disabled while its probe runs is shown at once, while the reader thread still writes
// what the probe finds.
TEST_F(Scanner, ARowDisabledDuringItsProbeIsShownWhileTheProbeRuns) {
    const int master = link(6);
    CPortListView& v = start();
    v.Tick(); // asks for the first probe
    // Seeing the identify byte proves that the probe is under way, so the click lands in the
    // middle of it.
    ASSERT_EQ(readSome(master, 1, 2000), std::vector<uint8_t>{0xF9});
    v.ClickRow(0);
    // readSome() already took the request, so the Peer below would never see it; the identify
    // answer is written by hand and the Peer handles what follows.
    writeAll(master, {0xC6, 0x79, 4, 4, 'p', 'e', 'e', 'r', 0x04});
    Peer peer{master, true, {}};
    for (auto end = steady_clock::now() + milliseconds(300); steady_clock::now() < end;) {
        v.Tick();
        peer.serve();
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_EQ(row(0), "COM6;Disabled;;;");
    v.Stop();
}

TEST_F(Scanner, WritesTheReportAfterTheSecondSweep) {
    link(2);
    link(7);
    const std::string report = dir_ + "/report.txt";
    CPortListView& v = start(ParseScanOptions({"/d7", "/o" + report}));
    int ticks = 0;
    // Tick() returns false once the report is done; the cap of 100 keeps a view that never
    // finishes from hanging the test.
    while (v.Tick() && ticks < 100) {
        ++ticks;
        std::this_thread::sleep_for(milliseconds(30));
    }
    EXPECT_LT(ticks, 40); // probes without an answer hold the ticks back
    v.Stop();
    std::ifstream in(report);
    std::stringstream s;
    s << in.rdbuf();
    // Each cell is padded to 15 characters, the last one too, so a line with empty cells still has
    // 75 before the line break.
    auto line = [](const char* local, const char* status) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%-15s%-15s%-15s%-15s%-15s\n", local, status, "", "", "");
        return std::string(buf);
    };
    EXPECT_EQ(s.str(),
              "[scanner]\n"
              "Local:         Status:        Remote:        Latency[ms]:   Computer Name:\n" +
                  line("COM2", "OK") + line("COM7", "Disabled"));
}

TEST_F(Scanner, APortPluggedInLaterGetsTheNextRow) {
    link(5);
    CPortListView& v = start();
    ASSERT_EQ(table_.Count(), 1);
    // COM3 is added after COM5 has its row and goes below it: new ports are appended, not sorted
    // in, and existing row numbers keep their meaning.
    link(3);
    v.Tick();
    ASSERT_EQ(table_.Count(), 2);
    EXPECT_EQ(table_.ItemText(1, 0), "COM3");
    v.Stop();
}

TEST_F(Scanner, MorePortsThanSlotsWarnOnce) {
    for (int n = 1; n <= 33; ++n) link(n);
    int warnings = 0;
    // Built without start(), because onWarning has to be set before Start() first looks up the
    // ports.
    view_ = std::make_unique<CPortListView>(ParseScanOptions({"/da"}), "scanner");
    view_->onWarning = [&](const std::string& text) {
        ++warnings;
        EXPECT_EQ(text.rfind("Warning: Port enumeration stoped", 0), 0u);
    };
    view_->Start(table_);
    // Further ticks meet the same 33 ports and must not repeat the warning.
    for (int i = 0; i < 3; ++i) view_->Tick();
    EXPECT_EQ(table_.Count(), CPortListView::kSlots);
    EXPECT_EQ(table_.ItemText(31, 0), "COM32");
    EXPECT_EQ(warnings, 1);
    view_->Stop();
}

TEST_F(Scanner, FrameTitleMenuAndEscape) {
    link(2);
    vkui::UiDriver drv;
    CMainFrame frame(ScanOptions{}, "host");
    ASSERT_TRUE(frame.Create());
    EXPECT_EQ(frame.Caption(), "Com Sleuth 2 - [host]");
    EXPECT_EQ(frame.At(CPortListView::kTableId).Columns().size(), 5u);
    drv.Advance(100);
    EXPECT_EQ(frame.At(CPortListView::kTableId).ItemText(0, 1), "OK");
    std::string version;
    // Has to be set before the menu command: the box is modal, so UserMenu() comes back only when
    // this handler has closed it. The version is copied out while the box still exists.
    drv.OnNextModal([&](vkui::Dialog& about) {
        version = about.ItemText(IdcAboutVersion);
        about.UserKey(vkui::KeyEnter);
    });
    EXPECT_TRUE(frame.UserMenu(IdmAbout));
    EXPECT_EQ(version, "Com Sleuth Version  2.210");
    EXPECT_TRUE(drv.Key(vkui::KeyEscape));
    EXPECT_TRUE(frame.Ended());
    frame.DestroyWindow(); // ends and joins the reader threads
}
