/*
 * Forwards TCP connections to a local port on a background thread and keeps a copy of each piece
 * of data received, in order. The thread accepts one connection, relays it until either side ends,
 * and then takes the next. An eventfd watched by both polling loops ends the thread, and a mutex
 * guards the record it shares with the caller. The record can afterwards be turned into a capture
 * file, with invented handshakes, addresses and sequence numbers around the real bytes.
 */
#include "RecordingRelay.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rpctest {

// Port 0 lets the system pick a free port, which is read back for Port(). The thread starts in the
// body, when the descriptors are set and the members declared after thread_ exist too.
RecordingRelay::RecordingRelay(uint16_t target) : target_(target) {
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    listen_ = rpc::ListenTcp("127.0.0.1", 0);
    if (listen_) port_ = rpc::LocalPort(listen_.get());
    thread_ = std::thread([this] { run(); });
}

RecordingRelay::~RecordingRelay() {
    Stop();
}

// Can be called again, as the destructor does: the join is skipped the second time, and the record
// is returned as a copy.
std::vector<RecordingRelay::Chunk> RecordingRelay::Stop() {
    uint64_t one = 1;
    // Nobody reads the eventfd, so it stays readable: relay returns on it, and then run sees it
    // too and ends.
    ssize_t n = ::write(wake_.get(), &one, sizeof one);
    (void)n;
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return chunks_;
}

void RecordingRelay::run() {
    // connections are relayed one after the other, which is all the tests need
    for (int connection = 0;; ++connection) {
        pollfd p[2] = {{listen_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        rpc::Fd c(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (c) relay(connection, std::move(c));
    }
}

// End of stream or an error on either side ends both directions. Returning leads back to run,
// which waits for the next client.
void RecordingRelay::relay(int connection, rpc::Fd client) {
    rpc::Fd server =
        rpc::ConnectTcp("127.0.0.1", target_, rpc::Clock::now() + std::chrono::seconds(5));
    if (!server) return;
    std::vector<uint8_t> buf(16384);
    for (;;) {
        pollfd p[3] = {
            {client.get(), POLLIN, 0}, {server.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(p, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[2].revents) return;
        for (int side = 0; side < 2; ++side) {
            if (!p[side].revents) continue;
            int from = side == 0 ? client.get() : server.get();
            int to = side == 0 ? server.get() : client.get();
            ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Recorded before it is sent on, so a request stands ahead of the reply it causes.
                // A chunk is whatever one recv returned, at most 16384 bytes, and need not match a
                // message.
                chunks_.push_back({connection, side == 0, {buf.begin(), buf.begin() + n}});
            }
            if (rpc::SendAll(to, std::span<const uint8_t>(buf.data(), size_t(n)),
                             rpc::Clock::now() + std::chrono::seconds(5)) != rpc::IoResult::Ok)
                return;
        }
    }
}

namespace {

void put16be(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void put32be(std::vector<uint8_t>& v, uint32_t x) {
    put16be(v, uint16_t(x >> 16));
    put16be(v, uint16_t(x));
}
void put32le(FILE* f, uint32_t x) {
    uint8_t b[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
    std::fwrite(b, 1, 4, f);
}

// The sequence number each side will use for its next byte, which is also what the other side
// acknowledges.
struct Stream {
    uint16_t clientPort;
    uint32_t clientSeq = 1000, serverSeq = 5000;
};

std::vector<uint8_t> segment(uint16_t from, uint16_t to, uint32_t seq, uint32_t ack, uint8_t flags,
                             std::span<const uint8_t> data) {
    std::vector<uint8_t> p;
    uint16_t total = uint16_t(40 + data.size());
    p.insert(p.end(), {0x45, 0});
    put16be(p, total);
    p.insert(p.end(), {0, 0, 0x40, 0, 64, 6, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1});
    uint32_t sum = 0;
    // Sums the ten header words while the checksum field is still zero, folds the carries back in
    // and stores the complement. Without data the sum 0x1C330 folds to 0xC331 and 0x3CCE is
    // stored.
    for (int i = 0; i < 20; i += 2) sum += uint32_t(p[i] << 8 | p[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    p[10] = uint8_t(~sum >> 8);
    p[11] = uint8_t(~sum);
    put16be(p, from);
    put16be(p, to);
    put32be(p, seq);
    put32be(p, ack);
    // 0x50 gives a TCP header of five 32-bit words, without options; the window is 0xFFFF, and
    // checksum and urgent pointer stay zero.
    p.insert(p.end(), {0x50, flags, 0xFF, 0xFF, 0, 0, 0, 0});
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

} // namespace

bool RecordingRelay::WritePcap(const std::string& path, const std::vector<Chunk>& chunks,
                               uint16_t serverPort) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // The magic number, written low byte first, tells readers the byte order and that times are in
    // microseconds.
    put32le(f, 0xa1b2c3d4);
    put32le(f, 2 | (4u << 16)); // version 2.4
    put32le(f, 0);
    put32le(f, 0);
    put32le(f, 65535);
    put32le(f, 101); // raw IP
    uint32_t usec = 0;
    auto write = [&](const std::vector<uint8_t>& pkt) {
        // Times are made up: each packet comes one microsecond after the last, which keeps the
        // recorded order.
        ++usec;
        put32le(f, 1700000000 + usec / 1000000);
        put32le(f, usec % 1000000);
        put32le(f, uint32_t(pkt.size()));
        put32le(f, uint32_t(pkt.size()));
        std::fwrite(pkt.data(), 1, pkt.size(), f);
    };
    std::vector<Stream> streams;
    constexpr uint8_t kSyn = 0x02, kAck = 0x10, kPsh = 0x08;
    for (const Chunk& c : chunks) {
        // Streams are indexed by connection number, so connections that recorded nothing get a
        // handshake as well: a first chunk from connection 2 opens client ports 40000, 40001 and
        // 40002.
        while (int(streams.size()) <= c.connection) {
            Stream s{uint16_t(40000 + streams.size())};
            // A SYN uses up one sequence number, so the handshake starts at 999 and 4999 and data
            // begins at 1000 and 5000.
            write(segment(s.clientPort, serverPort, s.clientSeq - 1, 0, kSyn, {}));
            write(segment(serverPort, s.clientPort, s.serverSeq - 1, s.clientSeq, kSyn | kAck, {}));
            write(segment(s.clientPort, serverPort, s.clientSeq, s.serverSeq, kAck, {}));
            streams.push_back(s);
        }
        Stream& s = streams[size_t(c.connection)];
        if (c.fromClient) {
            write(
                segment(s.clientPort, serverPort, s.clientSeq, s.serverSeq, kPsh | kAck, c.bytes));
            // After 20 bytes from the client clientSeq goes from 1000 to 1020, and the server's
            // next segment acknowledges 1020.
            s.clientSeq += uint32_t(c.bytes.size());
        } else {
            write(
                segment(serverPort, s.clientPort, s.serverSeq, s.clientSeq, kPsh | kAck, c.bytes));
            s.serverSeq += uint32_t(c.bytes.size());
        }
    }
    // fclose writes out what is still buffered, so a failure there also makes the result false.
    return std::fclose(f) == 0;
}

} // namespace rpctest
