/*
 * Cuts a stdio stream into pieces that fit the caller's buffer, carrying line number and byte
 * count between calls.
 */
#include "LineReader.h"

bool LineReader::Read(char* buffer, int size) {
    if (done_ || !stream_ || !buffer || size < 2) return false;
    // The rest of a long line keeps the number of its start.
    if (!lineOpen_) ++line_;
    int n = 0;
    bool ended = false;
    while (n < size - 1) {
        const int c = std::getc(stream_);
        if (c == EOF) {
            done_ = true;
            break;
        }
        if (++bytes_ > maxBytes_) {
            overBudget_ = done_ = true;
            buffer[0] = '\0';
            return false;
        }
        if (c == '\n') {
            ended = true;
            break;
        }
        buffer[n++] = char(c);
    }
    lineOpen_ = !ended;
    if (ended && n && buffer[n - 1] == '\r') --n;
    buffer[n] = '\0';
    return n > 0 || ended;
}
