#include "ListRows.h"

#include <strings.h>

#include <cstdio>
#include <ctime>
#include <functional>

namespace zorla {

namespace {

std::string text(const char* s) {
    return s ? s : "";
}

std::string format(const char* f, auto... v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v...);
    return b;
}

int byText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str());
}
int byInt(int64_t a, int64_t b) {
    return int(a - b);
}
// Doubles less than 1 apart count as equal: the difference is cut to an integer.
int byReal(double a, double b) {
    return int(a - b);
}
int byDate(int64_t a, int64_t b) {
    return int(uint32_t(a) - uint32_t(b));
}

constexpr int kLeft = 0, kRight = 2;

template <class R> struct ColumnRow {
    vkui::Column column;
    std::function<std::string(const R&)> cell;
    std::function<int(const R&, const R&)> compare;
};

const char* const kWaveDate = "%A, %B %d, %Y %I:%M %p";
const char* const kDate = "%B %d, %Y %I:%M %p";

const std::vector<ColumnRow<WaveItem>>& waveColumns() {
    using W = WaveItem;
    static const std::vector<ColumnRow<W>> t = {
        {{"File Name", 192, kLeft},
         [](const W& r) { return ServerOwnName(r.name); },
         [](const W& a, const W& b) { return byText(a.name, b.name); }},
        {{"Channels", 80, kRight},
         [](const W& r) { return format("%li", long(r.channels)); },
         [](const W& a, const W& b) { return byInt(a.channels, b.channels); }},
        {{"Sample Rate", 100, kRight},
         [](const W& r) { return format("%.1f", r.sampleRate); },
         [](const W& a, const W& b) { return byReal(a.sampleRate, b.sampleRate); }},
        {{"Length (seconds)", 120, kRight},
         [](const W& r) {
             return r.sampleRate > 0 ? format("%.2f", double(uint32_t(r.length)) / r.sampleRate)
                                     : std::string();
         },
         [](const W& a, const W& b) { return byInt(a.length, b.length); }},
        {{"Bitdepth", 80, kRight},
         [](const W& r) { return format("%i", r.bitDepth); },
         [](const W& a, const W& b) { return byInt(a.bitDepth, b.bitDepth); }},
        {{"Creation Date", 260, kRight},
         [](const W& r) { return FormatTime(r.created, kWaveDate); },
         [](const W& a, const W& b) { return byDate(a.created, b.created); }},
        {{"Description", 300, kLeft},
         [](const W& r) { return r.description; },
         [](const W& a, const W& b) { return byText(a.description, b.description); }},
    };
    return t;
}

const std::vector<ColumnRow<HeadMapItem>>& headMapColumns() {
    using H = HeadMapItem;
    static const std::vector<ColumnRow<H>> t = {
        {{"File Name", 192, kLeft},
         [](const H& r) { return ServerOwnName(r.name); },
         [](const H& a, const H& b) { return byText(a.name, b.name); }},
        {{"Sinks", 50, kRight},
         [](const H& r) { return format("%i", r.sinks); },
         [](const H& a, const H& b) { return byInt(a.sinks, b.sinks); }},
        {{"Sample Rate", 100, kRight},
         [](const H& r) { return format("%.1f", r.sampleRate); },
         [](const H& a, const H& b) { return byReal(a.sampleRate, b.sampleRate); }},
        {{"Coefs", 50, kRight},
         [](const H& r) { return format("%i", r.coefficients); },
         [](const H& a, const H& b) { return byInt(a.coefficients, b.coefficients); }},
        {{"Azim Interval", 50, kRight},
         [](const H& r) { return format("%.0f", r.azimuthInterval); },
         [](const H& a, const H& b) { return byReal(a.azimuthInterval, b.azimuthInterval); }},
        {{"Azim Total", 50, kRight},
         [](const H& r) { return format("%i", r.azimuthTotal); },
         [](const H& a, const H& b) { return byInt(a.azimuthTotal, b.azimuthTotal); }},
        {{"Elev Interval", 50, kRight},
         [](const H& r) { return format("%.0f", r.elevationInterval); },
         [](const H& a, const H& b) { return byReal(a.elevationInterval, b.elevationInterval); }},
        {{"Elev Total", 50, kRight},
         [](const H& r) { return format("%i", r.elevationTotal); },
         [](const H& a, const H& b) { return byInt(a.elevationTotal, b.elevationTotal); }},
        {{"Bitdepth", 50, kRight},
         [](const H& r) { return format("%i", r.bitDepth); },
         [](const H& a, const H& b) { return byInt(a.bitDepth, b.bitDepth); }},
        {{"Creation Date", 160, kRight},
         [](const H& r) { return FormatTime(r.created, kDate); },
         [](const H& a, const H& b) { return byDate(a.created, b.created); }},
        {{"Subject", 200, kLeft},
         [](const H& r) { return r.subject; },
         [](const H& a, const H& b) { return byText(a.subject, b.subject); }},
        {{"Comments", 300, kLeft},
         [](const H& r) { return r.comments; },
         [](const H& a, const H& b) { return byText(a.comments, b.comments); }},
    };
    return t;
}

