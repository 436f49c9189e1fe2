/*
 * Loads the device library and the driver plugin, and creates drivers through the plugin's entry
 * point. Both functions share one Loaded object under its lock: a device library kept by
 * ReadLibraryVersion is the one CreatePolhemusLibraryDriver finds already loaded.
 */
#include "PolhemusLibraries.h"

#include "FileVersionInfo.h"
#include "VendorLibrary.h"

#include <climits>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace {
// Loaded once and kept to process end: the plugin's code lives in them.
struct Loaded {
    std::mutex lock;
    VendorLibrary device;
    VendorLibrary plugin;
    Tracker* (*create)() = nullptr;
};

Loaded& loaded() {
    // Never deleted, so no destructor unloads the libraries at exit while driver code may still be
    // in use.
    static Loaded* l = new Loaded;
    return *l;
}

std::string programLibDir() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string dir(exe, size_t(n));
    // Cuts the program's name and its folder: /opt/vk/bin/server gives /opt/vk/lib.
    dir = dir.substr(0, dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/lib";
}
} // namespace

bool ReadLibraryVersion(const char* name, bool keep, std::string& version) {
    Loaded& l = loaded();
    std::lock_guard<std::mutex> hold(l.lock);
    VendorLibrary temporary;
    VendorLibrary& lib = keep ? l.device : temporary;
    if (!lib.IsLoaded() && !lib.Load(name)) return false;
    CFileVersionInfo info;
    if (!info.Create(lib.Handle())) {
        if (keep) lib.Unload();
        return false;
    }
    version = info.GetProductVersion();
    return true;
}

Tracker* CreatePolhemusLibraryDriver(std::string* error) {
    Loaded& l = loaded();
    std::lock_guard<std::mutex> hold(l.lock);
    if (!l.create) {
        if (!l.device.IsLoaded() && !l.device.Load(PolhemusLibraryNames::kDevice)) {
            if (error) *error = l.device.Error();
            return nullptr;
        }
        const std::string path = programLibDir() + "/" + PolhemusLibraryNames::kPlugin;
        if (!l.plugin.Load(path.c_str()) || !l.plugin.Bind(l.create, "vk_polhemus_create")) {
            if (error) *error = l.plugin.Error().empty() ? "no entry point" : l.plugin.Error();
            l.plugin.Unload();
            // A non-null create means the plugin is ready, so it must not outlive the unload; the
            // next call then tries again.
            l.create = nullptr;
            return nullptr;
        }
    }
    return l.create();
}
