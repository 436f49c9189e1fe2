#include "rpc/Server.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rpc {

Server::Server(ServerOptions options) : options_(std::move(options)) {
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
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
    if (!listen_ || !wake_ || acceptor_.joinable()) return false;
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

void Server::acceptLoop() {
    for (;;) {
        pollfd p[2] = {{listen_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        int n = ::poll(p, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents & POLLIN) return;
        reap(false);
        if (!(p[0].revents & POLLIN)) continue;
        Fd s(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!s) continue;
        int one = 1;
        ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> lock(mutex_);
        if (clients_.size() >= options_.maxConnections) continue; // closes s
        auto c = std::make_unique<Client>();
        c->fd = std::move(s);
        Client* raw = c.get();
        clients_.push_back(std::move(c));
        raw->thread = std::thread([this, raw] { serve(raw); });
    }
}

void Server::serve(Client* c) {
    ConnectionSettings settings;
    settings.maxCallStub = options_.maxCallStub;
    settings.secondaryAddress = std::to_string(port_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settings.assocGroup = nextAssocGroup_++;
    }
    ServerConnection conn(registry_, settings);
    std::vector<uint8_t> in(65536), out;
    for (;;) {
        size_t got = 0;
        IoResult r = RecvSome(c->fd.get(), in, &got, Clock::time_point::max(), wake_.get());
        if (r != IoResult::Ok) break;
        out.clear();
        bool keep = conn.Receive(std::span<const uint8_t>(in.data(), got), out);
        if (!out.empty() && SendAll(c->fd.get(), out, Clock::now() + options_.sendTimeout,
                                    wake_.get()) != IoResult::Ok)
            break;
        if (!keep) break;
    }
    ::shutdown(c->fd.get(), SHUT_RDWR);
    c->done.store(true);
}

} // namespace rpc
