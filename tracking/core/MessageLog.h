// The tracking server's in-memory log of time-stamped, levelled messages, bounded to 4095
// entries. Every operation holds the log's lock; texts leave the log only as copies.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class MessageLog {
public:
    struct Entry {
        int64_t time = 0; // seconds since 1970
        int level = 0;
        std::string text;
    };
    static constexpr size_t kTrimAt = 4096;
    static constexpr size_t kKeep = 2048;
    static constexpr size_t kFormatSize = 4096;

    MessageLog() = default;
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    bool Add(int level, const char* text);
    bool Format(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool AddEntry(const Entry& entry);
    int Count() const;
    // Copies of the entry (the empty entry when index is out of range, or the log is empty).
    Entry At(unsigned index) const;
    Entry Last() const;
    std::string LastText() const;
    // False when index is not below the count; the text is copied terminated within len.
    bool GetEntry(unsigned index, int64_t* time, int* level, char* text, int len) const;
    bool Clear();
    bool RemoveLast();

    // Copies at most len - 1 characters of src and terminates them (nothing when len < 1).
    static void CopyText(char* dst, int len, const char* src);

private:
    void append(Entry entry);

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};
