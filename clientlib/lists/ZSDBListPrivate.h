// The library's implementations of the server lists, their entries and list-file line readers.
#pragma once

#include "ZSDBList.h"

#include <string>
#include <variant>
#include <vector>

// One wave file. ReadWaveLine fills it from a line and WAVListPrivate hands its fields out by
// index.
struct WaveEntry {
    std::string fileName;
    int64_t creationTime = 0;
    double sampleRate = 0;
    int32_t lengthFrames = 0;
    int32_t bitDepth = 0;
    // Starts at 1, while Channels() gives 0 for an index past the end.
    int32_t channels = 1;
    std::string description;
};

// One head map, filled by ReadHeadMapLine. The Sinks and Group3 getters of AHMListPrivate have no
// member here and answer zero.
struct HeadMapEntry {
    std::string fileName;
    int64_t creationTime = 0;
    double sampleRate = 0;
    int32_t bitDepth = 0;
    double azimLead = 0, azimInterval = 0;
    int32_t azimTotal = 0;
    double elevLead = 0, elevInterval = 0;
    int32_t elevTotal = 0;
    int32_t coefs = 0, extraInt1 = 0, extraInt2 = 0;
    std::string subject, comments, extraText;
};

// One channel, known by an id and a name instead of a file name and creation time.
struct ChannelEntry {
    int32_t channelId = 0;
    std::string channelName, device;
    double sampleRate = 0;
    int32_t bitDepth = 0, latency = 0, bufferSize = 0;
    std::string description;
};

// One equalizer filter file, filled by ReadEqualizerLine.
struct EqualizerEntry {
    std::string fileName;
    int64_t creationTime = 0;
    double sampleRate = 0;
    int32_t bitDepth = 0, coefs = 0;
    std::string subject, comments, extraText;
    int32_t measuredFilters = 0;
};

// One named value of the system. valueType says which of text, real and integer holds it, and the
// other two keep their defaults: a core count of 8 has valueType 0 and integer 8, with real 0 and
// text empty. GetSYSList fills it from queries, not from a file line.
struct SystemInfoEntry {
    std::string fieldName;
    int32_t valueType = 0; // 0 integer, 1 real, 2 text
    std::string text;
    float real = 0;
    int32_t integer = 0;
    std::string units;
};

// The Dim getters of AFMListPrivate check their second index against a literal 4, so a change to
// the size of these arrays has to be made there as well.
struct FilterMapEntry {
    std::string fileName;
    int64_t creationTime = 0;
    double sampleRate = 0;
    int32_t afmInt = 0, afmInt2 = 0;
    double dimA[4] = {}, dimB[4] = {};
    int32_t dimCount[4] = {};
    int32_t extraInt1 = 0, extraInt2 = 0;
    std::string text1, text2, text3;
};

// GetEVLList adds no entries of this type, as event lists are fetched without being read.
struct EventListEntry {
    std::string fileName;
    int64_t creationTime = 0;
    int32_t events = 0;
    double duration = 0;
    std::string version, description;
};

struct ModelPluginEntry {
    std::string fileName;
    int64_t creationTime = 0;
    std::string infoText;
};

// Parses one list-file line of a kind into a fresh entry. False when the line is not one.
bool ReadWaveLine(const std::string& line, WaveEntry& out);
bool ReadHeadMapLine(const std::string& line, HeadMapEntry& out);
bool ReadChannelLine(const std::string& line, ChannelEntry& out);
bool ReadEqualizerLine(const std::string& line, EqualizerEntry& out);

// Common storage of every list implementation.
template <class Interface, class Entry, unsigned Kind> class ZSDBListImpl : public Interface {
public:
    // Valid indexes run from 0 to Count() - 1; the getters accept others and answer null, zero or
    // false.
    unsigned Count() override { return unsigned(entries_.size()); }
    // ReleaseList casts by this value, so Kind has to belong to the same list type as Interface.
    unsigned WhatAmI() const override { return Kind; }
    // Stores a copy. Growing the vector can move the strings and end the life of pointers given
    // out by text(), so all entries are added before the list goes to the caller.
    void Add(const Entry& e) { entries_.push_back(e); }

protected:
    // The one bounds check behind the getters. The pointer holds until the next Add().
    const Entry* at(unsigned i) const { return i < entries_.size() ? &entries_[i] : nullptr; }
    // Takes the member to read as a pointer to member, which also sets the result type. A missing
    // entry gives T{}: with 3 entries, index 3 reads as 0, just like a stored 0, so callers need
    // Count() to tell them apart.
    template <class T> T get(unsigned i, T Entry::*field) const {
        const Entry* e = at(i);
        return e ? e->*field : T{};
    }
    // Separate from get(), which would return a copy of the string whose characters die with it.
    // This points into the entry, so the result belongs to the list and ends when the list is
    // released. Null means no such index, while an empty field gives "".
    const char* text(unsigned i, std::string Entry::*field) const {
        const Entry* e = at(i);
        return e ? (e->*field).c_str() : nullptr;
    }
    // In the order of Add(), which for lists read from a file is the order of its lines.
    std::vector<Entry> entries_;
};

