/*
 * Reads MIDI bytes from a FIFO or character device on a thread of its own and passes them through
 * the parser to the receiver. Open checks the path and prepares the descriptors, Start launches
 * the thread, and Stop wakes it through an eventfd and joins it. The thread also ends by itself
 * when a device ends or fails, but Stop must still join it before another Start.
 */
#include "midi/MidiStreamInPort.h"
#include "platform/MonotonicClock.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>

namespace vkplatform {

namespace {

std::string sysError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

std::unique_ptr<MidiInPort> MidiStreamInPort::Open(const MidiPortAddress& address,
                                                   MidiReceiver& receiver, std::string* error) {
    const std::string& path = address.name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (error) *error = sysError("cannot find MIDI input", path);
        return nullptr;
    }
    bool fifo = S_ISFIFO(st.st_mode);
    // A fifo address needs a FIFO; a raw address takes a character device or a FIFO.
    if (address.kind == MidiPortAddress::Fifo ? !fifo : !(fifo || S_ISCHR(st.st_mode))) {
        if (error)
            *error = "MIDI input " + path + " is not a " +
                     (address.kind == MidiPortAddress::Fifo ? "FIFO" : "MIDI device");
        return nullptr;
    }
    std::unique_ptr<MidiStreamInPort> port(new MidiStreamInPort(receiver));
    // O_NONBLOCK keeps the open from waiting until some writer appears on a FIFO.
    port->fd_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!port->fd_) {
        if (error) *error = sysError("cannot open MIDI input", path);
        return nullptr;
    }
    if (fifo) {
        // Holding a write end of our own keeps the FIFO from reaching its end when the last
        // outside writer closes, so the next one can connect. The read end must be open first,
        // since a non-blocking open for writing fails without a reader.
        port->writer_.reset(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (!port->writer_) {
            if (error) *error = sysError("cannot hold MIDI FIFO", path);
            return nullptr;
        }
    }
    port->stop_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!port->stop_) {
        if (error) *error = sysError("cannot make an event for", path);
        return nullptr;
    }
    return port;
}

MidiStreamInPort::~MidiStreamInPort() {
    Stop();
}

bool MidiStreamInPort::Start(std::string* error) {
    if (thread_.joinable()) {
        if (error) *error = "MIDI input already started";
        return false;
    }
    uint64_t drain = 0;
    // The thread never reads the event, so the count from an earlier Stop is still there and would
    // end the new thread at once.
    while (::read(stop_.get(), &drain, sizeof drain) > 0) {
    }
    // Parser and start time are set before the thread exists, so it sees them without a lock.
    parser_.Reset();
    startNs_ = vk::MonotonicNs();
    try {
        thread_ = std::thread(&MidiStreamInPort::run, this);
    } catch (const std::exception& e) {
        if (error) *error = std::string("cannot start MIDI input: ") + e.what();
        return false;
    }
    return true;
}

void MidiStreamInPort::Stop() {
    if (!thread_.joinable()) return;
    uint64_t one = 1;
    // Makes the endless poll in run return; an interrupted write is tried again, since join would
    // otherwise wait for a thread nobody woke.
    while (::write(stop_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void MidiStreamInPort::run() {
    uint8_t buf[4096];
    for (;;) {
        pollfd p[2] = {{fd_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the input, so a stop wins even while bytes are waiting.
        if (p[1].revents) return;
        if (p[0].revents & POLLIN) {
            ssize_t n = ::read(fd_.get(), buf, sizeof buf);
            if (n > 0) {
                // One time stamp covers all messages completed by this read.
                uint32_t ms = uint32_t((vk::MonotonicNs() - startNs_) / 1000000);
                parser_.Feed(buf, size_t(n), ms);
                // Copies the count out for other threads; the parser itself is used only here
                // while the thread runs.
                truncated_.store(parser_.Truncated());
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return; // end of a device, or a read error: no more input
        }
        // Looked at only when there is nothing to read, so bytes left before a hang-up are still
        // delivered.
        if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    }
}

} // namespace vkplatform
