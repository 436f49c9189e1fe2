// libFuzzer entry of the management tool's settings readers: the bytes as its INI file and as
// the environment file that holds VANECOM, read, written over and read again.
#include "ConnectionSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/vkzorla-fuzz-" + std::to_string(::getpid()) + ".ini";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    zorla::ReadServerNames(path, "Network");
    zorla::WriteServerNames(path, "USB", {"dev1", "dev2"});
    zorla::ReadServerNames(path, "USB");
    if (auto v = zorla::ReadEnvironmentValue(path, "VANECOM")) zorla::PresetFromVanecom(v->c_str());
    zorla::WriteEnvironmentValue(path, "VANECOM", "TCP@127.0.0.1$1");
    std::remove(path.c_str());
    return 0;
}
