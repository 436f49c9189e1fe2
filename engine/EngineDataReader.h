// Reads an engine data file: the signature line, then the attribute lines one by one, with
// caps on the bytes of a line and of the whole file checked as they arrive.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

class AttributeValue;
class ProgressMeter;

class EngineDataReader {
public:
    static constexpr size_t kMaxLineBytes = 64 * 1024;
    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

    // What is done with each attribute record read: `at` is the "path: Line n: " prefix of its
    // messages, `line` the text it came from. False ends the read with false.
    using Apply = std::function<bool(const AttributeValue& record, const std::string& at,
                                     const std::string& line)>;

    // where: the file's name in messages; sink: where they go (may be null).
    EngineDataReader(std::string where, ProgressMeter* sink);

    // False after a wrong signature, a line that does not parse, a cap passed, a stop asked
    // for by the sink or a refusal of `apply`; each with its message.
    bool Read(std::istream& in, const Apply& apply);

private:
    // One line without its end; false at the end of the input or past a cap.
    bool nextLine(std::istream& in, std::string& line);
    void message(const std::string& text) const;
    void overflow(const char* what);

    std::string where_;
    ProgressMeter* sink_;
    size_t bytes_ = 0;
    std::string overflow_; // the message of a cap passed
};
