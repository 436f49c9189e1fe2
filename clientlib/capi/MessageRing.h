// A text log kept in a fixed ring of bytes. Messages follow one another, each ended by a
// terminator 0 and a separator 4; old messages are overwritten when the ring wraps. Not locked:
// the owner serialises access (the texts handed out live in one scratch buffer).
#pragma once

#include "QsaVaneTypes.h"

#include <memory>

class VKCLIENT_API MessageRing {
public:
    static constexpr int kDefaultCapacity = 32768;
    static constexpr char kTerminator = 0;
    static constexpr char kSeparator = 4;

    // 0: no storage, every operation is inert; 1 or below: the default capacity.
    explicit MessageRing(int capacity);
    ~MessageRing();
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // Appends a message (null: an empty one); the new message count, 0 without storage.
    int Add(const char* text);
    // Continues the newest message; the message count, 0 without storage.
    int AppendToLast(const char* text);
    // which < 0: every message held, formatted; which >= 0: message number `which` counted from
    // the first ever added (the oldest held when it was overwritten). Null when there is none.
    const char* Get(int which);
    // The n newest messages, formatted ("text\r\n" ... "text\r"); null for n <= 0.
    const char* GetRecent(int n);

    int Count() const { return count_; }
    int Lost() const { return lost_; }
    int Size() const { return size_; }
    bool HasStorage() const { return size_ > 0; }
    // The ring's bytes, for inspection.
    const char* Bytes() const { return text_.get(); }
    int WritePosition() const { return write_; }

private:
    int wrap(int pos) const { return pos >= size_ ? pos - size_ : pos; }
    int back(int pos) const { return pos == 0 ? size_ - 1 : pos - 1; }
    // Writes the text from `pos` followed by terminator and separator; sets write_.
    void put(int pos, const char* text);
    // First byte of the n-th newest message, or of the oldest held when fewer are held.
    int startOfNewest(int n);
    const char* format(int start);

    int lost_ = 0;
    int count_ = 0;
    int size_ = 0;
    std::unique_ptr<char[]> text_;
    std::unique_ptr<char[]> out_;
    int write_ = 0;
};
