#include "VendorLibrary.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

VendorLibrary::~VendorLibrary() {
    Unload();
}

bool VendorLibrary::Load(const char* name) {
    Unload();
    handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : "not found";
        return false;
    }
    error_.clear();
    return true;
}

void VendorLibrary::Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* VendorLibrary::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

std::string VendorLibrary::RealPath() const {
    link_map* map = nullptr;
    if (!handle_ || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
    char resolved[PATH_MAX];
    if (!realpath(map->l_name, resolved)) return map->l_name;
    return resolved;
}
