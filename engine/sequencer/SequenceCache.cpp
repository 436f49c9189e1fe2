/*
 * Keeps the open sequences in a vector, where a sequence's id is its slot, and the play order in a
 * separate list of references carrying those ids. AddSequence reads a file, builds and preloads
 * the sequence, and appends it to both as the last step, so a failed load changes neither.
 * LoadPlaylist feeds it one resolved path per line, and SavePlaylist walks the slots to write the
 * paths back. Removal empties a slot without closing the gap, so the other ids hold until Clear.
 */
#include "SequenceCache.h"

#include "AttributeValue.h"
#include "CritSecLock.h"
#include "ML2Seq.h"
#include "PlaylistText.h"
#include "ProgressMeter.h"
#include "Sequence.h"
#include <platform/CappedFile.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Stands in for the path or name when a reference resolves to no sequence, so callers get text
// rather than null.
constexpr char kInvalid[] = "InvalidSeqRef";

void show(ProgressMeter* p, const std::string& text) {
    if (p) p->ShowMessage(text.c_str());
}

} // namespace

const char* SequenceRef::GetPath() const {
    Sequence* s = cache ? cache->GetSequence(*this) : nullptr;
    if (!s) return kInvalid;
    CritSecLock g(cache->Engine()->GetLock());
    return s->GetPath().c_str();
}

const char* SequenceRef::GetName() const {
    Sequence* s = cache ? cache->GetSequence(*this) : nullptr;
    if (!s) return kInvalid;
    CritSecLock g(cache->Engine()->GetLock());
    return s->GetName().c_str();
}

bool SequenceRef::IsEmpty() const {
    Sequence* s = cache ? cache->GetSequence(*this) : nullptr;
    return !s || s->GetEventCount() == 0;
}

SequenceCache::~SequenceCache() {
    Clear();
}

// Ids start again from 0 afterwards, so a reference kept from before may then name a different
// sequence.
void SequenceCache::Clear() {
    for (Entry& e : entries_) {
        if (!e.sequence) continue;
        if (preload_) e.sequence->ReleaseWavefiles();
        delete e.sequence;
    }
    entries_.clear();
    list_.clear();
    untitled_ = 0;
}

Sequence* SequenceCache::GetSequence(const SequenceRef& ref) {
    // The default id -1 and ids past the end stop here; a removed sequence's slot gets through and
    // yields its null pointer.
    if (ref.id < 0 || ref.id >= int(entries_.size())) return nullptr;
    return entries_[size_t(ref.id)].sequence;
}

int SequenceCache::GetNextIndex(const SequenceRef& ref) {
    if (!GetSequence(ref)) return -1;
    return entries_[size_t(ref.id)].next;
}

int SequenceCache::IndexOf(const SequenceRef& ref) {
    int i = 0;
    for (const SequenceRef& r : list_) {
        if (r.id == ref.id && ref.id >= 0) return i;
        ++i;
    }
    return -1;
}

// The sequence must carry the index of the slot it is pushed into, so callers build it with
// entries_.size() just before. Later additions leave the returned pointer valid, since a std::list
// does not move its elements.
SequenceRef* SequenceCache::append(Sequence* s, int next) {
    entries_.push_back({s, next});
    list_.push_back({s->GetId(), this});
    return &list_.back();
}

SequenceRef* SequenceCache::AddSequence(const char* path, int next, ProgressMeter* progress) {
    if (!path) {
        char name[24]; // "Untitled" and any int
        std::snprintf(name, sizeof name, "Untitled%d", ++untitled_);
        return append(new Sequence(engine_, int(entries_.size()), name), next);
    }
    // A path already open gives back its reference, and the new next index is dropped. The match
    // is on text, so two spellings of one file count as two.
    for (SequenceRef& r : list_) {
        Sequence* s = GetSequence(r);
        if (s && s->GetPath() == path) return &r;
    }
    if (list_.size() >= PlaylistLimits::kMaxEntries) {
        show(progress, std::string(path) + ":  the play list holds " +
                           std::to_string(PlaylistLimits::kMaxEntries) + " sequences already");
        return &invalid_;
    }
    if (progress) progress->SetTitle(path);
    // the file is read before a sequence (with its player thread and timer) is made for it
    std::vector<AttributeValue> events;
    if (!Sequence::ReadFile(path, events, progress)) return &invalid_;
    auto* s = new Sequence(engine_, int(entries_.size()), nullptr);
    s->Adopt(events, path);
    s->SortEvents(); // the server is given the events in time order
    bool ok = !preload_ || s->LoadWavefiles(progress);
    if (!ok) {
        delete s;
        return &invalid_;
    }
    return append(s, next);
}

