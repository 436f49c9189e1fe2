/*
 * Builds an acoustic scene from text and keeps the sound paths between its sources and listeners
 * current. ReadScene checks the header, then takes each line through ReadKeywordLine,
 * ScanSceneRecord and CreateObject, which parses the parameters and hands the object to AddHead or
 * AddSource. Those store it in a slot list and add paths to the objects on the other side. Paths
 * only point at the objects, so they have to go before the objects do. UpdateAll refreshes, sorts
 * and levels the paths when something is marked as changed.
 */
#include "QSAapp.h"

#include "SceneParams.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace {

constexpr int kLineSize = 256;

bool isBlankOrControl(char c) {
    return c == ' ' || (unsigned char)c < 0x20;
}

bool isSpace(char c) {
    return std::isspace((unsigned char)c) != 0;
}

// The report of a line CreateObject refused.
struct Refusal {
    int code;
    const char* text;
};
constexpr Refusal kRefusals[] = {
    {QSAapp::kRefusedNumber, "a number is not finite or out of range"},
    {QSAapp::kRefusedCount, "the scene would pass its bounds"},
};

const char* refusalText(int code) {
    for (const Refusal& r : kRefusals)
        if (r.code == code) return r.text;
    return nullptr;
}

} // namespace

QSAapp::QSAapp(int listenerSlots, int sourceSlots)
    : listeners(listenerSlots), sources(sourceSlots) {}

QSAapp::~QSAapp() {
    // Paths point at listeners and sources, so they are dropped first. tArray frees only its slot
    // block, which is why the objects are deleted explicitly.
    ClearPaths();
    listeners.DeleteAll();
    sources.DeleteAll();
    walls.DeleteAll();
}

bool QSAapp::Init() {
    InitHook();
    return true;
}

// Replaces the object in an existing slot, or appends when the index lies past the end. The id
// keeps the requested index while the return value is the real position: id 3 on an empty list
// gives position 0. On -1 the object still belongs to the caller.
int QSAapp::AddObject(tArray<QSAobj>& list, QSAobj* object, int index, const char* what) {
    if (index < 0) index = list.LeadingCount();
    object->id = index;
    std::printf("\ncreated %s %d", what, index);
    if (index < list.Count()) {
        if (QSAobj* old = list.At(index); old && old != object) {
            // The old object's paths hold its address, so they have to be erased before it is
            // deleted.
            RemovePathsOf(old);
            delete old;
        }
        list.At(index) = object;
        return index;
    }
    const int n = list.Append(object);
    if (n == 0) return -1;
    return n - 1;
}

int QSAapp::AddHead(listener* head, int index) {
    if (!head) return -1;
    const int at = AddObject(listeners, head, index, "head");
    if (at < 0) return -1;
    for (int i = 0; i < sources.Count(); ++i)
        if (soundsrc* s = Source(i)) AddPath(s, head);
    return at;
}

int QSAapp::AddSource(soundsrc* source, int index) {
    if (!source) return -1;
    const int at = AddObject(sources, source, index, "source");
    if (at < 0) return -1;
    for (int i = 0; i < listeners.Count(); ++i)
        if (listener* l = Head(i)) AddPath(source, l);
    return at;
}

int QSAapp::AddWall(barrier* wall, int index) {
    if (!wall) return -1;
    return AddObject(walls, wall, index, "wall");
}

void QSAapp::AddPath(soundsrc* source, listener* head) {
    if (!source || !head) return;
    vanepath* p = new (std::nothrow) vanepath(source, head);
    if (!p) return;
    paths.insert(paths.begin(), std::unique_ptr<vanepath>(p));
}

void QSAapp::RemovePathsOf(const QSAobj* object) {
    std::erase_if(paths, [object](const std::unique_ptr<vanepath>& p) {
        return static_cast<const QSAobj*>(p->source) == object ||
               static_cast<const QSAobj*>(p->head) == object;
    });
}

void QSAapp::ClearPaths() {
    paths.clear();
}

int QSAapp::CreateObject(const char* line, const SceneRecord& record) {
    if (record.kind == kQSAListener) {
        listener* l = new (std::nothrow) listener(record.name);
        if (!l) return -1;
        // Parsing comes before adding, so a refused line neither replaces the object in its slot
        // nor creates paths.
        if (l->ParseParams(line) < 0) {
            delete l;
            return kRefusedNumber;
        }
        if (AddHead(l, record.id) < 0) {
            delete l;
            return -1;
        }
        return listeners.Count();
    }
    if (record.kind == kQSASource) {
        soundsrc* s = new (std::nothrow) soundsrc(record.name);
        if (!s) return -1;
        if (s->ParseParams(line) < 0) {
            delete s;
            return kRefusedNumber;
        }
        if (AddSource(s, record.id) < 0) {
            delete s;
            return -1;
        }
        return sources.Count();
    }
    return 0;
}

int QSAapp::CountActiveSources() {
    int n = 0;
    for (int i = 0; i < sources.Count(); ++i)
        if (QSAobj* s = sources.Get(i); s && s->changeMark != 0) ++n;
    // A marked source weighs 16, a marked listener 1. New objects start with changeMark -1, so
    // they count as marked.
    changeCounter += 16 * n;
    return n;
}

int QSAapp::CountChangedListeners() {
    int n = 0;
    for (int i = 0; i < listeners.Count(); ++i)
        if (QSAobj* l = listeners.Get(i); l && l->changeMark != 0) ++n;
    changeCounter += n;
    return n;
}

void QSAapp::UpdatePaths() {
    for (auto& p : paths) p->Update();
}

void QSAapp::SortPaths() {
    // Highest pathGain first; the stable sort keeps the previous order among equal gains.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const auto& a, const auto& b) { return a->pathGain > b->pathGain; });
}

