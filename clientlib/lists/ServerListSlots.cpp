// The connection's list slots: each getter builds a new list from the cached list file (or, for
// system information, from live queries); each release destroys it.
#include "QsaVaneUniInternal.h"
#include "ServerListCache.h"
#include "ZSDBListPrivate.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

namespace {

// It has static storage, so it must never reach destroy(). ReleaseList relies on its ZSDB_DUMMY
// kind matching none of the cases there.
ZSDBDummyList gDummyList; // the one shared placeholder for kinds outside 0 to 7

// Opens a cache of its own on each call and appends one entry per line that the reader accepts.
// Any failure on the way just leaves the list empty, so a caller cannot tell an unreachable file
// from a file without entries.
template <class List, class Entry>
void readListFile(QsaVaneUni& link, int kind, List* list,
                  bool (*reader)(const std::string&, Entry&)) {
    ServerListCache cache;
    std::string content;
    if (!cache.CacheOpenConfig() || !cache.CacheReadListFile(link, kind, &content)) return;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        // A line of 2048 bytes or more ends the reading instead of being skipped: entries added
        // before it stay, and the lines after it are not looked at.
        if (line.size() > 2047) break;
        // A new entry per line keeps values of the previous line out of fields that the reader
        // leaves alone.
        Entry e;
        if (reader(line, e)) list->Add(e);
    }
}

// Gives null instead of throwing when memory runs out, so the getters test the pointer before they
// fill the list.
template <class List> List* newList() {
    return new (std::nothrow) List;
}

} // namespace

// Lists are destroyed only here, through their virtual destructor.
struct ZSDBListDeleter {
    static void destroy(ZSDBList* list) { delete list; }
};

namespace {
void destroy(ZSDBList* list) {
    ZSDBListDeleter::destroy(list);
}
} // namespace

// The caller gets a new list to hand back to ReleaseList, or null when it could not be allocated.
// An unknown kind gives the placeholder, not null.
ZSDBList* QsaVaneUniInternal::GetList(int kind) {
    switch (kind) {
    case ZSDB_WAV:
        return GetWAVList();
    case ZSDB_AHM:
        return GetAHMList();
    case ZSDB_CHL:
        return GetCHLList();
    case ZSDB_EQF:
        return GetEQFList();
    case ZSDB_SYS:
        return GetSYSList();
    case ZSDB_AFM:
        return GetAFMList();
    case ZSDB_EVL:
        return GetEVLList();
    case ZSDB_OKM:
        return GetOKMList();
    default:
        return &gDummyList;
    }
}

void QsaVaneUniInternal::ReleaseList(ZSDBList* list) {
    if (!list) return;
    // The caller has only a base pointer, so the list itself tells its kind. Each static_cast
    // below is valid only while WhatAmI() agrees with the interface the list derives from.
    switch (list->WhatAmI()) {
    case ZSDB_WAV:
        ReleaseWAVList(static_cast<WAVList*>(list));
        break;
    case ZSDB_AHM:
        ReleaseAHMList(static_cast<AHMList*>(list));
        break;
    case ZSDB_CHL:
        ReleaseCHLList(static_cast<CHLList*>(list));
        break;
    case ZSDB_EQF:
        ReleaseEQFList(static_cast<EQFList*>(list));
        break;
    case ZSDB_SYS:
        ReleaseSYSList(static_cast<SYSList*>(list));
        break;
    case ZSDB_AFM:
        ReleaseAFMList(static_cast<AFMList*>(list));
        break;
    case ZSDB_EVL:
        ReleaseEVLList(static_cast<EVLList*>(list));
        break;
    case ZSDB_OKM:
        ReleaseOKMList(static_cast<OKMList*>(list));
        break;
    // The shared placeholder ends here and is not deleted.
    default:
        break;
    }
}

WAVList* QsaVaneUniInternal::GetWAVList() {
    auto* l = newList<WAVListPrivate>();
    // The list is passed by its private type because the entries go in through Add() of
    // ZSDBListImpl. The reader fixes the entry type, which has to be the one this list stores.
    if (l) readListFile(*this, ZSDB_WAV, l, ReadWaveLine);
    return l;
}

AHMList* QsaVaneUniInternal::GetAHMList() {
    auto* l = newList<AHMListPrivate>();
    if (l) readListFile(*this, ZSDB_AHM, l, ReadHeadMapLine);
    return l;
}

CHLList* QsaVaneUniInternal::GetCHLList() {
    auto* l = newList<CHLListPrivate>();
    if (l) readListFile(*this, ZSDB_CHL, l, ReadChannelLine);
    return l;
}

EQFList* QsaVaneUniInternal::GetEQFList() {
    auto* l = newList<EQFListPrivate>();
    if (l) readListFile(*this, ZSDB_EQF, l, ReadEqualizerLine);
    return l;
}

namespace {
// Filter maps, event lists and model plug-ins have no line format: the file is fetched into the
// cache and not read.
template <class List> List* fetchOnly(QsaVaneUni& link, int kind) {
    // The result has no entries whether or not the fetch succeeds, since the outcome of
    // CacheResolveListFile is dropped.
    auto* l = newList<List>();
    if (!l) return nullptr;
    ServerListCache cache;
    std::string path;
    if (cache.CacheOpenConfig()) cache.CacheResolveListFile(link, kind, &path);
    return l;
}
} // namespace

