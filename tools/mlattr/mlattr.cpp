// mlattr: looks attributes up by id or name, and reads and writes attribute text lines.
#include "AttributeDictionary.h"
#include "AttributeValue.h"
#include "MessageMeter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Indexed by a row's valueType; the upper bound 7 in TypeName must move with the length of this
// table.
const char* const kTypeNames[] = {"none",  "text", "vector",  "pose",
                                  "float", "int",  "control", "array"};
// Slot 0 is only a filler so that the class numbers 1 to 6 index directly; ClassName answers "?"
// for 0.
const char* const kClassNames[] = {"", "engine", "listener", "source", "wall", "path", "invalid"};

const char* TypeName(int type) {
    return type >= 0 && type <= 7 ? kTypeNames[type] : "?";
}
const char* ClassName(int c) {
    return c >= 1 && c <= 6 ? kClassNames[c] : "?";
}

void PrintRow(const AttributeRow* row) {
    std::printf("%d\t%s\t%s\t%s\n", row->id, row->name, TypeName(row->valueType),
                ClassName(row->objectClass));
}

int Usage() {
    std::fprintf(stderr,
                 "usage: mlattr lookup ID|NAME...     the dictionary row of each\n"
                 "       mlattr list                  every row\n"
                 "       mlattr parse [LINE...]       read lines (or standard input), write "
                 "them back\n"
                 "       mlattr write ID|NAME OBJECT TIME [VALUE...]   one text line\n"
                 "       mlattr status CODE           the engine's text for a status\n");
    return 2;
}

// Prints one row per argument, found or not, so output lines match arguments in order. A row with
// id -1 is the answer for an unknown one and turns the exit code to 1 without ending the loop.
int Lookup(int argc, char** argv) {
    if (argc < 1) return Usage();
    int rc = 0;
    for (int i = 0; i < argc; ++i) {
        const AttributeRow* row = LookupAttribute(AttributeIdFromName(argv[i]));
        PrintRow(row);
        if (row->id == -1) rc = 1;
    }
    return rc;
}

int List() {
    // Tries the ids 128 to 767; numbers without a row come back with id -1 and are passed over.
    for (int id = 128; id < 6 * 128; ++id) {
        const AttributeRow* row = LookupAttribute(id);
        if (row->id != -1) PrintRow(row);
    }
    return 0;
}

// Parses one line and writes it back; comments and blank lines give nothing.
bool Echo(const std::string& line, int number, MessageMeter& meter) {
    // The attribute starts at -1; if it is still -1 after a good parse, the line held nothing to
    // write.
    AttributeValue value(-1, -1);
    if (!value.Parse(line.c_str(), &meter)) {
        std::fprintf(stderr, "Line %d: Parse error: \"%s\".\n", number, line.c_str());
        return false;
    }
    if (value.attribute != -1) value.Write(std::cout);
    return true;
}

constexpr size_t kMaxLineBytes = 64 * 1024;

// One line of at most kMaxLineBytes; the rest of a longer one is skipped, not kept. False at
// the end of the input.
bool ReadLine(std::istream& in, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    // Reading from the buffer directly leaves the stream's own state flags alone, so the return
    // value is the caller's only sign of the end.
    std::streambuf* buf = in.rdbuf();
    int c = buf->sbumpc();
    // Only an end met before the first character counts as the end: an empty line gives true with
    // an empty string, and a last line without a newline is still delivered.
    if (c == std::char_traits<char>::eof()) return false;
    for (; c != std::char_traits<char>::eof() && c != '\n'; c = buf->sbumpc()) {
        // Bytes past the limit are still consumed, so the next call starts on the next line and
        // not in the middle of this one.
        if (line.size() < kMaxLineBytes)
            line.push_back(char(c));
        else
            tooLong = true;
    }
    return true;
}

int Parse(int argc, char** argv) {
    MessageMeter meter(stderr);
    bool ok = true;
    if (argc > 0) {
        // Echo stands before "&& ok" so that later lines are still handled after one has failed.
        // Line numbers start at 0 here and for standard input.
        for (int i = 0; i < argc; ++i) ok = Echo(argv[i], i, meter) && ok;
    } else {
        std::string line;
        bool tooLong = false;
        for (int n = 0; ReadLine(std::cin, line, tooLong); ++n) {
            if (tooLong) {
                std::fprintf(stderr, "Line %d: longer than %zu bytes.\n", n, kMaxLineBytes);
                ok = false;
                continue;
            }
            ok = Echo(line, n, meter) && ok;
        }
    }
    std::cout.flush();
    return ok ? 0 : 1;
}

int Write(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string line;
    for (int i = 0; i < argc; ++i) {
        // Rebuilds a text line from the arguments, so that "NumSources 0 0 4" goes through the
        // same parser with tabs between its four fields.
        if (i) line += '\t';
        line += argv[i];
    }
    MessageMeter meter(stderr);
    AttributeValue value(-1, -1);
    if (!value.Parse(line.c_str(), &meter) || value.attribute == -1) {
        std::fprintf(stderr, "mlattr: cannot read \"%s\"\n", line.c_str());
        return 1;
    }
    value.Write(std::cout);
    std::cout.flush();
    // Tested after the flush, so output that could not be written also gives exit code 1.
    return std::cout ? 0 : 1;
}

int Status(int argc, char** argv) {
    if (argc != 1) return Usage();
    char text[256];
    // False means the code has no failure text, which is reported as success in words but with
    // exit code 1.
    if (!GetStatusText(nullptr, std::atoi(argv[0]), text, sizeof text)) {
        std::printf("no text: status %s is success\n", argv[0]);
        return 1;
    }
    std::printf("%s\n", text);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "lookup") return Lookup(argc - 2, argv + 2);
    if (command == "list") return List();
    if (command == "parse") return Parse(argc - 2, argv + 2);
    if (command == "write") return Write(argc - 2, argv + 2);
    if (command == "status") return Status(argc - 2, argv + 2);
    return Usage();
}
