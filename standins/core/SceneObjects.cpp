// Command texts and named objects of the scene.
#include "SceneState.h"

namespace vkstandin {

namespace {
constexpr size_t kEntryBytes = 96; // as for parameters
// An address of 2 numbers and a text of 3 bytes take 96 + 8 + 3 = 107.
size_t textBytes(const std::vector<int32_t>& address, const std::string& text) {
    return kEntryBytes + 4 * address.size() + text.size();
}
} // namespace

bool SceneState::SetCommandText(const std::vector<int32_t>& address, int command,
                                const std::string& text) {
    std::lock_guard lock(mutex_);
    auto it = commandTexts_.find(address);
    size_t removed = it == commandTexts_.end() ? 0 : textBytes(address, it->second.second);
    // storeFits also books the bytes in the total shared with the parameters, so it runs just
    // before the store; a refusal leaves the old text in place.
    if (!storeFits(text.size(), textBytes(address, text), removed)) return false;
    commandTexts_[address] = {command, text};
    return true;
}

bool SceneState::CommandText(const std::vector<int32_t>& address, std::string* text) const {
    std::lock_guard lock(mutex_);
    auto it = commandTexts_.find(address);
    if (it == commandTexts_.end()) return false;
    if (text) *text = it->second.second;
    return true;
}

int SceneState::CreateNamed(const std::vector<int32_t>& address, const std::string& name) {
    std::lock_guard lock(mutex_);
    // Checked before named_[address] creates a list, so a refused name does not make the address
    // known. 0 is no id, since ids start at 1.
    if (!storeFits(name.size(), textBytes(address, name), 0)) return 0;
    auto& list = named_[address];
    // Ids count up per address, and a repeated name gets a new one.
    int id = list.empty() ? 1 : list.back().first + 1;
    list.emplace_back(id, name);
    return id;
}

std::vector<int32_t> SceneState::NamedIds(const std::vector<int32_t>& address) const {
    std::lock_guard lock(mutex_);
    std::vector<int32_t> ids;
    auto it = named_.find(address);
    if (it != named_.end())
        for (const auto& [id, name] : it->second) ids.push_back(id);
    return ids;
}

bool SceneState::Known(const std::vector<int32_t>& address) const {
    std::lock_guard lock(mutex_);
    if (commandTexts_.count(address) || named_.count(address)) return true;
    // The address is only the first part of a parameter key, so the whole store is searched.
    for (const auto& [key, value] : parameters_)
        if (std::get<0>(key) == address) return true;
    return false;
}

} // namespace vkstandin