const std::vector<ColumnRow<ChannelItem>>& channelColumns() {
    using C = ChannelItem;
    static const std::vector<ColumnRow<C>> t = {
        {{"ID", 40, kLeft},
         [](const C& r) { return format("%i", r.id); },
         [](const C& a, const C& b) { return byInt(a.id, b.id); }},
        {{"Channel Name", 192, kLeft},
         [](const C& r) { return ServerOwnName(r.name); },
         [](const C& a, const C& b) { return byText(a.name, b.name); }},
        {{"Device", 192, kLeft},
         [](const C& r) { return ServerOwnName(r.device); },
         [](const C& a, const C& b) { return byText(a.device, b.device); }},
        {{"Sample Rate", 90, kRight},
         [](const C& r) { return format("%.1f", r.sampleRate); },
         [](const C& a, const C& b) { return byReal(a.sampleRate, b.sampleRate); }},
        {{"Bitdepth", 60, kRight},
         [](const C& r) { return format("%i", r.bitDepth); },
         [](const C& a, const C& b) { return byInt(a.bitDepth, b.bitDepth); }},
        {{"Latency", 60, kRight},
         [](const C& r) { return format("%i", r.latency); },
         [](const C& a, const C& b) { return byInt(a.latency, b.latency); }},
        {{"Buffer Size", 80, kRight},
         [](const C& r) { return format("%i", r.bufferSize); },
         [](const C& a, const C& b) { return byInt(a.bufferSize, b.bufferSize); }},
        {{"Description", 300, kLeft},
         [](const C& r) { return r.description; },
         [](const C& a, const C& b) { return byText(a.description, b.description); }},
    };
    return t;
}

const std::vector<ColumnRow<FilterItem>>& filterColumns() {
    using F = FilterItem;
    static const std::vector<ColumnRow<F>> t = {
        {{"File Name", 192, kLeft},
         [](const F& r) { return ServerOwnName(r.name); },
         [](const F& a, const F& b) { return byText(a.name, b.name); }},
        {{"Sinks", 50, kRight},
         [](const F& r) { return format("%i", r.sinks); },
         [](const F& a, const F& b) { return byInt(a.sinks, b.sinks); }},
        {{"Sample Rate", 100, kRight},
         [](const F& r) { return format("%.1f", r.sampleRate); },
         [](const F& a, const F& b) { return byReal(a.sampleRate, b.sampleRate); }},
        {{"Coefs", 50, kRight},
         [](const F& r) { return format("%i", r.coefficients); },
         [](const F& a, const F& b) { return byInt(a.coefficients, b.coefficients); }},
        {{"Bitdepth", 50, kRight},
         [](const F& r) { return format("%i", r.bitDepth); },
         [](const F& a, const F& b) { return byInt(a.bitDepth, b.bitDepth); }},
        {{"Creation Date", 160, kRight},
         [](const F& r) { return FormatTime(r.created, kDate); },
         [](const F& a, const F& b) { return byDate(a.created, b.created); }},
        {{"Subject", 200, kLeft},
         [](const F& r) { return r.subject; },
         [](const F& a, const F& b) { return byText(a.subject, b.subject); }},
        {{"Comments", 300, kLeft},
         [](const F& r) { return r.comments; },
         [](const F& a, const F& b) { return byText(a.comments, b.comments); }},
        {{"Measured Filters", 50, kRight},
         [](const F& r) { return format("%i", r.measured); },
         [](const F& a, const F& b) { return byInt(a.measured, b.measured); }},
    };
    return t;
}

