/*
 * Listens on one TCP port and serves each admitted connection on a thread of its own, within a
 * fixed number of slots. The accept loop polls a wake event, a done event and the listening
 * socket; a connection thread that ends gives up its slot, marks itself done and signals the done
 * event, and the loop then joins it. The mutex guards the connection list, the done marks and the
 * stopping flag, while a newcomer without a slot is held by the accept loop alone.
 */
#include "TcpFace.h"

#include "MessageSession.h"

#include <platform/AcceptErrors.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace vkserver {

namespace {
// How often a connection waiting for a slot tries again while every slot answers a request.
constexpr int kSlotRetryMs = 10;
} // namespace

TcpFace::TcpFace(ServerState& state, std::string address, int port)
    : state_(state), address_(std::move(address)), port_(port),
      slots_(size_t(std::max(1, state.Options().maxConnections))) {}

TcpFace::~TcpFace() {
    Stop();
}

bool TcpFace::Start(std::string& error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port_));
    // Only numeric IPv4 addresses pass; a host name such as "localhost" is refused.
    if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + address_;
        return false;
    }
    listen_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    wake_.reset(::eventfd(0, EFD_CLOEXEC));
    // Non-blocking, so that the accept loop cannot hang on reading it. wake_ is never read, so
    // once written it stays readable.
    done_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!listen_ || !wake_ || !done_) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // Address reuse lets a restarted server bind while old connections on the port are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(listen_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_.get(), 64) != 0) {
        error = "cannot listen on " + address_ + ":" + std::to_string(port_) + ": " +
                std::strerror(errno);
        return false;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void TcpFace::acceptLoop() {
    int pauseMs = -1; // after an accept failure that lasts: the listening socket rests
    while (true) {
        const bool waiting = bool(waiting_);
        // poll skips a negative descriptor, so the listening socket is left out while a newcomer
        // waits or a pause runs. Further clients stay in the kernel's backlog meanwhile.
        pollfd fds[3] = {{wake_.get(), POLLIN, 0},
                         {done_.get(), POLLIN, 0},
                         {pauseMs < 0 && !waiting ? listen_.get() : -1, POLLIN, 0}};
        int ready = ::poll(fds, 3, waiting ? kSlotRetryMs : pauseMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents) {
            uint64_t n;
            // One read resets the event counter, however many threads have written to it; reap
            // then collects every connection marked done.
            ssize_t r = ::read(done_.get(), &n, sizeof n);
            (void)r;
            reap(false);
        }
        if (waiting) {
            if (slots_.MakeRoom()) admit(std::move(waiting_));
            continue;
        }
        if (pauseMs >= 0) {
            // Only a timeout ends the pause. If a finished connection woke the poll, ready is
            // above 0 and the pause starts again in full.
            if (ready == 0) pauseMs = -1; // rested: try the listening socket again
            continue;
        }
        if (!(fds[2].revents & POLLIN)) continue;
        UniqueFd fd(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd) {
            if (vkplatform::AcceptMustWait(errno)) {
                std::fprintf(stderr, "vkrenderd: accept: %s; waiting\n", std::strerror(errno));
                pauseMs = vkplatform::kAcceptPauseMs;
            }
            continue;
        }
        if (state_.TakeFault(true) == FaultMode::Refuse) continue; // closed at once
        // Without TCP_NODELAY, small answers could be delayed while earlier data awaits
        // acknowledgement.
        int one = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Compared after MakeRoom to tell whether room was made by closing another connection.
        const uint64_t evicted = slots_.Evicted();
        if (!slots_.MakeRoom()) {
            waiting_ = std::move(fd); // the listening socket rests until it has a slot
            continue;
        }
        if (slots_.Evicted() != evicted)
            std::fprintf(stderr,
                         "vkrenderd: %zu connections already: the one unused longest "
                         "closed\n",
                         slots_.Capacity());
        admit(std::move(fd));
    }
}

void TcpFace::admit(UniqueFd fd) {
    std::lock_guard lock(mutex_);
    // Returning here destroys `fd`, which closes the newcomer.
    if (stopping_) return;
    auto c = std::make_unique<Connection>();
    c->fd = std::move(fd);
    c->slot = slots_.Enter(c->fd.get());
    // The Connection lives on the heap, so this pointer stays valid when its owner moves into the
    // list. It is freed only after reap has joined the thread.
    Connection* raw = c.get();
    c->thread = std::thread([this, raw] {
        ServeConnection(state_, raw->fd.get(), {&slots_, raw->slot});
        ::shutdown(raw->fd.get(), SHUT_RDWR); // the peer sees the end now; closed on reaping
        // The slot is given up while the descriptor is still open, so its number cannot already
        // belong to another connection.
        slots_.Leave(raw->slot);
        {
            // The mark must be set before the event is written; otherwise the loop could wake,
            // find nothing done and leave this thread unjoined until another wake-up.
            std::lock_guard l(mutex_);
            raw->done = true;
        }
        uint64_t one = 1;
        ssize_t w = ::write(done_.get(), &one, sizeof one);
        (void)w;
    });
    connections_.push_back(std::move(c));
}

size_t TcpFace::Connections() {
    std::lock_guard lock(mutex_);
    // Counts connections that have ended but are not yet reaped.
    return connections_.size();
}

void TcpFace::reap(bool all) {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                // Shutting the socket down ends a blocked read or write, so the join below need
                // not wait for the peer.
                if (all) ::shutdown((*it)->fd.get(), SHUT_RDWR);
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined without the lock, because an ending thread takes the same mutex to mark itself done
    // and would deadlock.
    for (auto& c : finished) c->thread.join();
}

void TcpFace::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (wake_) {
        uint64_t one = 1;
        ssize_t n = ::write(wake_.get(), &one, sizeof one);
        (void)n;
    }
    // The accept thread must end before the final reap, so that no connection is added after it
    // and waiting_ has no other user. A second Stop, as from the destructor, finds nothing left to
    // join.
    if (acceptThread_.joinable()) acceptThread_.join();
    reap(true);
    waiting_.reset();
}

} // namespace vkserver
