// The list view's row records, one kind of record per list kind, with the columns, cell texts
// and comparisons of each kind written once as tables.
#pragma once

#include "Control.h"
#include "ZSDBList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zorla {

struct WaveItem {
    std::string name;
    int64_t created = 0;
    double sampleRate = 0;
    int32_t length = 0;
    int32_t bitDepth = 0;
    int32_t channels = 0;
    std::string description;
};

struct HeadMapItem {
    std::string name;
    int64_t created = 0;
    double sampleRate = 0;
    int32_t sinks = 0;
    double azimuthInterval = 0;
    int32_t azimuthTotal = 0;
    double elevationInterval = 0;
    int32_t elevationTotal = 0;
    int32_t bitDepth = 0;
    int32_t coefficients = 0;
    std::string subject, comments;
};

struct ChannelItem {
    std::string name, device;
    double sampleRate = 0;
    int32_t bitDepth = 0, latency = 0, bufferSize = 0, id = 0;
    std::string description;
};

struct FilterItem {
    std::string name;
    int64_t created = 0;
    double sampleRate = 0;
    int32_t sinks = 0, bitDepth = 0, coefficients = 0;
    std::string subject, comments;
    int32_t measured = 0;
};

struct SystemItem {
    std::string name;
    int32_t type = 0; // 0 integer, 1 float, 2 text
    int intValue = 0;
    float floatValue = 0;
    std::string textValue, units;
};

using RowRecord = std::variant<WaveItem, HeadMapItem, ChannelItem, FilterItem, SystemItem>;

// The records of one list's entries, in list order.
RowRecord MakeRecord(WAVList& list, unsigned i);
RowRecord MakeRecord(AHMList& list, unsigned i);
RowRecord MakeRecord(CHLList& list, unsigned i);
RowRecord MakeRecord(EQFList& list, unsigned i);
RowRecord MakeRecord(SYSList& list, unsigned i);

// Columns of a list kind (0..7); none for any other.
std::vector<vkui::Column> ColumnsOf(int kind);
// The text of a record's cell in a column of its kind.
std::string CellText(const RowRecord& record, int column);
// The sort order of two records of one kind by a column: below 0, 0 or above 0.
int CompareRows(const RowRecord& a, const RowRecord& b, int column);
// Whether a kind sorts at all.
bool KindSorts(int kind);
// The full server name of a record (folder and own name); empty for kinds without one.
std::string FullName(const RowRecord& record);

// Server name helpers: folder is the text before the last backslash, own name after it.
std::string ServerFolder(const std::string& name);
std::string ServerOwnName(const std::string& name);
// "%A, %B %d, %Y %I:%M %p"-style text of a 64-bit time value in local time; empty on failure.
std::string FormatTime(int64_t time, const char* format);

} // namespace zorla
