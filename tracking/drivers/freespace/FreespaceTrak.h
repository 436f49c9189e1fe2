// One motion sensor of the open-source motion library, loaded at run time on the first boot.
// Its port is the 1-based place of the device in the library's device list.
#pragma once

#include "FreespaceApi.h"
#include "Tracker.h"

class FreespaceTrak : public Tracker {
public:
    static constexpr const char* kLibraryName = "libfreespace.so.0";
    // Longest time one Read waits for an orientation message.
    static constexpr int kReadBudgetMs = 250;

    FreespaceTrak();
    ~FreespaceTrak() override;

    int Open(int port, int baud) override;
    int Port() override { return deviceNumber_; }
    int Boot(int reset) override;
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    void Poll() override {}
    void Stream() override {}
    unsigned AvailableStations() override { return 1; }
    int Rate() override { return 125; }

    // Decodes the orientation of a type-48 message into station 0 (components and offset as
    // set); false for any other message.
    bool TakeMessage(const freespace_message& m);

    struct Api; // the library's entry points

private:
    static Api* api(); // once loaded, else null

    bool open_ = false;
    int deviceNumber_ = -1;
    FreespaceDeviceId deviceId_ = 0;
};
