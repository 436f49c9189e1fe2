// Every sequence the sequencer has open, each with a stable id, and the play list: the order in
// which they are offered and played. Reads and writes ".spl" play lists.
#pragma once

#include <list>
#include <string>
#include <vector>

class ML2Seq;
class ProgressMeter;
class Sequence;
class SequenceCache;

struct SequenceRef {
    int id = -1;
    SequenceCache* cache = nullptr;
    bool operator==(const SequenceRef& o) const { return id == o.id; }
    const char* GetPath() const;
    const char* GetName() const;
    bool IsEmpty() const;
};

class SequenceCache {
public:
    explicit SequenceCache(ML2Seq* engine) : engine_(engine) {}
    virtual ~SequenceCache();
    SequenceCache(const SequenceCache&) = delete;
    SequenceCache& operator=(const SequenceCache&) = delete;

    virtual void Clear();
    virtual Sequence* GetSequence(const SequenceRef& ref);
    virtual int GetNextIndex(const SequenceRef& ref);
    virtual int IndexOf(const SequenceRef& ref);
    // Never null: failures give the invalid reference.
    virtual SequenceRef* AddSequence(const char* path, int next, ProgressMeter* progress);
    virtual bool Remove(const SequenceRef& ref);
    virtual const std::list<SequenceRef>& GetList() { return list_; }
    // Lines name sequence files: absolute, or relative to the list's folder, each with an
    // optional next index. One message per line that does not load; false when none loaded.
    virtual bool LoadPlaylist(const char* path, ProgressMeter* progress);
    // Paths relative to the list's folder where they lie below it; written whole, then renamed
    // over the list, so a failure leaves the old list and answers false.
    virtual bool SavePlaylist(const char* path);
    virtual SequenceRef* FirstRef();
    virtual SequenceRef* LastRef();
    virtual bool GetPreload() { return preload_; }
    virtual void SetPreload(bool on) { preload_ = on; }
    virtual int Count() { return int(list_.size()); }

    SequenceRef* Invalid() { return &invalid_; }
    ML2Seq* Engine() { return engine_; }

private:
    struct Entry {
        Sequence* sequence;
        int next;
    };
    SequenceRef* append(Sequence* s, int next);

    SequenceRef invalid_;
    std::vector<Entry> entries_;
    std::list<SequenceRef> list_;
    ML2Seq* engine_;
    int untitled_ = 0;
    bool preload_ = true;
};