const std::vector<ColumnRow<SystemItem>>& systemColumns() {
    using S = SystemItem;
    auto equal = [](const S&, const S&) { return 0; };
    static const std::vector<ColumnRow<S>> t = {
        {{"Field", 200, kRight}, [](const S& r) { return r.name; }, equal},
        {{"Value", 100, kRight},
         [](const S& r) {
             switch (r.type) {
             case 0:
                 return format("%d", r.intValue);
             case 1:
                 return format(!r.units.empty() && r.units[0] == 'v' ? "%.3f" : "%.1f",
                               double(r.floatValue));
             case 2:
                 return r.textValue;
             default:
                 return std::string();
             }
         },
         equal},
        {{"Units", 100, kLeft}, [](const S& r) { return r.units; }, equal},
    };
    return t;
}

// Columns of the kinds the document holds no list of: headings only.
const std::vector<vkui::Column>& headingsOnly(int kind) {
    static const std::vector<vkui::Column> maps = {
        {"File Name", 192, kLeft},     {"Sample Rate", 100, kRight}, {"Coefs", 50, kRight},
        {"Dim1 Interval", 50, kRight}, {"Dim1 Total", 50, kRight},   {"Dim2 Interval", 50, kRight},
        {"Dim2 Total", 50, kRight},    {"Bitdepth", 50, kRight},     {"Creation Date", 160, kRight},
        {"Subject", 200, kLeft},       {"Comments", 300, kLeft}};
    static const std::vector<vkui::Column> events = {
        {"File Name", 192, kLeft}, {"Creation Date", 160, kRight}, {"Events", 50, kLeft},
        {"Duration", 50, kLeft},   {"Version", 50, kLeft},         {"Description", 300, kLeft}};
    static const std::vector<vkui::Column> plugins = {{"File Name", 192, kLeft},
                                                      {"Creation Date", 160, kRight},
                                                      {"Version", 50, kLeft},
                                                      {"Description", 300, kLeft}};
    static const std::vector<vkui::Column> none;
    return kind == 5 ? maps : kind == 6 ? events : kind == 7 ? plugins : none;
}

template <class R> const std::vector<ColumnRow<R>>& tableOf();
template <> const std::vector<ColumnRow<WaveItem>>& tableOf() {
    return waveColumns();
}
template <> const std::vector<ColumnRow<HeadMapItem>>& tableOf() {
    return headMapColumns();
}
template <> const std::vector<ColumnRow<ChannelItem>>& tableOf() {
    return channelColumns();
}
template <> const std::vector<ColumnRow<FilterItem>>& tableOf() {
    return filterColumns();
}
template <> const std::vector<ColumnRow<SystemItem>>& tableOf() {
    return systemColumns();
}

template <class R> std::vector<vkui::Column> columnsOf() {
    std::vector<vkui::Column> out;
    for (const auto& row : tableOf<R>()) out.push_back(row.column);
    return out;
}

} // namespace

