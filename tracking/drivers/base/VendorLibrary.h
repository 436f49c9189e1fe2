// A vendor library loaded at run time: owns the dlopen handle and finds its entry points.
#pragma once

#include <string>

class VendorLibrary {
public:
    VendorLibrary() = default;
    ~VendorLibrary();
    VendorLibrary(const VendorLibrary&) = delete;
    VendorLibrary& operator=(const VendorLibrary&) = delete;

    // Loads by name through the library path; false with the loader's reason in Error().
    bool Load(const char* name);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    template <class F> bool Bind(F*& f, const char* name) const {
        f = reinterpret_cast<F*>(Symbol(name));
        return f != nullptr;
    }
    const std::string& Error() const { return error_; }
    void* Handle() const { return handle_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};
