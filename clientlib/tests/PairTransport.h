// A message transport over one end of a socket pair; the test holds the other end and plays
// the server with bytes of its own.
#pragma once

#include "QsaSocketStream.h"
#include "QsaVaneSerialization.h"

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Socket buffers hold the bytes in between, so a test can queue answers before the client call
// that reads them and needs no server thread.
class PairTransport : public QsaVaneSerialization {
public:
    PairTransport() {
        SetTransportName("Pair");
        // Waits between retries are recorded instead of slept, so tests run at once and can check
        // the durations.
        SetRetrySleep([this](int ms) { sleeps.push_back(ms); });
        open();
    }
    ~PairTransport() override { closePeer(); }

    bool SendBytes(const uint8_t* d, int n, bool flush) override {
        ++sendCalls;
        return stream.SendBytes(d, n, flush);
    }
    bool ReceiveBytes(uint8_t* d, int n) override { return stream.ReceiveBytes(d, n); }
    // Counted before the outcome is known, so refused attempts show too. A successful one makes a
    // new pair: answers still queued and bytes not yet fetched with Sent are gone with the old
    // one.
    bool Reconnect() override {
        ++reconnects;
        CloseStream();
        if (!reconnectWorks) return false;
        open();
        return true;
    }
    void CloseStream() override { stream.Close(); }
    const char* StreamName() override { return "PAIR"; }
    bool ConnectionDescription(QsaConnectionDescription*) override { return false; }

    // The server side: bytes the client will read next, and everything the client sent.
    void Answer(const std::string& bytes) {
        // MSG_NOSIGNAL makes a closed client end an error result instead of a SIGPIPE that would
        // end the test process.
        ssize_t n = ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        (void)n;
    }
    // Drains what has arrived without waiting, so a second call returns just what was sent in
    // between.
    std::string Sent() {
        std::string out;
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, size_t(n));
        return out;
    }
    void closePeer() {
        if (peer >= 0) ::close(peer);
        // -1 keeps a second call from closing a descriptor number that may have been reused.
        peer = -1;
    }

    QsaSocketStream stream;
    int peer = -1;
    int reconnects = 0;
    int sendCalls = 0;
    bool reconnectWorks = true;
    std::vector<int> sleeps;

private:
    void open() {
        closePeer();
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
        stream.Attach(sv[0]);
        peer = sv[1];
    }
};

// Little-endian words and fields, written by hand.
struct Bytes {
    std::string s;
    Bytes& i(int32_t v) {
        for (int k = 0; k < 4; ++k) s += char(uint8_t(uint32_t(v) >> (8 * k)));
        return *this;
    }
    Bytes& f(float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return i(int32_t(b));
    }
    Bytes& d(double v) {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        i(int32_t(uint32_t(b))).i(int32_t(uint32_t(b >> 32)));
        return *this;
    }
    Bytes& text(const std::string& t) { // with its terminator
        // The length counts the terminator: "ab" gives the word 3, then a, b and 0, seven bytes
        // without padding.
        i(int32_t(t.size() + 1));
        s += t;
        s += '\0';
        return *this;
    }
    Bytes& raw(const std::string& t) {
        s += t;
        return *this;
    }
    Bytes& header(int id, int status = 0) { return i(id).i(status).i(0); }
    operator std::string() const { return s; }
};
