/*
 * Lists USB devices by the sockets found in two class folders and opens channels on them.
 * RefreshAndList() rescans the folders and updates a table of 16 entries, each tying a path to an
 * identifier. OpenChannel() looks an identifier up in that table, so it knows no device until a
 * refresh has run. The mutex guards the table in both.
 */
#include "UsbDeviceTable.h"

#include "UsbWire.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

const char* const UsbDeviceTable::kDriverClass = vkusbh::kInterfaceGuid;
const char* const UsbDeviceTable::kOtherClass = "{c2f87019-7527-4977-a0c4-8bf81248b00f}";

std::string UsbDeviceTable::DefaultRoot() {
    const char* env = std::getenv("VKUSBH_DIR");
    return env && *env ? env : "/run/vkusbh";
}

UsbDeviceTable::UsbDeviceTable(bool otherClassFirst, std::string root)
    : root_(root.empty() ? DefaultRoot() : std::move(root)), otherFirst_(otherClassFirst) {}

// A known path keeps its identifier. If the devices with identifiers 1 and 2 are listed, and the
// first is missing in one refresh and back in a later one, it returns as 3, because next_ only
// moves forward. Runs under the mutex held by RefreshAndList().
void UsbDeviceTable::found(const std::string& path) {
    for (Entry& e : entries_) {
        if (e.path == path) {
            e.seen = true;
            return;
        }
    }
    auto inUse = [&](int32_t id) {
        return std::any_of(std::begin(entries_), std::end(entries_),
                           [&](const Entry& e) { return !e.path.empty() && e.id == id; });
    };
    while (inUse(next_)) ++next_;
    for (Entry& e : entries_) {
        if (!e.path.empty()) continue;
        e.id = next_++;
        e.path = path;
        e.seen = true;
        return;
    }
    // A device beyond the table's entries is not listed.
}

// Present devices are the sockets in the class's folder, taken in name order.
void UsbDeviceTable::searchClass(const char* folder) {
    std::string dir = root_ + "/" + folder;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> paths;
    while (dirent* e = ::readdir(d)) {
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (path.size() <= kPathLength && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            paths.push_back(path);
    }
    ::closedir(d);
    // readdir() promises no order; sorting makes the numbering of new devices repeatable.
    std::sort(paths.begin(), paths.end());
    for (const std::string& p : paths) found(p);
}

int UsbDeviceTable::RefreshAndList(UsbDeviceListRecord* record) {
    if (!record) return 1;
    if (record->size != sizeof(UsbDeviceListRecord)) return 2;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& e : entries_) e.seen = false;
    searchClass(otherFirst_ ? kOtherClass : kDriverClass);
    searchClass(otherFirst_ ? kDriverClass : kOtherClass);
    uint32_t n = 0;
    for (Entry& e : entries_) {
        // Entries not seen in either folder are freed only now, so in a full table a new device
        // has to wait for the next refresh.
        if (!e.seen) e.path.clear();
        if (e.path.empty()) continue;
        // Identifiers beyond the capacity are left out, and count gives only those written; a null
        // array yields 0.
        if (record->identifiers && n < record->capacity) record->identifiers[n++] = e.id;
    }
    record->count = n;
    return 0;
}

int UsbDeviceTable::OpenChannel(UsbOpenChannelRequest* request) {
    if (!request) return 1;
    if (request->size != sizeof(UsbOpenChannelRequest)) return 2;
    std::string path;
    {
        // Only the path is copied under the lock, so a slow open does not hold up other users of
        // the table.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : entries_)
            if (!e.path.empty() && e.id == request->device) path = e.path;
    }
    if (path.empty()) return 4;
    auto handle = std::make_unique<vkusbh::UsbChannelHandle>();
    if (!handle->Open(path)) return 5;
    vkusbh::VkUsbConnectRequest connect{30,
                                        uint16_t(request->channel),
                                        request->sendRing,
                                        request->receiveRing,
                                        request->readTimeout,
                                        request->writeTimeout,
                                        {0, 0}};
    uint32_t status = 0, returned = 0;
    if (!handle->Control(vkusbh::IOCTL_VKUSBH_CONNECT, &connect, sizeof connect, &status,
                         sizeof status, &returned))
        return 6;
    if (returned != sizeof status) return 5;
    if (status != 0) return int(status);
    // The caller gets the handle only after a zero status; on the earlier returns the local owner
    // destroys it.
    request->handle = std::move(handle);
    return 0;
}
