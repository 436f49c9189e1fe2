/*
 * Stores messages back to back in a circular byte buffer and finds them again by walking backwards
 * over the separators. Writing goes through put, which leaves write_ one past the newest
 * separator; the readers rely on that to start their walk. Results are assembled in out_, so each
 * returned text lasts until the next read.
 */
#include "MessageRing.h"

#include <new>

MessageRing::MessageRing(int capacity) {
    if (capacity == 0) return;
    const int size = capacity <= 1 ? kDefaultCapacity : capacity;
    text_.reset(new (std::nothrow) char[size_t(size)]());
    out_.reset(new (std::nothrow) char[size_t(size)]());
    if (!text_ || !out_) {
        text_.reset();
        out_.reset();
        return;
    }
    size_ = size;
    // A separator ahead of the first message gives the backward walk something to stop at.
    text_[0] = kSeparator;
    write_ = wrap(1);
}

MessageRing::~MessageRing() = default;

void MessageRing::put(int pos, const char* text) {
    if (text) {
        for (const char* c = text; *c; ++c) {
            pos = wrap(pos);
            text_[pos++] = *c;
        }
    }
    pos = wrap(pos);
    text_[pos++] = kTerminator;
    pos = wrap(pos);
    text_[pos++] = kSeparator;
    write_ = wrap(pos);
}

int MessageRing::Add(const char* text) {
    if (!size_) return 0;
    put(write_, text);
    return ++count_;
}

int MessageRing::AppendToLast(const char* text) {
    if (!size_) return 0;
    // With nothing written yet there is no terminator to step back over, so the text becomes the
    // first message.
    if (count_ == 0) return Add(text);
    // Over the newest message's terminator and separator, which may lie at the ring's end.
    put(back(back(write_)), text);
    return count_;
}

// A message starts just after the separator that precedes it. After Add("ab") the bytes are 4 a b
// 0 4 and write_ is 5; the walk goes from 4 down to 1, sees the separator at 0 and returns 1.
int MessageRing::startOfNewest(int n) {
    int found = 0;
    int start = write_;
    int pos = back(write_); // the newest separator
    for (int step = 0; step < size_ - 1 && found < n; ++step) {
        const int before = back(pos);
        if (text_[before] == kSeparator) {
            ++found;
            start = pos;
        }
        pos = before;
    }
    if (found < n) lost_ = count_ - found;
    return start;
}

const char* MessageRing::format(int start) {
    int n = 0;
    for (int pos = start; pos != write_ && n < size_ - 1; pos = wrap(pos + 1)) {
        const char c = text_[pos];
        out_[n++] = c == kTerminator ? '\r' : c == kSeparator ? '\n' : c;
    }
    if (n > 0 && out_[n - 1] == '\n') --n;
    out_[n] = 0;
    return out_.get();
}

const char* MessageRing::GetRecent(int n) {
    if (!size_ || n <= 0) return nullptr;
    return format(startOfNewest(n));
}

const char* MessageRing::Get(int which) {
    if (!size_) return nullptr;
    if (which < 0) return format(startOfNewest(count_));
    if (which >= count_) return nullptr;
    // Turns an absolute number into a distance from the newest: with count_ 5, which 3 asks for
    // the 2 newest and so starts at the fourth message.
    int pos = startOfNewest(count_ - which);
    int n = 0;
    while (text_[pos] != kTerminator && n < size_ - 1) {
        out_[n++] = text_[pos];
        pos = wrap(pos + 1);
    }
    out_[n] = 0;
    return out_.get();
}
