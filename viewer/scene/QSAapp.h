// The acoustic scene: listeners, sources and walls in three slot lists, one path between every
// source and every listener, and the reader of "ASv1" scene files.
#pragma once

#include "LineReader.h"
#include "QSAobj.h"
#include "tArray.h"
#include "vanepath.h"

#include <cstdio>
#include <memory>
#include <vector>

struct SceneRecord {
    int kind = -1;
    int id = 0;
    char name[32] = {};
};

class QSAapp {
public:
    // The bytes read from one scene file; the rest of a longer file is not read.
    static constexpr long kMaxSceneBytes = 1L << 20;
    // What CreateObject gives for a line it refuses (the line makes nothing and is reported).
    static constexpr int kRefusedNumber = -3; // a number that is not finite or out of range
    static constexpr int kRefusedCount = -4;  // the scene would grow past its bounds

    QSAapp(int listenerSlots, int sourceSlots);
    virtual ~QSAapp();
    QSAapp(const QSAapp&) = delete;
    QSAapp& operator=(const QSAapp&) = delete;

    // Adds the object at a slot (negative: after the leading filled slots); the index, or -1.
    // An object already at that slot is deleted with its paths.
    virtual int AddHead(listener* head, int index);
    virtual int AddSource(soundsrc* source, int index);
    virtual int AddWall(barrier* wall, int index);
    // Reads an "ASv1" file: the objects created, -1 when it does not open, -2 for a bad header.
    virtual int ReadConfig(const char* path);
    virtual bool Init();
    // Makes the object of a scene line; the slot count after adding, 0 for an unknown kind,
    // -1 when no memory can be had, kRefusedNumber for a bad number.
    virtual int CreateObject(const char* line, const SceneRecord& record);
    virtual void EndOfRead() {}
    virtual void InitHook() {}
    virtual int CountActiveSources();
    virtual void UpdatePaths();

    int CountChangedListeners();
    // Paths, their order and levels, whenever an object is marked or the counter is set.
    void UpdateAll();
    void SortPaths();
    void UpdateLevels();
    void ClearPaths();
    void AddPath(soundsrc* source, listener* head);
    // Deletes every path that runs from or to the object.
    void RemovePathsOf(const QSAobj* object);

    // The keywords of a scene file, in the order of their kinds.
    static const char* const kKeywords[];

    int ReadScene(const char* path, const char* const* keywords);
    // The same on an open stream; name stands for it in messages.
    int ReadScene(std::FILE* stream, const char* name, const char* const* keywords);
    // True when the first line begins with "ASv1"; the rest of that line is read and dropped.
    static bool CheckHeader(LineReader& reader);
    static bool CheckHeader(std::FILE* stream);

    listener* Head(int i) const { return static_cast<listener*>(listeners.Get(i)); }
    soundsrc* Source(int i) const { return static_cast<soundsrc*>(sources.Get(i)); }
    barrier* Wall(int i) const { return static_cast<barrier*>(walls.Get(i)); }

    int changeCounter = 0;
    tArray<QSAobj> listeners;
    tArray<QSAobj> sources;
    tArray<QSAobj> walls;
    std::vector<std::unique_ptr<vanepath>> paths; // newest first

private:
    int AddObject(tArray<QSAobj>& list, QSAobj* object, int index, const char* what);
};

// Reads one line into buffer (size bytes); the index of its keyword (first five characters,
// list ending with an empty entry) with continuation lines joined, or -1. firstLine, when
// given, is the number of the line it began on.
int ReadKeywordLine(const char* const* keywords, LineReader& reader, char* buffer, int size,
                    int* firstLine = nullptr);
// The id and name after the keyword word ("%*s %d %30s"): the fields read (0 to 2), or
// kBadNumber for an id outside the int range.
int ScanSceneRecord(const char* line, SceneRecord& record);
