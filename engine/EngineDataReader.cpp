/*
 * Reads attribute records from a stream and hands each one to a callback. Read checks the
 * signature line, then loops over nextLine, parses each line into one reused record and passes on
 * those that name an attribute. nextLine returns false both at the end of the input and past a
 * cap, and overflow_ tells Read which it was. bytes_ and overflow_ are not reset, so one object
 * serves one read.
 */
#include "EngineDataReader.h"

#include "AttributeValue.h"
#include "ProgressMeter.h"

#include <istream>

EngineDataReader::EngineDataReader(std::string where, ProgressMeter* sink)
    : where_(std::move(where)), sink_(sink) {}

void EngineDataReader::message(const std::string& text) const {
    if (sink_) sink_->ShowMessage(text.c_str());
}

void EngineDataReader::overflow(const char* what) {
    const size_t cap = std::string(what) == "bytes" ? kMaxFileBytes : kMaxLineBytes;
    overflow_ = where_ + ":  more than " + std::to_string(cap) + " " + what + ".";
}

bool EngineDataReader::nextLine(std::istream& in, std::string& line) {
    line.clear();
    // white space, empty lines included, is skipped before each line
    std::streambuf* buf = in.rdbuf();
    // An int, so that a byte of 0xFF is not taken for the end of the input.
    int c;
    while ((c = buf->sbumpc()) != std::char_traits<char>::eof()) {
        if (++bytes_ > kMaxFileBytes) return overflow("bytes"), false;
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') break;
    }
    if (c == std::char_traits<char>::eof()) return false;
    for (; c != std::char_traits<char>::eof() && c != '\n'; c = buf->sbumpc()) {
        if (line.size() >= kMaxLineBytes) return overflow("bytes in one line"), false;
        line.push_back(char(c));
        // The first byte is counted here as well as above and the newline in neither loop, so
        // "ab\n" adds 3.
        if (++bytes_ > kMaxFileBytes) return overflow("bytes"), false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool EngineDataReader::Read(std::istream& in, const Apply& apply) {
    std::string line;
    if (!in.rdbuf()) return false;
    nextLine(in, line);
    if (!overflow_.empty() || line.size() < 4 || line.compare(0, 4, "MLDA") != 0) {
        message(where_ + ":  bad file signature (" + line.substr(0, 4) + ")");
        return false;
    }
    AttributeValue record(-1, -1);
    // Numbering starts at 0 on the line after the signature, and blank lines do not count.
    for (int number = 0; nextLine(in, line); ++number) {
        const std::string at = where_ + ": Line " + std::to_string(number) + ": ";
        if (sink_ && sink_->StopRequested()) {
            message(at + "stopped.");
            return false;
        }
        // Cleared for each line, since the record still holds the id of the line before.
        record.attribute = -1;
        if (!record.Parse(line.c_str(), sink_)) {
            message(at + "Parse error: \"" + line + "\".");
            return false;
        }
        if (record.attribute == -1) continue; // a comment or an unmapped legacy id
        if (!apply(record, at, line)) return false;
    }
    if (!overflow_.empty()) {
        message(overflow_);
        return false;
    }
    return true;
}
