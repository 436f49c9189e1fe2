/*
 * Finds or creates a JACK or ALSA input port and passes its messages to a MidiReceiver from a
 * thread of its own. The sound server's callback fills a ring of fixed slots with one writer and
 * one reader; head_ and tail_ only grow, and their difference is the fill. One eventfd announces
 * new slots, another ends the thread. Open connects the port, but messages are discarded until
 * Start. Stop joins the thread, and a later Start runs it again.
 */
#include "midi/RtMidiInPort.h"
#include "platform/MonotonicClock.h"

#include <rtmidi/RtMidi.h>

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>

namespace vkplatform {

namespace {

void quietRtMidi(RtMidiError::Type, const std::string&, void*) {}

// The port RtMidi lists whose name is `name`, or for ALSA ends in " CLIENT:PORT" or is "#k".
int findPort(RtMidi& midi, const MidiPortAddress& address) {
    unsigned count = midi.getPortCount();
    if (address.kind == MidiPortAddress::Alsa && address.name[0] == '#') {
        // Zero-based: "#2" is the third port in RtMidi's list.
        unsigned k = unsigned(std::strtoul(address.name.c_str() + 1, nullptr, 10));
        return k < count ? int(k) : -1;
    }
    for (unsigned i = 0; i < count; ++i) {
        const std::string n = midi.getPortName(i);
        if (n == address.name) return int(i);
        if (address.kind != MidiPortAddress::Alsa) continue;
        // "client name:port name client:port": by numbers or by client name
        const std::string& w = address.name;
        // The space before the match keeps whole numbers apart: "20:0" finds "Synth:Out 20:0" but
        // not "Synth:Out 120:0".
        bool byNumbers = n.size() > w.size() && n.compare(n.size() - w.size(), w.size(), w) == 0 &&
                         n[n.size() - w.size() - 1] == ' ';
        if (byNumbers || n.compare(0, w.size() + 1, w + ":") == 0) return int(i);
    }
    return -1;
}

} // namespace

bool JackServerRunning(std::string* error, double* periodSeconds) {
    jack_set_error_function([](const char*) {});
    jack_status_t status{};
    jack_client_t* c = jack_client_open("vkmidiprobe", JackNoStartServer, &status);
    if (!c) {
        if (error) *error = "no JACK server is running";
        return false;
    }
    if (periodSeconds) {
        // 256 frames at 48000 Hz give about 0.0053 s; a rate of zero gives 0 instead of a division
        // by zero.
        jack_nframes_t rate = jack_get_sample_rate(c);
        *periodSeconds = rate ? double(jack_get_buffer_size(c)) / rate : 0;
    }
    jack_client_close(c);
    return true;
}

// Every slot is allocated here, so the callback never has to grow the ring.
RtMidiInPort::RtMidiInPort(MidiReceiver& receiver) : receiver_(receiver), ring_(kRingSlots) {}

std::unique_ptr<MidiInPort> RtMidiInPort::Open(const MidiPortAddress& address,
                                               MidiReceiver& receiver, std::string* error) {
    const bool jack = address.kind == MidiPortAddress::Jack;
    if (jack && !JackServerRunning(error)) return nullptr;
    std::unique_ptr<RtMidiInPort> port(new RtMidiInPort(receiver));
    // Non-blocking, so that the callback's write cannot wait and Start's draining loop ends once
    // the counter is empty.
    port->wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    port->stop_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!port->wake_ || !port->stop_) {
        if (error) *error = std::string("cannot make an event: ") + std::strerror(errno);
        return nullptr;
    }
    try {
        const RtMidi::Api api = jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
        auto in = std::make_unique<RtMidiIn>(api, "vkmidiin", 100);
        in->setErrorCallback(quietRtMidi, nullptr);
        int found = findPort(*in, address);
        // A missing ALSA port is an error; a missing JACK port is created below under the asked
        // name.
        if (found < 0 && !jack) {
            if (error) *error = "no ALSA sequencer port " + address.name;
            return nullptr;
        }
        if (found >= 0) {
            in->openPort(unsigned(found), "in");
        } else {
            // Our own input port, "CLIENT:PORT" or "PORT" of client vkmidiin, for a sender to
            // connect to.
            size_t colon = address.name.find(':');
            std::string client =
                colon == std::string::npos ? "vkmidiin" : address.name.substr(0, colon);
            std::string name =
                colon == std::string::npos ? address.name : address.name.substr(colon + 1);
            // The client used for the search goes first: without a colon in the address both would
            // be called vkmidiin.
            in.reset();
            in = std::make_unique<RtMidiIn>(api, client, 100);
            in->setErrorCallback(quietRtMidi, nullptr);
            in->openVirtualPort(name);
        }
        // RtMidi by default filters out system exclusive, timing and active sensing; this lets all
        // three through.
        in->ignoreTypes(false, false, false);
        // The callback keeps a raw pointer to the port, which stays valid when the unique_ptr is
        // returned because the object itself does not move.
        in->setCallback(&RtMidiInPort::callback, port.get());
        port->in_ = std::move(in);
    } catch (const std::exception& e) {
        if (error) *error = std::string("cannot open MIDI port ") + address.name + ": " + e.what();
        return nullptr;
    }
    return port;
}

