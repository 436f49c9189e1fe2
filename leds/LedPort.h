// The byte lines of the LED display: the data lines of a parallel port through ppdev, or a file
// that receives every byte written. VK_LED_PORT names it: "ppdev:/dev/parportN", "file:PATH",
// or a bare device path; unset: /dev/parport0.
#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <string>

class LedPort {
public:
    virtual ~LedPort() = default;
    virtual bool Write(uint8_t value) = 0;
    // The byte the lines hold now; false when it cannot be read.
    virtual bool Read(uint8_t* value) = 0;

    // The port VK_LED_PORT names, or null when it cannot be opened.
    static std::unique_ptr<LedPort> FromEnvironment();
    static std::unique_ptr<LedPort> Open(const std::string& spec);
};

// Appends each byte to a file; reading gives the last byte written (0 for an empty file).
class FileLedPort : public LedPort {
public:
    static std::unique_ptr<FileLedPort> Open(const std::string& path);
    bool Write(uint8_t value) override;
    bool Read(uint8_t* value) override;

private:
    explicit FileLedPort(vkplatform::UniqueFd fd) : fd_(std::move(fd)) {}
    vkplatform::UniqueFd fd_;
};

// The data lines of a parallel port claimed through ppdev.
class PpdevLedPort : public LedPort {
public:
    static std::unique_ptr<PpdevLedPort> Open(const std::string& device);
    ~PpdevLedPort() override;
    bool Write(uint8_t value) override;
    bool Read(uint8_t* value) override;

private:
    explicit PpdevLedPort(vkplatform::UniqueFd fd) : fd_(std::move(fd)) {}
    vkplatform::UniqueFd fd_;
};
