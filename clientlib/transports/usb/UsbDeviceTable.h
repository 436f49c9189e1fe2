// The attached USB server devices, found as device-interface sockets in the folders of the two
// interface classes, with identifiers that stay stable while a device stays attached.
#pragma once

#include "UsbChannelHandle.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct UsbDeviceListRecord {
    uint32_t size; // sizeof(UsbDeviceListRecord)
    int32_t* identifiers;
    uint32_t capacity;
    uint32_t count; // out: identifiers written
};

// What a caller asks of a channel open. The pointer-sized members of the original record
// (security attributes, the handle) are replaced: there are no security attributes for a socket,
// and the handle comes back as an owned object.
struct UsbOpenChannelRequest {
    uint32_t size = sizeof(UsbOpenChannelRequest);
    int32_t device = 0;
    uint32_t channel = 0; // its low 16 bits are sent
    uint32_t sendRing = 0;
    uint32_t receiveRing = 0;
    uint32_t readTimeout = 0;
    uint32_t writeTimeout = 0;
    uint32_t reserved[2] = {0, 0};
    uint32_t flags = 0; // bit 30: overlapped (every request is waited for to its end here)
    std::unique_ptr<vkusbh::UsbChannelHandle> handle; // out
};

class UsbDeviceTable {
public:
    static constexpr int kEntries = 16;
    static constexpr size_t kPathLength = 255;
    static const char* const kDriverClass; // the driver's interface class
    static const char* const kOtherClass;  // a second class searched the same way

    // otherClassFirst false: the driver's class is searched first. root: the driver's folder,
    // empty for VKUSBH_DIR or its default.
    explicit UsbDeviceTable(bool otherClassFirst, std::string root = {});

    // 0; 1 for a null record, 2 for a wrong size.
    int RefreshAndList(UsbDeviceListRecord* record);
    // 0, or 1 null request, 2 wrong size, 4 unknown device, 5 cannot open or short answer,
    // 6 the control failed, or the driver's status word.
    int OpenChannel(UsbOpenChannelRequest* request);

    static std::string DefaultRoot();

private:
    struct Entry {
        int32_t id = 0;
        std::string path; // empty: unused
        bool seen = false;
    };
    void searchClass(const char* folder);
    void found(const std::string& path);

    std::mutex mutex_;
    std::string root_;
    Entry entries_[kEntries];
    int32_t next_ = 1;
    bool otherFirst_;
};