void QSAapp::UpdateLevels() {
    for (auto& p : paths) p->Levels();
}

void QSAapp::UpdateAll() {
    const int n = CountActiveSources() + CountChangedListeners();
    // The counting calls also add to changeCounter: two marked sources and one marked listener
    // give n = 3 and raise the counter by 33. A counter set from outside forces an update even
    // with nothing marked.
    if (n + changeCounter == 0) return;
    UpdatePaths();
    SortPaths();
    UpdateLevels();
    changeCounter = 0;
}

const char* const QSAapp::kKeywords[] = {"LISTENER", "SOUNDSRC", ""};

int QSAapp::ReadConfig(const char* path) {
    return ReadScene(path, kKeywords);
}

bool QSAapp::CheckHeader(LineReader& reader) {
    char line[80];
    if (!reader.Read(line, 79)) return false;
    // Only the first four characters are compared, so "ASv1.0" passes and "asv1" does not.
    const bool ok = std::strncmp(line, "ASv1", 4) == 0;
    // the rest of an overlong first line is no object line
    char rest[kLineSize];
    while (reader.LineOpen() && reader.Read(rest, sizeof rest)) {
    }
    return ok;
}

bool QSAapp::CheckHeader(std::FILE* stream) {
    LineReader reader(stream, kMaxSceneBytes);
    return CheckHeader(reader);
}

int QSAapp::ReadScene(const char* path, const char* const* keywords) {
    if (!path || !keywords) return -1;
    std::FILE* stream = std::fopen(path, "r");
    if (!stream) return -1;
    const int n = ReadScene(stream, path, keywords);
    std::fclose(stream);
    return n;
}

int QSAapp::ReadScene(std::FILE* stream, const char* path, const char* const* keywords) {
    if (!stream || !keywords) return -1;
    if (!path) path = "scene";
    LineReader reader(stream, kMaxSceneBytes);
    if (!CheckHeader(reader)) return -2;
    int created = 0;
    char line[kLineSize];
    while (!reader.Done()) {
        int at = 0;
        const int kind = ReadKeywordLine(keywords, reader, line, kLineSize, &at);
        if (kind < 0) continue;
        SceneRecord record;
        record.kind = kind;
        const int fields = ScanSceneRecord(line, record);
        // kBadNumber is -1, so it is tested before fields < 1; otherwise an id out of range would
        // be skipped without a message, as a line with no id is.
        const int r = fields == kBadNumber ? kRefusedNumber
                      : fields < 1         ? 0
                                           : CreateObject(line, record);
        if (const char* why = refusalText(r))
            std::printf("\n%s, line %d: %s; the line is skipped.", path, at, why);
        else if (r != 0)
            ++created;
    }
    if (reader.OverBudget())
        std::printf("\n%s: longer than %ld bytes; the rest is not read.", path, kMaxSceneBytes);
    EndOfRead();
    return created;
}

int ScanSceneRecord(const char* line, SceneRecord& record) {
    const char* p = line;
    while (*p && isSpace(*p)) ++p;
    if (!*p) return 0;
    while (*p && !isSpace(*p)) ++p; // the keyword word
    const char* end = nullptr;
    if (!ReadInt(p, record.id, end)) return kBadNumber;
    if (end == p) return 0;
    p = end;
    while (*p && isSpace(*p)) ++p;
    int n = 0;
    // Stops at 30 characters, leaving room for the terminator in the 32-byte name. The next word
    // is taken whatever it is: "SOUNDSRC 0 LOC=(1,2)" names the source "LOC=(1,2)", and the
    // parameter is still read from the line.
    while (n < 30 && p[n] && !isSpace(p[n])) {
        record.name[n] = p[n];
        ++n;
    }
    record.name[n] = '\0';
    if (n == 0) {
        std::snprintf(record.name, sizeof record.name, "%d", record.id);
        return 1;
    }
    return 2;
}

int ReadKeywordLine(const char* const* keywords, LineReader& reader, char* buffer, int size,
                    int* firstLine) {
    if (!buffer || !keywords || size < 2) return -1;
    if (!reader.Read(buffer, size)) return -1;
    if (firstLine) *firstLine = reader.Line();
    if (buffer[0] == '\0' || buffer[0] == '!') return -1;
    int kind = -1;
    // Five characters decide, case-sensitively: "LISTE 0" is a listener, "SOUNX" matches nothing.
    for (int i = 0; keywords[i] && keywords[i][0]; ++i)
        if (std::strncmp(buffer, keywords[i], 5) == 0) {
            kind = i;
            break;
        }
    if (kind < 0) return -1;
    // a backslash joins the next line at its place
    int length = int(std::strlen(buffer));
    while (length < size - 1) {
        // The last backslash is cut out with everything behind it, and a blank takes its place:
        // "LOC=(7\8,9)" followed by ",4,5)" becomes "LOC=(7 ,4,5)". The loop then looks again,
        // since the joined text may hold another backslash.
        char* slash = std::strrchr(buffer, '\\');
        if (!slash) break;
        slash[0] = ' ';
        slash[1] = '\0';
        length = int(slash - buffer) + 1;
        char next[kLineSize];
        if (!reader.Read(next, kLineSize)) break;
        const char* p = next;
        while (*p && isBlankOrControl(*p)) ++p;
        // Text beyond the buffer is dropped; a full buffer makes length size - 1, which ends the
        // loop.
        const int room = size - 1 - length;
        const int take = std::min(room, int(std::strlen(p)));
        std::memcpy(buffer + length, p, size_t(take));
        length += take;
        buffer[length] = '\0';
    }
    return kind;
}
