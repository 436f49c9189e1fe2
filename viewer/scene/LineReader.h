// Text lines from a stream with a budget of bytes: every byte is counted as it arrives, and
// once the budget is spent the reader reads nothing more.
#pragma once

#include <cstdio>

class LineReader {
public:
    LineReader(std::FILE* stream, long maxBytes) : stream_(stream), maxBytes_(maxBytes) {}

    // One line of at most size - 1 characters without its end ("\n" or "\r\n"); a longer line
    // goes on as the next one. False at the end of the stream, on an error and past the budget
    // (a line cut by the budget is dropped).
    bool Read(char* buffer, int size);

    // The line on which the last piece read began, counted from 1.
    int Line() const { return line_; }
    // The last piece read did not reach its line's end.
    bool LineOpen() const { return lineOpen_; }
    long Bytes() const { return bytes_; }
    bool OverBudget() const { return overBudget_; }
    // Nothing more to read: the end, an error or the budget.
    bool Done() const { return done_; }

private:
    std::FILE* stream_;
    long maxBytes_;
    long bytes_ = 0;
    int line_ = 0;
    bool lineOpen_ = false; // the last piece did not end its line
    bool overBudget_ = false;
    bool done_ = false;
};