AFMList* QsaVaneUniInternal::GetAFMList() {
    return fetchOnly<AFMListPrivate>(*this, ZSDB_AFM);
}
EVLList* QsaVaneUniInternal::GetEVLList() {
    return fetchOnly<EVLListPrivate>(*this, ZSDB_EVL);
}
OKMList* QsaVaneUniInternal::GetOKMList() {
    return fetchOnly<OKMListPrivate>(*this, ZSDB_OKM);
}

// Entries follow the order of the add() calls, but a field whose query fails is left out. An index
// therefore does not identify a field; its FieldName does.
SYSList* QsaVaneUniInternal::GetSYSList() {
    auto* l = newList<SYSListPrivate>();
    if (!l) return nullptr;
    // the cache goes first, as for every kind: without its configuration the list stays empty;
    // what it resolves (it records no file for this kind) does not matter
    {
        ServerListCache cache;
        if (!cache.CacheOpenConfig()) return l;
        cache.CacheResolveListFile(*this, ZSDB_SYS, nullptr);
    }
    // The type must match the member that fill sets (0 integer, 1 real, 2 text), because the
    // getters of SYSListPrivate refuse a value of another type.
    auto add = [&](const char* name, int type, const char* units, auto fill) {
        SystemInfoEntry e;
        e.fieldName = name;
        e.valueType = type;
        e.units = units;
        if (fill(e)) l->Add(e);
    };
    auto text = [&](int what, int size) {
        // Captures by value: the returned lambda runs after what and size of the outer call are
        // gone.
        return [this, what, size](SystemInfoEntry& e) {
            // One byte more than the query may fill. With size 256 the buffer has 257 bytes, and
            // the last is zeroed again after the call, so a full answer still ends.
            std::vector<char> b(size_t(size) + 1, 0);
            if (query_system(0, what, size, b.data()) <= 0) return false;
            b[size_t(size)] = 0;
            e.text = b.data();
            return true;
        };
    };
    auto real = [this](int what) {
        return [this, what](SystemInfoEntry& e) {
            float v = 0;
            // Only the return value decides on failure; a reading of 0 in v is still listed.
            if (query_system(0, what, 1, &v) <= 0) return false;
            e.real = v;
            return true;
        };
    };
    auto integer = [this](int what) {
        return [this, what](SystemInfoEntry& e) {
            int v = 0;
            if (query_system(0, what, 1, &v) <= 0) return false;
            e.integer = v;
            return true;
        };
    };
    add("Velkor3D System Name", 2, "", text(5, 256));
    add("Velkor3D Engine Version", 1, "ver", real(1));
    add("Processor Cores", 0, "cores", integer(2));
    add("Processor Threads", 0, "threads", integer(3));
    add("Processor Consumption", 1, "% Percent Usage", real(4));
    // The number arrives as two 32-bit words, low word first, and is listed as text because the
    // entry's integer has only 32 bits. Words 705032704 and 1 give 1 * 4294967296 + 705032704, so
    // the text is "5000000000".
    add("Physical Memory Available", 2, "bytes", [this](SystemInfoEntry& e) {
        int32_t words[2] = {0, 0};
        if (query_system(0, 6, 2, words) <= 0) return false;
        int64_t v;
        std::memcpy(&v, words, 8);
        char b[32];
        std::snprintf(b, sizeof b, "%" PRId64, v);
        e.text = b;
        return true;
    });
    add("SampleRate", 1, "Hz", real(0));
    add("Wave Mode", 2, "", [this](SystemInfoEntry& e) {
        char b[247] = {};
        // Here the positive return value is itself the mode number, and the buffer receives its
        // text. A return of 2 with the text "abc" is listed as "2 - abc".
        int mode = query_system(0, 7, 246, b);
        if (mode <= 0) return false;
        b[246] = 0;
        // Room for the longest case: 10 digits, 3 separator characters, 246 characters of text and
        // the terminator make 260.
        char t[300];
        std::snprintf(t, sizeof t, "%d - %s", mode, b);
        e.text = t;
        return true;
    });
    add("Audio Interface", 2, "", text(8, 256));
    return l;
}

// Deletes without looking at the kind. Null does nothing, but a list may be released only once.
void QsaVaneUniInternal::ReleaseWAVList(WAVList* list) {
    destroy(list);
}
void QsaVaneUniInternal::ReleaseAHMList(AHMList* list) {
    destroy(list);
}
void QsaVaneUniInternal::ReleaseCHLList(CHLList* list) {
    destroy(list);
}
void QsaVaneUniInternal::ReleaseEQFList(EQFList* list) {
    destroy(list);
}
void QsaVaneUniInternal::ReleaseSYSList(SYSList* list) {
    destroy(list);
}
void QsaVaneUniInternal::ReleaseAFMList(AFMList* list) {
    destroy(list);
}
void QsaVaneUniInternal::ReleaseEVLList(EVLList* list) {
    destroy(list);
}
void QsaVaneUniInternal::ReleaseOKMList(OKMList* list) {
    destroy(list);
}
