// The magnetic tracker's vendor libraries and the driver plugin built against them.
#pragma once

#include <string>

class Tracker;

struct PolhemusLibraryNames {
    static constexpr const char* kDevice = "libPDI.so";
    static constexpr const char* kCommands = "libPiCmdIF.so";
    static constexpr const char* kPlugin = "libvkpolhemuslib.so";
};

// Version text of a library found on the loader's path (loaded and kept for the device
// library, unloaded again for the others); false when it is not there or has no version.
bool ReadLibraryVersion(const char* name, bool keep, std::string& version);
// The driver from the plugin beside the program (its lib folder); null with the reason in
// error when the plugin or the device library cannot be loaded.
Tracker* CreatePolhemusLibraryDriver(std::string* error = nullptr);
