// The client side of a device-interface socket: one open handle and its requests, each sent and
// waited for to its end.
#pragma once

#include <cstdint>
#include <string>

namespace vkusbh {

class UsbChannelHandle {
public:
    UsbChannelHandle() = default;
    ~UsbChannelHandle();
    UsbChannelHandle(const UsbChannelHandle&) = delete;
    UsbChannelHandle& operator=(const UsbChannelHandle&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool isOpen() const { return fd_ >= 0; }

    // Each returns false when the request failed (its status is then in lastStatus) or the
    // driver went away.
    bool Control(uint32_t code, const void* input, uint32_t inputLength, void* output,
                 uint32_t outputLength, uint32_t* returned);
    bool Read(void* buffer, uint32_t length, uint32_t* got);
    bool Write(const void* bytes, uint32_t length, uint32_t* written);
    uint32_t lastStatus() const { return status_; }

private:
    bool exchange(uint32_t op, uint32_t code, const void* payload, uint32_t payloadLength,
                  uint32_t length, void* out, uint32_t outCapacity, uint32_t* information);

    int fd_ = -1;
    uint32_t nextTag_ = 1;
    uint32_t status_ = 0;
};

} // namespace vkusbh
