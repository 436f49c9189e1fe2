// SCHED_FIFO for the calling thread: granted where the system allows it, and where it does not
// (a child with no rtprio limit and no privilege) one line and normal priority.
#include "platform/RealtimeScheduling.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs `body` in a child process; its exit status (0 on success).
template <typename F> int inChild(F body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(RealtimeScheduling, RefusedWithoutRtprioSaysSoAndRunsOn) {
    int rc = inChild([] {
        rlimit none{0, 0};
        if (setrlimit(RLIMIT_RTPRIO, &none) != 0) return 1;
        if (getuid() == 0 && setuid(65534) != 0) return 2; // root may always: give that up
        std::string line;
        std::thread t([&] { line = vk::RequestRealtime(50, "tester"); });
        t.join();
        if (line.find("tester: real-time scheduling refused") != 0) return 3;
        if (line.find("normal priority") == std::string::npos) return 4;
        return vk::ThreadIsRealtime() ? 5 : 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(RealtimeScheduling, GrantedWhereAllowed) {
    int rc = inChild([] {
        rlimit lim{};
        getrlimit(RLIMIT_RTPRIO, &lim);
        if (getuid() != 0 && lim.rlim_cur < 10) return 0; // nothing to show here
        bool realtime = false;
        std::string line;
        std::thread t([&] {
            line = vk::RequestRealtime(10, "tester");
            realtime = vk::ThreadIsRealtime();
        });
        t.join();
        if (!line.empty()) return 77; // a container without CAP_SYS_NICE
        return realtime ? 0 : 1;
    });
    if (rc == 77) GTEST_SKIP() << "real-time scheduling not allowed here";
    EXPECT_EQ(rc, 0);
}

} // namespace
