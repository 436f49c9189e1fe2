/*
 * Runs the built Comsleuth program as a child process and judges it by its exit code, its output,
 * a picture or a report file. Each test makes a folder named after the process id and hands it
 * over in VK_COMPORT_DIR, so a scanner sees just the ports linked there. Where two ends are
 * needed, socat links a pair of pseudo-terminals into two such folders. Control then passes
 * through a script file of window commands or, for the report, through a command-line option. The
 * links must exist before a scanner starts.
 */
#include "BackgroundProcess.h"
#include "GuiProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vktest;

// Two scanners, each with its own port folder, on the two ends of a null-modem pair of linked
// pseudo-terminals: each shows the other's port, computer name and a latency.
TEST(ComsleuthWindow, TwoScannersOnANullModemPairSeeEachOther) {
    const std::string dir = ::testing::TempDir() + "csgui" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/a").c_str(), 0700);
    mkdir((dir + "/b").c_str(), 0700);
    BackgroundProcess cable({"socat", "-d", "-d", "pty,link=" + dir + "/a/COM1,raw,echo=0",
                             "pty,link=" + dir + "/b/COM2,raw,echo=0"});
    // socat makes its links some time after it starts, so this polls for both, at most 500 times
    // 10 ms, about five seconds. Running out of time is not reported here; it shows up later as a
    // scanner that never finds its port.
    for (int i = 0; i < 500 && (access((dir + "/b/COM2").c_str(), F_OK) != 0 ||
                                access((dir + "/a/COM1").c_str(), F_OK) != 0);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait pattern follows the order of the table's columns. For side a it becomes
    // ";OK;COM2;[0-9]+\.[0-9]+;beta", so the status, the remote port, a latency with a decimal
    // point and the peer's name must stand in one row together.
    auto scanner = [&](const std::string& side, const std::string& name, const std::string& peer,
                       const std::string& remote) {
        const std::string script =
            WriteText(dir + "/" + side + ".script", "wait-for 1111 ;OK;" + remote +
                                                        ";[0-9]+\\.[0-9]+;" + peer +
                                                        " 20000\n"
                                                        "shot " +
                                                        dir + "/" + side +
                                                        ".png\n"
                                                        "close\n");
        return RunWindowed({BinDir() + "/Comsleuth", "--ui-script", script},
                           {{"VK_COMPORT_DIR", dir + "/" + side}, {"COMPUTERNAME", name}});
    };
    // Each scanner needs the other's answers while it waits, so the two must run at the same time:
    // one on its own thread, the other on this one. Run one after the other, the first would wait
    // for a peer that is not there.
    auto a = std::async(std::launch::async, scanner, "a", "alpha", "beta", "COM2");
    ProcessResult b = scanner("b", "beta", "alpha", "COM1");
    ProcessResult ra = a.get();
    EXPECT_EQ(ra.exitCode, 0) << ra.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_TRUE(PictureIsNotBlank(dir + "/a.png"));
}

// No script closes this window, so the program has to end by itself within the 30 seconds. The
// port folder is empty, which leaves just the computer name and the heading line in the report.
TEST(ComsleuthWindow, TheReportOptionEndsTheProgramAfterTwoSweeps) {
    const std::string dir = ::testing::TempDir() + "csrep" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    ProcessResult r =
        RunWindowed({BinDir() + "/Comsleuth", "/o" + dir + "/report.txt"},
                    {{"VK_COMPORT_DIR", dir}, {"COMPUTERNAME", "solo"}}, std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        ReadText(dir + "/report.txt"),
        "[solo]\nLocal:         Status:        Remote:        Latency[ms]:   Computer Name:\n");
}

// The throughput test on one end of the pair (its row disabled, so that the test can have the
// port), the other end passive so that it only answers.
TEST(ComsleuthWindow, ThroughputTestCountsThePeersReplies) {
    const std::string dir = ::testing::TempDir() + "cstp" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/a").c_str(), 0700);
    mkdir((dir + "/b").c_str(), 0700);
    BackgroundProcess cable({"socat", "pty,link=" + dir + "/a/COM1,raw,echo=0",
                             "pty,link=" + dir + "/b/COM2,raw,echo=0"});
    for (int i = 0; i < 500 && (access((dir + "/b/COM2").c_str(), F_OK) != 0 ||
                                access((dir + "/a/COM1").c_str(), F_OK) != 0);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The right click turns row 0 passive, and the long wait keeps this end alive to answer while
    // the other end runs its test.
    const std::string peerScript =
        WriteText(dir + "/b.script", "rclick 1111 0\nwait-for 1111 Passive\nwait 8000\nclose\n");
    // RunWindowed hands back a finished program's result, so the peer gets a thread of its own and
    // stays up during the run below.
    auto peer = std::async(std::launch::async, [&] {
        return RunWindowed({BinDir() + "/Comsleuth", "--ui-script", peerScript},
                           {{"VK_COMPORT_DIR", dir + "/b"}});
    });
    // The pause after Disabled gives the reader time to let go of the port before the dialog wants
    // it. The script then waits for 200 in control 1016 and for button 1006 to read Start again,
    // so the dump is taken after the run and not in the middle of it.
    const std::string script = WriteText(dir + "/a.script", "select 1111 0\n"
                                                            "wait-for 1111 Disabled\n"
                                                            "wait 1500\n"
                                                            "menu 32771\n"
                                                            "click 1009\n"
                                                            "type 1010 200\n"
                                                            "click 1006\n"
                                                            "wait-for 1016 ^200$ 10000\n"
                                                            "wait-for 1006 Start\n"
                                                            "dump\n"
                                                            "click 1007\n"
                                                            "close\n");
    ProcessResult a = RunWindowed({BinDir() + "/Comsleuth", "--ui-script", script},
                                  {{"VK_COMPORT_DIR", dir + "/a"}});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_NE(a.out.find("1008 static \"200\"\n"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("1017 static \"0\"\n"), std::string::npos);
    // Waits for the peer to end while the strings its lambda borrows still exist; its exit code is
    // not checked.
    peer.get();
}

// Each secondary window opens and closes again, and the program then ends cleanly.
TEST(ComsleuthWindow, OpensEachDialogAndEndsCleanly) {
    const std::string dir = ::testing::TempDir() + "csround" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    // Each entry gives the command that opens a window, a pattern for its title and the command
    // that closes it; the last argument is the pattern for the main window. The dots in the
    // patterns match any one character, such as the space in "Com Sleuth".
    const std::string script =
        WriteText(dir + "/script", VisitScript({{"menu 57664", "^About.Comsleuth$", "click 1"},
                                                {"menu 32771", "^Through.put.test$", "close"}},
                                               "^Com.Sleuth"));
    ProcessResult r = RunWindowed({BinDir() + "/Comsleuth", "--ui-script", script},
                                  {{"VK_COMPORT_DIR", dir}, {"COMPUTERNAME", "round"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // These helpers return what they found as text, so comparing with an empty string prints the
    // findings when the check fails.
    EXPECT_EQ(ReportsInOutput(r.err), "");
    EXPECT_EQ(LayoutFaults(r.out), "") << "layout faults";
}