bool SequenceCache::Remove(const SequenceRef& ref) {
    Sequence* s = GetSequence(ref);
    if (!s) return false;
    for (auto it = list_.begin(); it != list_.end(); ++it)
        if (it->id == ref.id) {
            list_.erase(it);
            break;
        }
    Entry& e = entries_[size_t(ref.id)];
    if (preload_) s->ReleaseWavefiles();
    // The slot stays, holding null, so later ids still match: with ids 0 to 2 open and 1 removed,
    // the next sequence gets id 3.
    e = {nullptr, -1};
    delete s;
    return true;
}

bool SequenceCache::LoadPlaylist(const char* path, ProgressMeter* progress) {
    if (!path) return false;
    std::error_code ec;
    const fs::path list = fs::absolute(path, ec);
    if (ec) return false;
    std::string text;
    const vkplatform::CappedRead got =
        vkplatform::ReadFileCapped(list.string(), PlaylistLimits::kMaxBytes, text);
    if (got != vkplatform::CappedRead::Ok) {
        show(progress,
             vkplatform::CappedReadMessage(got, list.string(), PlaylistLimits::kMaxBytes));
        return false;
    }
    std::vector<PlaylistLine> lines;
    std::string error;
    if (!ParsePlaylistText(text, lines, error)) {
        show(progress, list.string() + ":  " + error);
        return false;
    }
    const fs::path folder = list.parent_path();
    int loaded = 0;
    for (const PlaylistLine& line : lines) {
        fs::path file(line.name);
        // Names are made absolute and normalized so that AddSequence can spot repeats: for a list
        // in /songs, ../a.seq becomes /a.seq.
        if (file.is_relative()) file = folder / file;
        SequenceRef* r = AddSequence(file.lexically_normal().c_str(), line.next, progress);
        if (r->id < 0)
            show(progress,
                 "Line " + std::to_string(line.line) + ": unable to load \"" + line.name + "\".");
        else
            ++loaded;
    }
    // Leaves one untitled sequence to work with when nothing is open; loaded does not count it, so
    // the answer is still false.
    if (list_.empty()) AddSequence(nullptr, -1, nullptr);
    return loaded > 0;
}

bool SequenceCache::SavePlaylist(const char* path) {
    if (!path || !*path) return false;
    std::error_code ec;
    const fs::path list = fs::absolute(path, ec);
    if (ec) return false;
    const fs::path folder = list.parent_path();
    std::string text;
    for (const Entry& e : entries_) {
        if (!e.sequence) continue;
        fs::path p(e.sequence->GetPath());
        if (p.empty()) continue; // an untitled sequence has no file to name
        fs::path abs = fs::absolute(p, ec).lexically_normal();
        fs::path rel = abs.lexically_relative(folder);
        // For a list in /songs, /songs/a/b.seq is written as a/b.seq, while /other/c.seq would
        // start with ".." and keeps its absolute path.
        const bool below = !rel.empty() && rel.begin()->string() != "..";
        std::string name = (below ? rel : abs).string();
        if (name.find_first_of(" \t") != std::string::npos) name = "\"" + name + "\"";
        text += name + "\n";
    }
    // The temporary file sits in the list's own folder because rename cannot cross file systems.
    // mkstemp fills in the six X characters in place, so the string must be writable.
    std::string temp = list.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // mkstemp creates the file for its owner alone; the mode is widened before the rename, so the
    // list never appears under its name with the narrow one.
    if (ok) ok = ::chmod(temp.c_str(), 0644) == 0 && ::rename(temp.c_str(), list.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

SequenceRef* SequenceCache::FirstRef() {
    return list_.empty() ? &invalid_ : &list_.front();
}

SequenceRef* SequenceCache::LastRef() {
    return list_.empty() ? &invalid_ : &list_.back();
}
