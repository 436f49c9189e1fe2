// vklogind --address BUS: stands in for the login manager on a private bus. It owns the
// manager's name, hands out sleep inhibitors (Inhibit) and announces sleep and wake
// (PrepareForSleep) on SIGUSR1 and SIGUSR2. Before announcing a sleep as done it waits, at most
// five seconds, for the delay inhibitors to be released. It reports on stdout:
//   ready | inhibited by WHO (MODE) | sleeping | inhibitors released | woke
#include <platform/UniqueFd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <vector>

using vkplatform::UniqueFd;

namespace {

constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr size_t kMaxInhibitors = 64;

struct State {
    std::vector<UniqueFd> delays; // read ends of the delay inhibitors handed out
};

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Inhibit(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* state = static_cast<State*>(data);
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    int r = sd_bus_message_read(m, "ssss", &what, &who, &why, &mode);
    if (r < 0) return r;
    if (state->delays.size() >= kMaxInhibitors)
        return sd_bus_error_set(error, SD_BUS_ERROR_LIMITS_EXCEEDED, "too many inhibitors");
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return -errno;
    UniqueFd readEnd(p[0]), writeEnd(p[1]);
    r = sd_bus_reply_method_return(m, "h", writeEnd.get()); // the reply carries a copy
    if (r < 0) return r;
    if (std::strcmp(mode, "delay") == 0) state->delays.push_back(std::move(readEnd));
    Say(std::string("inhibited by ") + who + " (" + mode + ")");
    return 1;
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END,
};

// Drops the inhibitors whose holders closed them; true when none is left.
bool Released(State& state) {
    std::erase_if(state.delays, [](const UniqueFd& fd) {
        pollfd p{fd.get(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLIN));
    });
    return state.delays.empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--address") != 0) {
        std::fprintf(stderr, "usage: vklogind --address BUS\n");
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    UniqueFd sigfd(::signalfd(-1, &signals, SFD_CLOEXEC));

    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r >= 0) r = sd_bus_set_address(bus, argv[2]);
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
    State state;
    if (r >= 0) r = sd_bus_add_object_vtable(bus, nullptr, kPath, kManager, kVtable, &state);
    if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.login1", 0);
    if (r < 0) {
        std::fprintf(stderr, "vklogind: %s\n", std::strerror(-r));
        sd_bus_flush_close_unref(bus);
        return 1;
    }
    Say("ready");
    bool waitingForRelease = false;
    auto deadline = std::chrono::steady_clock::now();
    for (;;) {
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        if (waitingForRelease &&
            (Released(state) || std::chrono::steady_clock::now() >= deadline)) {
            waitingForRelease = false;
            Say(state.delays.empty() ? "inhibitors released" : "inhibitors still held");
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0},
                         {sigfd.get(), POLLIN, 0}};
        if (::poll(fds, 2, waitingForRelease ? 20 : 1000) < 0 && errno != EINTR) break;
        if (!(fds[1].revents & POLLIN)) continue;
        signalfd_siginfo info{};
        if (::read(sigfd.get(), &info, sizeof info) != sizeof info) continue;
        if (info.ssi_signo == SIGUSR1) {
            Say("sleeping");
            sd_bus_emit_signal(bus, kPath, kManager, "PrepareForSleep", "b", 1);
            waitingForRelease = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        } else if (info.ssi_signo == SIGUSR2) {
            sd_bus_emit_signal(bus, kPath, kManager, "PrepareForSleep", "b", 0);
            Say("woke");
        } else {
            break;
        }
        sd_bus_flush(bus);
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}