// The interface, entry type and kind named here belong together, and the reader that GetWAVList
// passes must fill the same entry type.
class WAVListPrivate : public ZSDBListImpl<WAVList, WaveEntry, ZSDB_WAV> {
public:
    using E = WaveEntry;
    const char* FileName(unsigned i) override { return text(i, &E::fileName); }
    int64_t CreationTime(unsigned i) override { return get(i, &E::creationTime); }
    double SampleRate(unsigned i) override { return get(i, &E::sampleRate); }
    int32_t LengthFrames(unsigned i) override { return get(i, &E::lengthFrames); }
    int32_t BitDepth(unsigned i) override { return get(i, &E::bitDepth); }
    int32_t Channels(unsigned i) override { return get(i, &E::channels); }
    const char* Description(unsigned i) override { return text(i, &E::description); }
    // Zero for any index, valid or not, as nothing is stored for it.
    int64_t Spare64(unsigned) override { return 0; }
};

// Forwards each getter to the entry's field, apart from those that have no field and answer a
// constant zero.
class AHMListPrivate : public ZSDBListImpl<AHMList, HeadMapEntry, ZSDB_AHM> {
public:
    using E = HeadMapEntry;
    const char* FileName(unsigned i) override { return text(i, &E::fileName); }
    int64_t CreationTime(unsigned i) override { return get(i, &E::creationTime); }
    double SampleRate(unsigned i) override { return get(i, &E::sampleRate); }
    // A constant, so 0 says nothing about the head map or about whether the index exists.
    int32_t Sinks(unsigned) override { return 0; }
    double AzimLead(unsigned i) override { return get(i, &E::azimLead); }
    double AzimInterval(unsigned i) override { return get(i, &E::azimInterval); }
    int32_t AzimTotal(unsigned i) override { return get(i, &E::azimTotal); }
    double ElevLead(unsigned i) override { return get(i, &E::elevLead); }
    double ElevInterval(unsigned i) override { return get(i, &E::elevInterval); }
    int32_t ElevTotal(unsigned i) override { return get(i, &E::elevTotal); }
    // The three Group3 getters are constants too, unlike the azimuth and elevation getters above
    // them.
    double Group3Real1(unsigned) override { return 0; }
    double Group3Real2(unsigned) override { return 0; }
    int32_t Group3Count(unsigned) override { return 0; }
    int32_t BitDepth(unsigned i) override { return get(i, &E::bitDepth); }
    int32_t Coefs(unsigned i) override { return get(i, &E::coefs); }
    int32_t ExtraInt1(unsigned i) override { return get(i, &E::extraInt1); }
    int32_t ExtraInt2(unsigned i) override { return get(i, &E::extraInt2); }
    const char* Subject(unsigned i) override { return text(i, &E::subject); }
    const char* Comments(unsigned i) override { return text(i, &E::comments); }
    const char* ExtraText(unsigned i) override { return text(i, &E::extraText); }
};

class CHLListPrivate : public ZSDBListImpl<CHLList, ChannelEntry, ZSDB_CHL> {
public:
    using E = ChannelEntry;
    const char* ChannelName(unsigned i) override { return text(i, &E::channelName); }
    const char* Device(unsigned i) override { return text(i, &E::device); }
    double SampleRate(unsigned i) override { return get(i, &E::sampleRate); }
    int32_t BitDepth(unsigned i) override { return get(i, &E::bitDepth); }
    int32_t Latency(unsigned i) override { return get(i, &E::latency); }
    int32_t BufferSize(unsigned i) override { return get(i, &E::bufferSize); }
    // The id stored in the entry, which need not equal the index i.
    int32_t ChannelId(unsigned i) override { return get(i, &E::channelId); }
    const char* Description(unsigned i) override { return text(i, &E::description); }
};

class EQFListPrivate : public ZSDBListImpl<EQFList, EqualizerEntry, ZSDB_EQF> {
public:
    using E = EqualizerEntry;
    const char* FileName(unsigned i) override { return text(i, &E::fileName); }
    int64_t CreationTime(unsigned i) override { return get(i, &E::creationTime); }
    double SampleRate(unsigned i) override { return get(i, &E::sampleRate); }
    int32_t Sinks(unsigned) override { return 0; }
    int32_t BitDepth(unsigned i) override { return get(i, &E::bitDepth); }
    int32_t Coefs(unsigned i) override { return get(i, &E::coefs); }
    const char* Subject(unsigned i) override { return text(i, &E::subject); }
    const char* Comments(unsigned i) override { return text(i, &E::comments); }
    const char* ExtraText(unsigned i) override { return text(i, &E::extraText); }
    int32_t MeasuredFilters(unsigned i) override { return get(i, &E::measuredFilters); }
};

