/*
 * Ties one dlopen handle to one object: Load drops the previous library first, and Symbol gives
 * null while none is loaded.
 */
#include "VendorLibrary.h"

#include <dlfcn.h>

VendorLibrary::~VendorLibrary() {
    Unload();
}

bool VendorLibrary::Load(const char* name) {
    Unload();
    handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears its message when read, so it is called once.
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
