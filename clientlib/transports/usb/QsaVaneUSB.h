// The USB transport: the byte stream under the message serialization over one channel of a
// server device that the USB channel driver offers.
#pragma once

#include "QsaVaneSerialization.h"

#include <memory>

namespace vkusbh {
class UsbChannelHandle;
}

class VKCLIENT_API QsaVaneUSB : public QsaVaneSerialization {
public:
    static constexpr int kBufferSize = 4096;
    static constexpr int kSearchSpan = 32;
    static constexpr int kNameLength = 126;
    // Reads that return no bytes (the driver's read time-out passed) are retried at most this
    // many times in a row; a silent channel fails the exchange then.
    static constexpr int kIdleReads = 60;
    static constexpr int kSearchIdleReads = 1;

    // Wraps an open channel handle that belongs to the caller: never closed, never reopened.
    explicit QsaVaneUSB(vkusbh::UsbChannelHandle* borrowed);
    // The server named `name` (null: empty) on channel 100 + n.
    QsaVaneUSB(const char* name, int n);
    // The server named `name` on any of the channels 101 to 132, searched once.
    explicit QsaVaneUSB(const char* name);
    ~QsaVaneUSB() override;

    bool SendBytes(const uint8_t* bytes, int length, bool flush) override;
    bool ReceiveBytes(uint8_t* bytes, int length) override;
    bool Reconnect() override;
    void CloseStream() override;
    const char* StreamName() override { return "USB"; }
    bool ConnectionDescription(QsaConnectionDescription* desc) override;

    int number() const { return n_; }
    const char* wantedName() const { return wanted_; }

private:
    struct Found {
        std::unique_ptr<vkusbh::UsbChannelHandle> handle;
        int channel = 0;
    };
    bool connect();
    // wanted: null accepts any server; empty accepts any and takes its name.
    static Found FindServer(char* wanted, int firstChannel, int span);
    void setName();

    std::unique_ptr<vkusbh::UsbChannelHandle> owned_;
    vkusbh::UsbChannelHandle* handle_ = nullptr;
    bool borrowed_ = false;
    int n_ = 1;
    char wanted_[kNameLength + 1] = {};
    bool search_ = false;
    int idleReads_ = kIdleReads;
    std::unique_ptr<unsigned char[]> receive_;
    int receiveCount_ = 0;
    int receivePos_ = 0;
    std::unique_ptr<unsigned char[]> send_;
    int sendCount_ = 0;
};
