#include "MidiSender.h"
#include "midi/RtMidiInPort.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

void quiet(RtMidiError::Type, const std::string&, void*) {}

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
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
            *error = path + " is not a FIFO";
            return nullptr;
        }
        // No reader yet: ENXIO, tried again until one comes.
        int fd = -1;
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
        const std::string port = out.substr(5);
        double period = 0;
        if (!vkplatform::JackServerRunning(error, &period)) return nullptr;
        try {
            auto midi = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "vkmidisend");
            midi->setErrorCallback(quiet, nullptr);
            int found = -1;
            waitFor(waitSeconds, [&] {
                for (unsigned i = 0, n = midi->getPortCount(); i < n; ++i)
                    if (midi->getPortName(i) == port) found = int(i);
                return found >= 0;
            });
            if (found < 0) {
                *error = "no JACK MIDI input port " + port;
                return nullptr;
            }
            midi->openPort(unsigned(found), "out");
            // the connection carries from one of the server's next cycles on
            std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.05, 20 * period)));
            return std::make_unique<JackSender>(std::move(midi), period);
        } catch (const std::exception& e) {
            *error = std::string("JACK: ") + e.what();
            return nullptr;
        }
    }
    *error = "--out is fifo:PATH or jack:PORT, not \"" + out + "\"";
    return nullptr;
}

bool FifoSender::Send(const std::vector<uint8_t>& message, std::string* error) {
    size_t done = 0;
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

JackSender::JackSender(std::unique_ptr<RtMidiOut> out, double periodSeconds)
    : out_(std::move(out)), period_(periodSeconds) {}

JackSender::~JackSender() {
    try {
        out_->closePort();
    } catch (const std::exception&) {
    }
}

bool JackSender::Send(const std::vector<uint8_t>& message, std::string* error) {
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const int64_t periodNs = int64_t(period_ * 1e9);
    if (now() - periodStartNs_ >= periodNs) {
        periodStartNs_ = now();
        inPeriod_ = 0;
    } else if (++inPeriod_ >= kPerPeriod) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(periodStartNs_ + periodNs - now()));
        periodStartNs_ = now();
        inPeriod_ = 0;
    }
    try {
        out_->sendMessage(&message);
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

// The messages wait in a ring for the server's next cycles.
void JackSender::Finish() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
