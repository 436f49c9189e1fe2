// Server lists: read-only snapshots of a server's database, handed out and taken back by the
// connection (QsaVaneUni::Get...List / Release...List). Callers never delete a list.
#pragma once

#include "QsaVaneTypes.h"

#include <cstdint>

// Describes the tables a server connection hands out, one class per kind of entry, each read by
// row index. ZSDBList supplies what they share, a row count and a kind code, and the derived
// classes add one getter per column. A caller obtains a list from QsaVaneUni, checks WhatAmI() if
// it holds only the base pointer, reads rows below Count(), and returns the list through the
// matching Release call. The getters are pure virtual, so storage is left to the implementing
// class, while the second names are inline forwards to them.
enum ZSDBListKind : unsigned {
    ZSDB_WAV = 0,
    ZSDB_AHM = 1,
    ZSDB_CHL = 2,
    ZSDB_EQF = 3,
    ZSDB_SYS = 4,
    ZSDB_AFM = 5,
    ZSDB_EVL = 6,
    ZSDB_OKM = 7,
    ZSDB_DUMMY = 8,
};

// Rows are addressed by an unsigned index, so loop with i < Count(). On an empty list Count() - 1
// wraps round to the largest unsigned value instead of giving -1.
class VKCLIENT_API ZSDBList {
public:
    ZSDBList() = default;
    ZSDBList(const ZSDBList&) = default;
    // There are no data members to copy, so assignment leaves the target as it was. Derived
    // classes still need it for their own defaulted assignment.
    ZSDBList& operator=(const ZSDBList&) { return *this; }

    virtual unsigned Count() = 0;
    // Const, unlike Count(), so through a const list only the kind can be read.
    virtual unsigned WhatAmI() const = 0;

protected:
    // Protected, so outside code cannot delete a list; virtual, so a delete through ZSDBList*
    // reaches the concrete class.
    virtual ~ZSDBList();
    // Friendship is not inherited. The two friends may delete through a ZSDBList pointer, but the
    // same delete through a WAVList pointer does not compile, because that destructor is protected
    // in WAVList itself. Convert to the base pointer first.
    friend class QsaVaneUniInternal;
    friend struct ZSDBListDeleter;
};

class VKCLIENT_API WAVList : public ZSDBList {
public:
    // Texts come as bare pointers with no release call of their own; copy what must outlive the
    // list.
    virtual const char* FileName(unsigned i) = 0;
    virtual int64_t CreationTime(unsigned i) = 0;
    virtual double SampleRate(unsigned i) = 0;
    virtual int32_t LengthFrames(unsigned i) = 0;
    virtual int32_t BitDepth(unsigned i) = 0;
    virtual int32_t Channels(unsigned i) = 0;
    virtual const char* Description(unsigned i) = 0;
    virtual int64_t Spare64(unsigned i) = 0;

    // Other names of the same getters
    const char* Name(unsigned i) { return FileName(i); }
    // The same number as LengthFrames, not multiplied by the channels: 1000 frames of 2 channels
    // give 1000 here.
    int32_t SampleCount(unsigned i) { return LengthFrames(i); }
    int32_t ChannelCount(unsigned i) { return Channels(i); }

protected:
    // The only virtual function here that is not pure. Under the Itanium C++ ABI the virtual table
    // is emitted where this destructor is defined, so a program lacking that definition fails to
    // link.
    ~WAVList() override;
};

class VKCLIENT_API AHMList : public ZSDBList {
public:
    virtual const char* FileName(unsigned i) = 0;
    virtual int64_t CreationTime(unsigned i) = 0;
    virtual double SampleRate(unsigned i) = 0;
    virtual int32_t Sinks(unsigned i) = 0;
    virtual double AzimLead(unsigned i) = 0;
    virtual double AzimInterval(unsigned i) = 0;
    virtual int32_t AzimTotal(unsigned i) = 0;
    virtual double ElevLead(unsigned i) = 0;
    virtual double ElevInterval(unsigned i) = 0;
    virtual int32_t ElevTotal(unsigned i) = 0;
    virtual double Group3Real1(unsigned i) = 0;
    virtual double Group3Real2(unsigned i) = 0;
    virtual int32_t Group3Count(unsigned i) = 0;
    virtual int32_t BitDepth(unsigned i) = 0;
    virtual int32_t Coefs(unsigned i) = 0;
    virtual int32_t ExtraInt1(unsigned i) = 0;
    virtual int32_t ExtraInt2(unsigned i) = 0;
    virtual const char* Subject(unsigned i) = 0;
    virtual const char* Comments(unsigned i) = 0;
    virtual const char* ExtraText(unsigned i) = 0;

    // These forwards are not virtual: they take no slot and compile into the caller. An
    // implementation overrides FileName, Sinks and the rest, and the second names follow.
    const char* Name(unsigned i) { return FileName(i); }
    int32_t SinkCount(unsigned i) { return Sinks(i); }
    double AzimuthStart(unsigned i) { return AzimLead(i); }
    double AzimuthInterval(unsigned i) { return AzimInterval(i); }
    int32_t AzimuthTotal(unsigned i) { return AzimTotal(i); }
    double ElevationStart(unsigned i) { return ElevLead(i); }
    double ElevationInterval(unsigned i) { return ElevInterval(i); }
    int32_t ElevationTotal(unsigned i) { return ElevTotal(i); }
    int32_t CoefficientCount(unsigned i) { return Coefs(i); }

protected:
    ~AHMList() override;
};

