/*
 * Holds the scene in memory behind one mutex: listeners and sources in fixed tables, the medium,
 * routers and parameters in maps. Public methods take the lock themselves and hand out copies,
 * while storeFits expects its caller to hold it, as the mutex must not be locked twice. Numbered
 * operations answer above 0 on success and below 0 for a bad index; lookups answer false. Stored
 * parameters draw on a byte budget that storeFits checks and books in one step.
 */
#include "SceneState.h"

namespace vkstandin {

SceneState::SceneState(Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
    // The first reading, from which GetClock counts until SetClock is called.
    clockSet_ = clock_();
}

int SceneState::Init(int driver, int head, int sources, int flags) {
    std::lock_guard lock(mutex_);
    if (head < 0 || head >= kMaxHeads) return -5;
    if (sources <= 0) return -2;
    Listener& l = listeners_[size_t(head)];
    // Opening again starts afresh: an earlier pose and earlier properties are dropped, so they
    // have to be set after Init.
    l = Listener{};
    l.open = true;
    l.driver = driver;
    l.flags = flags;
    // A request above kMaxSources is cut, not refused; the caller sees the grant in the result.
    l.sources = sources > kMaxSources ? kMaxSources : sources;
    return l.sources;
}

int SceneState::Close(int, int head) {
    std::lock_guard lock(mutex_);
    if (head == -1) {
        for (auto& l : listeners_) l.open = false;
        return 1;
    }
    if (head < 0 || head >= kMaxHeads) return -5;
    // Only the flag goes: pose and properties stay readable until the next Init or Reset.
    listeners_[size_t(head)].open = false;
    return 1;
}

void SceneState::CloseAll() {
    std::lock_guard lock(mutex_);
    for (auto& l : listeners_) l.open = false;
    // Sources return to their defaults, while closed listeners keep their data and the medium and
    // routers stay.
    for (auto& s : sources_) s = Source{};
}

void SceneState::Reset() {
    std::lock_guard lock(mutex_);
    // Parameters, command texts, named objects and the clock are not part of a reset, so
    // storedBytes_ stays right.
    listeners_ = {};
    sources_ = {};
    medium_.clear();
    routers_.clear();
}

int SceneState::LocateHead(int head, const Pose& pose) {
    std::lock_guard lock(mutex_);
    if (head < 0 || head >= kMaxHeads) return -5;
    listeners_[size_t(head)].pose = pose;
    return 1;
}

int SceneState::LocateSource(int source, const Pose& pose) {
    std::lock_guard lock(mutex_);
    if (!sourceIndexOk(source)) return -2;
    sources_[size_t(source)].pose = pose;
    return 1;
}

int SceneState::Amplify(int source, float gainDb) {
    std::lock_guard lock(mutex_);
    // Tested before the index check, as -1 is no index but means all sources.
    if (source == -1) {
        for (auto& s : sources_) s.gainDb = gainDb;
        return 1;
    }
    if (!sourceIndexOk(source)) return -2;
    sources_[size_t(source)].gainDb = gainDb;
    return 1;
}

int SceneState::SelectSource(int source, int channel) {
    std::lock_guard lock(mutex_);
    if (!sourceIndexOk(source)) return -2;
    sources_[size_t(source)].channel = channel;
    return 1;
}

int SceneState::DirectSource(int source, float a, float b) {
    std::lock_guard lock(mutex_);
    if (!sourceIndexOk(source)) return -2;
    sources_[size_t(source)].directivity[0] = a;
    sources_[size_t(source)].directivity[1] = b;
    return 1;
}

int SceneState::DefineHead(int head, int type, const PropertyValue& v) {
    std::lock_guard lock(mutex_);
    if (head < 0 || head >= kMaxHeads) return -5;
    listeners_[size_t(head)].properties[type] = v;
    return 1;
}

int SceneState::DefineSource(int source, int type, const PropertyValue& v) {
    std::lock_guard lock(mutex_);
    if (source == -1) {
        for (auto& s : sources_) s.properties[type] = v;
        return 1;
    }
    if (!sourceIndexOk(source)) return -2;
    sources_[size_t(source)].properties[type] = v;
    return 1;
}

// There is one medium only, so its number is ignored.
int SceneState::DefineMedium(int, int type, const PropertyValue& v) {
    std::lock_guard lock(mutex_);
    medium_[type] = v;
    return 1;
}

int SceneState::DefineRouter(int router, int type, const PropertyValue& v) {
    std::lock_guard lock(mutex_);
    routers_[{router, type}] = v;
    return 1;
}

namespace {
// Callers hold the lock. A null out only asks whether the property exists, and a miss leaves out
// as it was.
template <class Map, class Key> bool lookup(const Map& m, const Key& k, PropertyValue* out) {
    auto it = m.find(k);
    if (it == m.end()) return false;
    if (out) *out = it->second;
    return true;
}
} // namespace

bool SceneState::HeadProperty(int head, int type, PropertyValue* out) const {
    std::lock_guard lock(mutex_);
    if (head < 0 || head >= kMaxHeads) return false;
    return lookup(listeners_[size_t(head)].properties, type, out);
}

bool SceneState::SourceProperty(int source, int type, PropertyValue* out) const {
    std::lock_guard lock(mutex_);
    if (!sourceIndexOk(source)) return false;
    return lookup(sources_[size_t(source)].properties, type, out);
}

bool SceneState::MediumProperty(int type, PropertyValue* out) const {
    std::lock_guard lock(mutex_);
    return lookup(medium_, type, out);
}

bool SceneState::RouterProperty(int router, int type, PropertyValue* out) const {
    std::lock_guard lock(mutex_);
    return lookup(routers_, std::make_pair(router, type), out);
}

bool SceneState::GetListener(int head, Listener* out) const {
    std::lock_guard lock(mutex_);
    if (head < 0 || head >= kMaxHeads) return false;
    // A closed listener is copied too, so callers that care have to look at its open flag.
    if (out) *out = listeners_[size_t(head)];
    return true;
}

bool SceneState::GetSource(int source, Source* out) const {
    std::lock_guard lock(mutex_);
    if (!sourceIndexOk(source)) return false;
    if (out) *out = sources_[size_t(source)];
    return true;
}

int SceneState::OpenListeners() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& l : listeners_) n += l.open ? 1 : 0;
    return n;
}

