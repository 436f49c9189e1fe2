/*
 * Opens a MIDI output named by a prefixed string and writes messages to it, either as raw bytes
 * into a FIFO or as events on a JACK port. On the JACK side the calling thread puts
 * length-prefixed messages into a ring and publishes them by moving head_, while process, on
 * JACK's thread, copies them into the port buffer and moves tail_. A caller opens, sends, then
 * calls Finish before destroying the sender, since destruction closes the client.
 */
#include "MidiSender.h"
#include "midi/RtMidiInPort.h"
#include "platform/MonotonicClock.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

// Polls done about every 20 ms. It is tested before the clock, so it runs at least once even when
// seconds is 0.
bool waitFor(double seconds, const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

std::unique_ptr<MidiSender> MidiSender::Open(const std::string& out, double waitSeconds,
                                             std::string* error) {
    if (out.rfind("fifo:", 0) == 0) {
        const std::string path = out.substr(5);
        // The type is checked before opening because a write-only open would also succeed on a
        // regular file.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
            *error = path + " is not a FIFO";
            return nullptr;
        }
        // No reader yet: ENXIO, tried again until one comes.
        int fd = -1;
        // O_NONBLOCK makes an open without a reader fail at once with ENXIO instead of hanging
        // past the time limit. Another errno ends the wait early, as retrying is meant for a
        // missing reader.
        waitFor(waitSeconds, [&] {
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0 || errno != ENXIO;
        });
        if (fd < 0) {
            *error = "cannot open " + path + ": " +
                     (errno == ENXIO ? std::string("nobody reads it") : std::strerror(errno));
            return nullptr;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return std::make_unique<FifoSender>(vkplatform::UniqueFd(fd));
    }
    if (out.rfind("jack:", 0) == 0) {
        auto sender = JackSender::Open(out.substr(5), waitSeconds, error);
        if (sender) return sender;
        return nullptr;
    }
    *error = "--out is fifo:PATH or jack:PORT, not \"" + out + "\"";
    return nullptr;
}

bool FifoSender::Send(const std::vector<uint8_t>& message, std::string* error) {
    size_t done = 0;
    // A write may take part of the message, so the loop goes on from the first byte not yet
    // written. An empty message succeeds without a write.
    while (done < message.size()) {
        ssize_t n = ::write(fd_.get(), message.data() + done, message.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = std::string("write: ") + std::strerror(errno);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::unique_ptr<JackSender> JackSender::Open(const std::string& port, double waitSeconds,
                                             std::string* error) {
    double period = 0;
    if (!vkplatform::JackServerRunning(error, &period)) return nullptr;
    // Replaces JACK's own error printing for the whole process; failures are reported through
    // error instead.
    jack_set_error_function([](const char*) {});
    jack_status_t status{};
    std::unique_ptr<JackSender> s(new JackSender);
    s->client_ = jack_client_open("vkmidisend", JackNoStartServer, &status);
    if (!s->client_) {
        *error = "JACK: cannot open a client";
        return nullptr;
    }
    s->period_ = period;
    s->port_ = jack_port_register(s->client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // The order matters: process reads port_, so the port must exist before activation starts the
    // callbacks. On an early return, s is destroyed and its destructor closes the client.
    if (!s->port_ || jack_set_process_callback(s->client_, process, s.get()) != 0 ||
        jack_activate(s->client_) != 0) {
        *error = "JACK: cannot make the output port";
        return nullptr;
    }
    jack_port_t* target = nullptr;
    // The target may be registered later than this client, so it is looked up afresh on each try.
    waitFor(waitSeconds, [&] {
        target = jack_port_by_name(s->client_, port.c_str());
        return target && (jack_port_flags(target) & JackPortIsInput) &&
               std::strcmp(jack_port_type(target), JACK_DEFAULT_MIDI_TYPE) == 0;
    });
    if (!target || !(jack_port_flags(target) & JackPortIsInput)) {
        *error = "no JACK MIDI input port " + port;
        return nullptr;
    }
    if (jack_connect(s->client_, jack_port_name(s->port_), port.c_str()) != 0) {
        *error = "JACK: cannot connect to " + port;
        return nullptr;
    }
    // the connection carries from one of the server's next cycles on
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.05, 20 * period)));
    return s;
}

JackSender::~JackSender() {
    if (client_) {
        // Stops the callbacks first, because process uses this object's ring and port.
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

int JackSender::process(uint32_t frames, void* self) {
    auto* s = static_cast<JackSender*>(self);
    void* buf = jack_port_get_buffer(s->port_, frames);
    jack_midi_clear_buffer(buf);
    // Acquire pairs with the release store in Send, so the bytes below head are visible here.
    // tail_ is written by this thread alone and can be read relaxed.
    const uint64_t head = s->head_.load(std::memory_order_acquire);
    uint64_t tail = s->tail_.load(std::memory_order_relaxed);
    const size_t n = s->ring_.size();
    auto at = [&](uint64_t i) { return s->ring_[size_t(i % n)]; };
    while (tail != head) {
        // The length is stored low byte first. A 3-byte message is 3, 0 and its bytes, so tail
        // moves on by 5.
        const size_t len = size_t(at(tail)) | size_t(at(tail + 1)) << 8;
        jack_midi_data_t* dst = jack_midi_event_reserve(buf, 0, len);
        if (!dst) break; // the port is full this cycle
        for (size_t i = 0; i < len; ++i) dst[i] = at(tail + 2 + i);
        tail += 2 + len;
    }
    // Frees the copied bytes for Send. After a break, tail still points at the start of the
    // message that did not fit, which is retried whole.
    s->tail_.store(tail, std::memory_order_release);
    return 0;
}

bool JackSender::Send(const std::vector<uint8_t>& message, std::string* error) {
    const int64_t periodNs = int64_t(period_ * 1e9);
    // Paces bursts by the sender's clock. The first message of a window sets the count to 0, the
    // next seven bring it to 7, and the one that would make it 8 sleeps until the window ends and
    // opens a new one.
    if (vk::MonotonicNs() - periodStartNs_ >= periodNs) {
        periodStartNs_ = vk::MonotonicNs();
        inPeriod_ = 0;
    } else if (++inPeriod_ >= kPerPeriod) {
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(periodStartNs_ + periodNs - vk::MonotonicNs()));
        periodStartNs_ = vk::MonotonicNs();
        inPeriod_ = 0;
    }
    // Two bytes hold the length. With a ring of 65536 bytes, half is 32768, so the longest message
    // is 32766 bytes and its length fits in 16 bits.
    const size_t need = 2 + message.size();
    if (message.empty() || need > ring_.size() / 2) {
        *error = "message of " + std::to_string(message.size()) + " bytes";
        return false;
    }
    // the server takes the ring's bytes each cycle; one that stops taking them is an error
    if (!waitFor(10, [&] { return ring_.size() - used() >= need; })) {
        *error = "the JACK server takes no messages";
        return false;
    }
    // head_ and tail_ count bytes without wrapping; the modulo is applied on access. With head at
    // 65534, a 3-byte message puts its length at 65534 and 65535 and its bytes at 0 to 2, and head
    // becomes 65539.
    uint64_t head = head_.load(std::memory_order_relaxed);
    const size_t n = ring_.size();
    ring_[size_t(head % n)] = uint8_t(message.size());
    ring_[size_t((head + 1) % n)] = uint8_t(message.size() >> 8);
    for (size_t i = 0; i < message.size(); ++i) ring_[size_t((head + 2 + i) % n)] = message[i];
    // Stored last, so process cannot see a message that is half written.
    head_.store(head + need, std::memory_order_release);
    return true;
}

// Waits until the ring is empty, then for the cycle that carries the last messages.
void JackSender::Finish() {
    waitFor(10, [&] { return used() == 0; });
    // An empty ring means the events are in a port buffer, not yet delivered. At 1024 frames and
    // 48 kHz four periods are about 85 ms; short periods get the 50 ms floor.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.05, 4 * period_)));
}