std::string ServerFolder(const std::string& name) {
    const size_t at = name.rfind('\\');
    return at == std::string::npos ? std::string() : name.substr(0, at);
}

std::string ServerOwnName(const std::string& name) {
    const size_t at = name.rfind('\\');
    return at == std::string::npos ? name : name.substr(at + 1);
}

std::string FormatTime(int64_t time, const char* f) {
    const time_t t = time_t(time);
    struct tm local {};
    if (!localtime_r(&t, &local)) return "";
    char b[128];
    const size_t n = std::strftime(b, sizeof b, f, &local);
    return n ? std::string(b, n) : std::string();
}

RowRecord MakeRecord(WAVList& l, unsigned i) {
    return WaveItem{text(l.Name(i)), l.CreationTime(i), l.SampleRate(i),       l.SampleCount(i),
                    l.BitDepth(i),   l.ChannelCount(i), text(l.Description(i))};
}

RowRecord MakeRecord(AHMList& l, unsigned i) {
    return HeadMapItem{text(l.Name(i)),        l.CreationTime(i),    l.SampleRate(i),
                       l.SinkCount(i),         l.AzimuthInterval(i), l.AzimuthTotal(i),
                       l.ElevationInterval(i), l.ElevationTotal(i),  l.BitDepth(i),
                       l.CoefficientCount(i),  text(l.Subject(i)),   text(l.Comments(i))};
}

RowRecord MakeRecord(CHLList& l, unsigned i) {
    return ChannelItem{text(l.Name(i)), text(l.Device(i)), l.SampleRate(i), l.BitDepth(i),
                       l.Latency(i),    l.BufferSize(i),   l.ChannelId(i),  text(l.Description(i))};
}

RowRecord MakeRecord(EQFList& l, unsigned i) {
    return FilterItem{text(l.Name(i)),    l.CreationTime(i),   l.SampleRate(i),
                      l.SinkCount(i),     l.BitDepth(i),       l.CoefficientCount(i),
                      text(l.Subject(i)), text(l.Comments(i)), l.MeasuredFilterCount(i)};
}

RowRecord MakeRecord(SYSList& l, unsigned i) {
    SystemItem r;
    r.name = text(l.Name(i));
    r.type = l.ValueType(i);
    if (r.type == 0) l.IntValue(i, &r.intValue);
    if (r.type == 1) l.FloatValue(i, &r.floatValue);
    if (r.type == 2) r.textValue = text(l.TextValue(i));
    r.units = text(l.Units(i));
    return r;
}

std::vector<vkui::Column> ColumnsOf(int kind) {
    switch (kind) {
    case 0:
        return columnsOf<WaveItem>();
    case 1:
        return columnsOf<HeadMapItem>();
    case 2:
        return columnsOf<ChannelItem>();
    case 3:
        return columnsOf<FilterItem>();
    case 4:
        return columnsOf<SystemItem>();
    default:
        return headingsOnly(kind);
    }
}

std::string CellText(const RowRecord& record, int column) {
    return std::visit(
        [column](const auto& r) {
            const auto& t = tableOf<std::decay_t<decltype(r)>>();
            return column >= 0 && column < int(t.size()) ? t[size_t(column)].cell(r)
                                                         : std::string();
        },
        record);
}

int CompareRows(const RowRecord& a, const RowRecord& b, int column) {
    if (a.index() != b.index()) return 0;
    return std::visit(
        [&](const auto& ra) {
            using R = std::decay_t<decltype(ra)>;
            const auto& t = tableOf<R>();
            if (column < 0 || column >= int(t.size())) return 0;
            return t[size_t(column)].compare(ra, std::get<R>(b));
        },
        a);
}

bool KindSorts(int kind) {
    return kind >= 0 && kind <= 4;
}

std::string FullName(const RowRecord& record) {
    if (std::holds_alternative<SystemItem>(record)) return "";
    return std::visit([](const auto& r) { return r.name; }, record);
}

} // namespace zorla