RtMidiInPort::~RtMidiInPort() {
    // The delivery thread ends first, then the callback is cancelled, and only after that do the
    // ring and the eventfds go.
    Stop();
    if (in_) {
        try {
            in_->cancelCallback();
            in_->closePort();
        } catch (const std::exception&) {
        }
        in_.reset();
    }
}

void RtMidiInPort::callback(double, std::vector<unsigned char>* message, void* self) {
    if (message) static_cast<RtMidiInPort*>(self)->take(*message);
}

// On the sound server's thread: no lock, no allocation, no wait.
void RtMidiInPort::take(const std::vector<unsigned char>& message) {
    if (!accepting_.load(std::memory_order_acquire) || message.empty()) return;
    size_t head = head_.load(std::memory_order_relaxed);
    // Head 300 and tail 44 mean 256 slots in use: the new message is dropped, as slot 300 % 256 =
    // 44 may still be being read.
    if (head - tail_.load(std::memory_order_acquire) >= kRingSlots) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot& s = ring_[head % kRingSlots];
    s.timeMs = uint32_t((vk::MonotonicNs() - startNs_.load(std::memory_order_relaxed)) / 1000000);
    s.len = uint32_t(std::min(message.size(), kMidiSysexBufferSize));
    if (message.size() > kMidiSysexBufferSize) truncated_.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(s.bytes, message.data(), s.len);
    // The release makes the filled slot visible before the new head, and the wake-up follows so
    // that the woken thread finds the message.
    head_.store(head + 1, std::memory_order_release);
    uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wake_.get(), &one, sizeof one);
}

bool RtMidiInPort::Start(std::string* error) {
    if (thread_.joinable()) {
        if (error) *error = "MIDI input already started";
        return false;
    }
    // Uses up the signal a previous Stop may have left; otherwise the new thread would return at
    // its first poll.
    uint64_t drain = 0;
    while (::read(stop_.get(), &drain, sizeof drain) > 0) {
    }
    startNs_.store(vk::MonotonicNs());
    try {
        thread_ = std::thread(&RtMidiInPort::run, this);
    } catch (const std::exception& e) {
        if (error) *error = std::string("cannot start MIDI input: ") + e.what();
        return false;
    }
    // Last, so that a failed start leaves messages discarded and the callback that sees true also
    // sees the new startNs_.
    accepting_.store(true, std::memory_order_release);
    return true;
}

void RtMidiInPort::Stop() {
    accepting_.store(false, std::memory_order_release);
    // Harmless when not started or called twice. The delivery thread itself must not call this,
    // since a thread cannot join itself.
    if (!thread_.joinable()) return;
    uint64_t one = 1;
    while (::write(stop_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void RtMidiInPort::deliver(const Slot& s) {
    if (s.bytes[0] == 0xF0) return receiver_.OnMidiSysex(s.bytes, s.len, s.timeMs);
    if (s.bytes[0] < 0x80) return; // RtMidi hands on whole messages: nothing to start from
    // Status in the low byte, then the data bytes: 90 3C 40 becomes 0x403C90, and absent bytes
    // stay zero.
    uint32_t word = s.bytes[0];
    if (s.len > 1) word |= uint32_t(s.bytes[1]) << 8;
    if (s.len > 2) word |= uint32_t(s.bytes[2]) << 16;
    receiver_.OnMidiShort(word, s.timeMs);
}

void RtMidiInPort::run() {
    for (;;) {
        size_t tail = tail_.load(std::memory_order_relaxed);
        while (tail != head_.load(std::memory_order_acquire)) {
            deliver(ring_[tail % kRingSlots]);
            // The slot is given back only after the receiver returns, because deliver hands out
            // the ring's own bytes.
            tail_.store(++tail, std::memory_order_release);
        }
        pollfd p[2] = {{wake_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        uint64_t n = 0;
        // One read clears any number of wake-ups. None is lost, as head_ moved before each write
        // and is looked at again next.
        [[maybe_unused]] ssize_t r = ::read(wake_.get(), &n, sizeof n);
    }
}

} // namespace vkplatform
