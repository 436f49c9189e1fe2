#include "Journal.h"

namespace vkserver {

Journal::~Journal() {
    if (file_) std::fclose(file_);
}

bool Journal::Open(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "we");
    enabled_.store(file_ != nullptr, std::memory_order_release);
    return file_ != nullptr;
}

void Journal::Write(const std::string& json) {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    std::fwrite(json.data(), 1, json.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

} // namespace vkserver
