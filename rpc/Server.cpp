#include "rpc/Server.h"

#include <platform/AcceptErrors.h>

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rpc {

namespace {
// How often a connection waiting for a slot tries again while every slot carries out a call.
constexpr int kSlotRetryMs = 10;
// How long a call waits for the connections that gave way to give their bytes back.
constexpr auto kReclaimWait = std::chrono::seconds(2);
} // namespace

Server::Server(ServerOptions options)
    : options_(std::move(options)), slots_(options_.maxConnections), held_(options_.maxHeldBytes) {
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    done_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

Server::~Server() {
    Stop();
}

void Server::Register(const SyntaxId& syntax, uint16_t opnumCount, Dispatch dispatch) {
    registry_.Add(syntax, opnumCount, std::move(dispatch));
}

bool Server::Listen(uint16_t port) {
    listen_ = ListenTcp(options_.address, port);
    if (!listen_) return false;
    port_ = LocalPort(listen_.get());
    return port_ != 0;
}

bool Server::Start() {
    if (!listen_ || !wake_ || !done_ || acceptor_.joinable()) return false;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void Server::Stop() {
    if (wake_) {
        uint64_t one = 1;
        ssize_t n = ::write(wake_.get(), &one, sizeof one);
        (void)n;
    }
    if (acceptor_.joinable()) acceptor_.join();
    reap(true);
    waiting_.reset();
    listen_.reset();
}

void Server::reap(bool all) {
    std::list<std::unique_ptr<Client>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (all || (*it)->done.load()) {
                finished.push_back(std::move(*it));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished)
        if (c->thread.joinable()) c->thread.join();
}

size_t Server::Connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return clients_.size();
}

void Server::acceptLoop() {
    int pauseMs = -1; // after an accept failure that lasts, the listening socket rests
    for (;;) {
        const bool waiting = bool(waiting_);
        pollfd p[3] = {{wake_.get(), POLLIN, 0},
                       {done_.get(), POLLIN, 0},
                       {pauseMs < 0 && !waiting ? listen_.get() : -1, POLLIN, 0}};
        int n = ::poll(p, 3, waiting ? kSlotRetryMs : pauseMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[0].revents & POLLIN) return;
        if (p[1].revents & POLLIN) {
            uint64_t count;
            ssize_t r = ::read(done_.get(), &count, sizeof count);
            (void)r;
            reap(false);
        }
        if (waiting) {
            if (slots_.MakeRoom()) admit(std::move(waiting_));
            continue;
        }
        if (pauseMs >= 0) {
            if (n == 0) pauseMs = -1;
            continue;
        }
        if (!(p[2].revents & POLLIN)) continue;
        Fd s(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!s) {
            if (vkplatform::AcceptMustWait(errno)) pauseMs = vkplatform::kAcceptPauseMs;
            continue;
        }
        int one = 1;
        ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (slots_.MakeRoom())
            admit(std::move(s));
        else
            waiting_ = std::move(s); // the listening socket rests until it has a slot
    }
}

void Server::admit(Fd s) {
    auto c = std::make_unique<Client>();
    c->fd = std::move(s);
    c->slot = slots_.Enter(c->fd.get());
    Client* raw = c.get();
    std::lock_guard<std::mutex> lock(mutex_);
    clients_.push_back(std::move(c));
    raw->thread = std::thread([this, raw] { serve(raw); });
}

void Server::serve(Client* c) {
    ConnectionSettings settings;
    settings.maxCallStub = options_.maxCallStub;
    settings.shared = &held_;
    // Idle holders of the shared budget give way to a connection that is receiving a call.
    settings.reclaim = [this, c](size_t need) {
        return slots_.EvictHolders(c->slot, need) &&
               held_.TakeBy(need, std::chrono::steady_clock::now() + kReclaimWait);
    };
    settings.held = [this, c](size_t bytes) { slots_.SetHeld(c->slot, bytes); };
    settings.secondaryAddress = std::to_string(port_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settings.assocGroup = nextAssocGroup_++;
    }
    {
        // the connection, and what it holds of the budget, goes before its slot
        ServerConnection conn(registry_, settings);
        const Clock::time_point started = Clock::now();
        std::vector<uint8_t> in(65536), out;
        for (;;) {
            size_t got = 0;
            // a connection must bind soon after it is made, and then not fall silent for long
            Clock::time_point deadline =
                conn.bound() ? Clock::now() + options_.idleTimeout : started + options_.bindTimeout;
            IoResult r = RecvSome(c->fd.get(), in, &got, deadline, wake_.get());
            if (r != IoResult::Ok) break;
            // while the bytes are taken in and a call carried out, the slot is not given away; the
            // answer counts as the slot's latest use
            if (!slots_.Begin(c->slot)) break;
            const uint64_t answered = conn.answered();
            out.clear();
            bool keep = conn.Receive(std::span<const uint8_t>(in.data(), got), out);
            slots_.End(c->slot, conn.answered() != answered);
            if (!out.empty() && SendAll(c->fd.get(), out, Clock::now() + options_.sendTimeout,
                                        wake_.get()) != IoResult::Ok)
                break;
            if (!keep) break;
        }
    }
    ::shutdown(c->fd.get(), SHUT_RDWR);
    slots_.Leave(c->slot); // the socket stays open until the thread is joined
    c->done.store(true);
    uint64_t one = 1; // the acceptor joins this thread and closes the socket now
    ssize_t w = ::write(done_.get(), &one, sizeof one);
    (void)w;
}

} // namespace rpc