int SceneState::GrantedSources() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    // The largest grant, not the sum: open listeners with 4 and 8 give 8, and none open gives 0.
    for (const auto& l : listeners_)
        if (l.open && l.sources > n) n = l.sources;
    return n;
}

void SceneState::SetClock(double seconds) {
    std::lock_guard lock(mutex_);
    clockBase_ = seconds;
    clockSet_ = clock_();
}

double SceneState::GetClock() const {
    std::lock_guard lock(mutex_);
    // After SetClock(10), a read 2.5 seconds later gives 12.5.
    return clockBase_ + std::chrono::duration<double>(clock_() - clockSet_).count();
}

namespace {
// What an entry of the parameter store takes, its key and bookkeeping included.
constexpr size_t kEntryBytes = 96;
// A text of 3 bytes, 2 reals and 1 integer count 3 + 16 + 4 = 23.
size_t valueBytes(const ParameterValue& v) {
    return v.text.size() + 8 * v.reals.size() + 4 * v.ints.size();
}
size_t entryBytes(const std::vector<int32_t>& address, const ParameterValue& v) {
    return kEntryBytes + 4 * address.size() + valueBytes(v);
}
} // namespace

// Lower limits evict nothing; later writes are refused until they fit.
void SceneState::SetParameterLimits(size_t valueBytes, size_t totalBytes) {
    std::lock_guard lock(mutex_);
    valueBytes_ = valueBytes;
    totalBytes_ = totalBytes;
}

size_t SceneState::ParameterBytes() const {
    std::lock_guard lock(mutex_);
    return storedBytes_;
}

// Callers store right after true, because the bytes are booked here. removed is the size of the
// entry being replaced, already part of storedBytes_, so the subtraction does not go below 0. With
// a total limit of 1000 and 900 stored, replacing 150 by 200 gives 950 and fits; a new 200 would
// make 1100 and is refused, changing nothing.
bool SceneState::storeFits(size_t value, size_t added, size_t removed) {
    if (value > valueBytes_) return false;
    if (storedBytes_ - removed + added > totalBytes_) return false;
    storedBytes_ = storedBytes_ - removed + added;
    return true;
}

bool SceneState::SetParameter(const ParamKey& key, const ParameterValue& v) {
    std::lock_guard lock(mutex_);
    auto it = parameters_.find(key);
    // Measured before the entry is overwritten and with the same formula that booked it, so the
    // total stays exact.
    size_t removed = it == parameters_.end() ? 0 : entryBytes(std::get<0>(key), it->second);
    if (!storeFits(valueBytes(v), entryBytes(std::get<0>(key), v), removed)) return false;
    parameters_[key] = v;
    return true;
}

bool SceneState::GetParameter(const ParamKey& key, ParameterValue* out) const {
    std::lock_guard lock(mutex_);
    auto it = parameters_.find(key);
    if (it == parameters_.end()) return false;
    if (out) *out = it->second;
    return true;
}

} // namespace vkstandin
