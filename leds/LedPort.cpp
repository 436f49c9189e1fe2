/*
 * Opens the byte output that a specification names and moves single bytes through it. The prefix
 * of the specification picks a file or a ppdev device, and text without a known prefix is taken as
 * a device path. Each port owns its descriptor, and a failed open gives null instead of a port.
 */
#include "LedPort.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

using vkplatform::UniqueFd;

std::unique_ptr<LedPort> LedPort::FromEnvironment() {
    const char* spec = std::getenv("VK_LED_PORT");
    return Open(spec && *spec ? spec : "/dev/parport0");
}

std::unique_ptr<LedPort> LedPort::Open(const std::string& spec) {
    if (spec.rfind("file:", 0) == 0) return FileLedPort::Open(spec.substr(5));
    if (spec.rfind("ppdev:", 0) == 0) return PpdevLedPort::Open(spec.substr(6));
    return PpdevLedPort::Open(spec);
}

std::unique_ptr<FileLedPort> FileLedPort::Open(const std::string& path) {
    // Appending puts each byte at the current end, even when several processes have the file open.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!fd) return nullptr;
    return std::unique_ptr<FileLedPort>(new FileLedPort(std::move(fd)));
}

bool FileLedPort::Write(uint8_t value) {
    ssize_t n;
    do n = ::write(fd_.get(), &value, 1);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

bool FileLedPort::Read(uint8_t* value) {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return false;
    if (st.st_size == 0) {
        *value = 0;
        return true;
    }
    // Reads at an explicit offset: with three bytes in the file, the one at offset 2.
    return ::pread(fd_.get(), value, 1, st.st_size - 1) == 1;
}

std::unique_ptr<PpdevLedPort> PpdevLedPort::Open(const std::string& device) {
    UniqueFd fd(::open(device.c_str(), O_RDWR | O_CLOEXEC));
    // ppdev wants the port claimed before its data lines are used; if that fails, fd closes the
    // device on return.
    if (!fd || ::ioctl(fd.get(), PPCLAIM) != 0) return nullptr;
    return std::unique_ptr<PpdevLedPort>(new PpdevLedPort(std::move(fd)));
}

PpdevLedPort::~PpdevLedPort() {
    // Runs before the member fd_ closes the descriptor that the release needs.
    if (fd_) ::ioctl(fd_.get(), PPRELEASE);
}

bool PpdevLedPort::Write(uint8_t value) {
    unsigned char byte = value;
    return ::ioctl(fd_.get(), PPWDATA, &byte) == 0;
}

bool PpdevLedPort::Read(uint8_t* value) {
    unsigned char byte = 0;
    if (::ioctl(fd_.get(), PPRDATA, &byte) != 0) return false;
    *value = byte;
    return true;
}