// Each value getter answers only for its own value type and converts nothing, so a caller asks
// ValueType() first and then calls the matching getter.
class SYSListPrivate : public ZSDBListImpl<SYSList, SystemInfoEntry, ZSDB_SYS> {
public:
    using E = SystemInfoEntry;
    const char* FieldName(unsigned i) override { return text(i, &E::fieldName); }
    // An index past the end gives 0, which is also the integer type; IntValue() then returns false
    // and so tells the two apart.
    int32_t ValueType(unsigned i) override { return get(i, &E::valueType); }
    // Null covers both a missing entry and one that is not text. Available memory is a text entry
    // although it is a number, so it is read here and not through IntValue().
    const char* TextValue(unsigned i) override {
        const E* e = at(i);
        return e && e->valueType == 2 ? e->text.c_str() : nullptr;
    }
    // On false, *out keeps what it had. A null out is refused even if the entry is a real.
    bool RealValue(unsigned i, float* out) override {
        const E* e = at(i);
        if (!e || e->valueType != 1 || !out) return false;
        *out = e->real;
        return true;
    }
    // Mirrors RealValue() for type 0: "Processor Cores" answers here, "SampleRate" does not.
    bool IntValue(unsigned i, int* out) override {
        const E* e = at(i);
        if (!e || e->valueType != 0 || !out) return false;
        *out = e->integer;
        return true;
    }
    const char* Units(unsigned i) override { return text(i, &E::units); }
};

class AFMListPrivate : public ZSDBListImpl<AFMList, FilterMapEntry, ZSDB_AFM> {
public:
    using E = FilterMapEntry;
    const char* FileName(unsigned i) override { return text(i, &E::fileName); }
    int64_t CreationTime(unsigned i) override { return get(i, &E::creationTime); }
    double SampleRate(unsigned i) override { return get(i, &E::sampleRate); }
    int32_t AfmInt(unsigned i) override { return get(i, &E::afmInt); }
    int32_t ExtraInt1(unsigned i) override { return get(i, &E::extraInt1); }
    double DimValueA(unsigned i, unsigned d) override {
        const E* e = at(i);
        // The condition groups as (e && d < 4), so a missing entry is never dereferenced and a
        // dimension of 4 or more gives 0.
        return e && d < 4 ? e->dimA[d] : 0;
    }
    double DimValueB(unsigned i, unsigned d) override {
        const E* e = at(i);
        return e && d < 4 ? e->dimB[d] : 0;
    }
    int32_t DimCount(unsigned i, unsigned d) override {
        const E* e = at(i);
        return e && d < 4 ? e->dimCount[d] : 0;
    }
    // Returns the same field as ExtraInt1(), so the two always agree.
    int32_t ExtraInt1Again(unsigned i) override { return get(i, &E::extraInt1); }
    int32_t ExtraInt2(unsigned i) override { return get(i, &E::extraInt2); }
    const char* AfmText1(unsigned i) override { return text(i, &E::text1); }
    const char* AfmText2(unsigned i) override { return text(i, &E::text2); }
    const char* AfmText3(unsigned i) override { return text(i, &E::text3); }
};

// A list from GetEVLList has no entries, so these getters then give null or zero for any index.
class EVLListPrivate : public ZSDBListImpl<EVLList, EventListEntry, ZSDB_EVL> {
public:
    using E = EventListEntry;
    const char* FileName(unsigned i) override { return text(i, &E::fileName); }
    int64_t CreationTime(unsigned i) override { return get(i, &E::creationTime); }
    int32_t Events(unsigned i) override { return get(i, &E::events); }
    double Duration(unsigned i) override { return get(i, &E::duration); }
    const char* Version(unsigned i) override { return text(i, &E::version); }
    const char* Description(unsigned i) override { return text(i, &E::description); }
};

// Like the event list, it comes empty from GetOKMList, which only fetches the file.
class OKMListPrivate : public ZSDBListImpl<OKMList, ModelPluginEntry, ZSDB_OKM> {
public:
    using E = ModelPluginEntry;
    const char* FileName(unsigned i) override { return text(i, &E::fileName); }
    int64_t CreationTime(unsigned i) override { return get(i, &E::creationTime); }
    const char* InfoText(unsigned i) override { return text(i, &E::infoText); }
};

// Has no data of its own, so one object can stand in for any unknown kind on any connection.
class ZSDBDummyList : public ZSDBList {
public:
    unsigned Count() override { return 0; }
    // Sends ReleaseList to its default case, which keeps the static object from being deleted.
    unsigned WhatAmI() const override { return ZSDB_DUMMY; }
};