class VKCLIENT_API CHLList : public ZSDBList {
public:
    virtual const char* ChannelName(unsigned i) = 0;
    virtual const char* Device(unsigned i) = 0;
    virtual double SampleRate(unsigned i) = 0;
    virtual int32_t BitDepth(unsigned i) = 0;
    virtual int32_t Latency(unsigned i) = 0;
    virtual int32_t BufferSize(unsigned i) = 0;
    // A value stored in the row, not a row index; pass i, not this id, to the getters.
    virtual int32_t ChannelId(unsigned i) = 0;
    virtual const char* Description(unsigned i) = 0;

    const char* Name(unsigned i) { return ChannelName(i); }

protected:
    ~CHLList() override;
};

class VKCLIENT_API EQFList : public ZSDBList {
public:
    virtual const char* FileName(unsigned i) = 0;
    virtual int64_t CreationTime(unsigned i) = 0;
    virtual double SampleRate(unsigned i) = 0;
    virtual int32_t Sinks(unsigned i) = 0;
    virtual int32_t BitDepth(unsigned i) = 0;
    virtual int32_t Coefs(unsigned i) = 0;
    virtual const char* Subject(unsigned i) = 0;
    virtual const char* Comments(unsigned i) = 0;
    virtual const char* ExtraText(unsigned i) = 0;
    // Sits after the texts, away from the other counts. Moving it up would shift the slots of the
    // getters it passes.
    virtual int32_t MeasuredFilters(unsigned i) = 0;

    const char* Name(unsigned i) { return FileName(i); }
    int32_t SinkCount(unsigned i) { return Sinks(i); }
    int32_t CoefficientCount(unsigned i) { return Coefs(i); }
    int32_t MeasuredFilterCount(unsigned i) { return MeasuredFilters(i); }

protected:
    ~EQFList() override;
};

class VKCLIENT_API SYSList : public ZSDBList {
public:
    virtual const char* FieldName(unsigned i) = 0;
    // One row holds one setting whose type varies, so read this first to choose among TextValue,
    // RealValue and IntValue.
    virtual int32_t ValueType(unsigned i) = 0;
    virtual const char* TextValue(unsigned i) = 0;
    // Success is reported apart from the value, so 0 remains a legitimate reading. Test the result
    // before using *out.
    virtual bool RealValue(unsigned i, float* out) = 0;
    virtual bool IntValue(unsigned i, int* out) = 0;
    virtual const char* Units(unsigned i) = 0;

    const char* Name(unsigned i) { return FieldName(i); }
    // Passes on both the value and the success flag of RealValue.
    bool FloatValue(unsigned i, float* out) { return RealValue(i, out); }

protected:
    ~SYSList() override;
};

class VKCLIENT_API AFMList : public ZSDBList {
public:
    virtual const char* FileName(unsigned i) = 0;
    virtual int64_t CreationTime(unsigned i) = 0;
    virtual double SampleRate(unsigned i) = 0;
    virtual int32_t AfmInt(unsigned i) = 0;
    virtual int32_t ExtraInt1(unsigned i) = 0;
    // Takes two indexes, the row and then the dimension within it. Both are unsigned, so the
    // compiler will not notice if they are swapped.
    virtual double DimValueA(unsigned i, unsigned dimension) = 0;
    virtual double DimValueB(unsigned i, unsigned dimension) = 0;
    virtual int32_t DimCount(unsigned i, unsigned dimension) = 0;
    // A slot of its own that does not forward to ExtraInt1, so an implementation must define both.
    virtual int32_t ExtraInt1Again(unsigned i) = 0;
    virtual int32_t ExtraInt2(unsigned i) = 0;
    virtual const char* AfmText1(unsigned i) = 0;
    virtual const char* AfmText2(unsigned i) = 0;
    virtual const char* AfmText3(unsigned i) = 0;

    const char* Name(unsigned i) { return FileName(i); }

protected:
    ~AFMList() override;
};

class VKCLIENT_API EVLList : public ZSDBList {
public:
    virtual const char* FileName(unsigned i) = 0;
    virtual int64_t CreationTime(unsigned i) = 0;
    virtual int32_t Events(unsigned i) = 0;
    virtual double Duration(unsigned i) = 0;
    // Version is text, so comparing two of them needs a string comparison, not a pointer or
    // numeric one.
    virtual const char* Version(unsigned i) = 0;
    virtual const char* Description(unsigned i) = 0;

    const char* Name(unsigned i) { return FileName(i); }

protected:
    ~EVLList() override;
};

// Adds just one text to the file name and creation time, and has no sample rate or bit depth, so
// code shared between list kinds cannot count on those columns.
class VKCLIENT_API OKMList : public ZSDBList {
public:
    virtual const char* FileName(unsigned i) = 0;
    virtual int64_t CreationTime(unsigned i) = 0;
    virtual const char* InfoText(unsigned i) = 0;

    const char* Name(unsigned i) { return FileName(i); }

protected:
    ~OKMList() override;
};
