#include "QSAapp.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kLineSize = 256;

bool isBlankOrControl(char c) {
    return c == ' ' || (unsigned char)c < 0x20;
}

// Reads one line without its end into buffer; false at the end of the stream.
bool readLine(std::FILE* stream, char* buffer, int size) {
    if (size < 2 || !std::fgets(buffer, size, stream)) return false;
    size_t n = std::strlen(buffer);
    if (n && buffer[n - 1] == '\n') {
        buffer[--n] = '\0';
        if (n && buffer[n - 1] == '\r') buffer[--n] = '\0';
    }
    return true;
}

} // namespace

QSAapp::QSAapp(int listenerSlots, int sourceSlots)
    : listeners(listenerSlots), sources(sourceSlots) {}

QSAapp::~QSAapp() {
    ClearPaths();
    listeners.DeleteAll();
    sources.DeleteAll();
    walls.DeleteAll();
}

bool QSAapp::Init() {
    InitHook();
    return true;
}

int QSAapp::AddObject(tArray<QSAobj>& list, QSAobj* object, int index, const char* what) {
    if (index < 0) index = list.LeadingCount();
    object->id = index;
    std::printf("\ncreated %s %d", what, index);
    if (index < list.Count()) {
        if (QSAobj* old = list.At(index); old && old != object) {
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
        l->ParseParams(line);
        if (AddHead(l, record.id) < 0) {
            delete l;
            return -1;
        }
        return listeners.Count();
    }
    if (record.kind == kQSASource) {
        soundsrc* s = new (std::nothrow) soundsrc(record.name);
        if (!s) return -1;
        s->ParseParams(line);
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
    std::stable_sort(paths.begin(), paths.end(),
                     [](const auto& a, const auto& b) { return a->pathGain > b->pathGain; });
}

void QSAapp::UpdateLevels() {
    for (auto& p : paths) p->Levels();
}

void QSAapp::UpdateAll() {
    const int n = CountActiveSources() + CountChangedListeners();
    if (n + changeCounter == 0) return;
    UpdatePaths();
    SortPaths();
    UpdateLevels();
    changeCounter = 0;
}

int QSAapp::ReadConfig(const char* path) {
    static const char* const keywords[] = {"LISTENER", "SOUNDSRC", ""};
    return ReadScene(path, keywords);
}

bool QSAapp::CheckHeader(std::FILE* stream) {
    char line[80];
    if (!std::fgets(line, 79, stream)) return false;
    const bool ok = std::strncmp(line, "ASv1", 4) == 0;
    // the rest of an overlong first line is no object line
    while (!std::strchr(line, '\n') && std::fgets(line, sizeof line, stream)) {
    }
    return ok;
}

int QSAapp::ReadScene(const char* path, const char* const* keywords) {
    if (!path || !keywords) return -1;
    std::FILE* stream = std::fopen(path, "r");
    if (!stream) return -1;
    if (!CheckHeader(stream)) {
        std::fclose(stream);
        return -2;
    }
    int created = 0;
    char line[kLineSize];
    while (!std::feof(stream) && !std::ferror(stream)) {
        const int kind = ReadKeywordLine(keywords, stream, line, kLineSize);
        if (kind < 0) continue;
        SceneRecord record;
        record.kind = kind;
        const int fields = std::sscanf(line, "%*s %d %30s", &record.id, record.name);
        if (fields < 1) continue;
        if (fields < 2) std::snprintf(record.name, sizeof record.name, "%d", record.id);
        if (CreateObject(line, record) != 0) ++created;
    }
    std::fclose(stream);
    EndOfRead();
    return created;
}

int ReadKeywordLine(const char* const* keywords, std::FILE* stream, char* buffer, int size) {
    if (!buffer || !stream || !keywords || size < 2 || std::ferror(stream)) return -1;
    if (!readLine(stream, buffer, size)) return -1;
    if (buffer[0] == '\0' || buffer[0] == '!') return -1;
    int kind = -1;
    for (int i = 0; keywords[i] && keywords[i][0]; ++i)
        if (std::strncmp(buffer, keywords[i], 5) == 0) {
            kind = i;
            break;
        }
    if (kind < 0) return -1;
    // a backslash joins the next line at its place
    int length = int(std::strlen(buffer));
    while (length < size - 1) {
        char* slash = std::strrchr(buffer, '\\');
        if (!slash) break;
        slash[0] = ' ';
        slash[1] = '\0';
        length = int(slash - buffer) + 1;
        char next[kLineSize];
        if (!readLine(stream, next, kLineSize)) break;
        const char* p = next;
        while (*p && isBlankOrControl(*p)) ++p;
        const int room = size - 1 - length;
        const int take = std::min(room, int(std::strlen(p)));
        std::memcpy(buffer + length, p, size_t(take));
        length += take;
        buffer[length] = '\0';
    }
    return kind;
}
