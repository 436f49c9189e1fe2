// The abstract connection to a rendering server. The order of the virtual operations is the
// table of virtual operations (slots 0 to 113) and must not change.
#pragma once

#include "QsaVaneTypes.h"

// Gives a program one set of calls for driving a rendering server, whatever transport carries
// them. A transport derives from QsaVaneUni and implements its pure virtual operations;
// QsaVaneSelectInterface holds a pointer to one and passes it to callers. What an operation hands
// out goes back through the same connection: waves through close_wave, lists through the matching
// Release call. Addresses from the MakeAddress calls are the first argument of the typed parameter
// calls. The closing part numbers many of the operations, and QsaTransportCode folds such a number
// into an error code. The list classes are only named here, so calling their getters needs
// ZSDBList.h.
class ZSDBList;
class AHMList;
class WAVList;
class CHLList;
class EQFList;
class SYSList;
class AFMList;
class EVLList;
class OKMList;

// Slot numbers count the destructor as slot 0, so init is 1 and Execute is 113. A compiled caller
// stores the slot and not the name: an operation inserted before locate_head (slot 7) would send
// its old callers to the wrong function. Under the Itanium C++ ABI, used by GCC on Linux, a
// virtual destructor fills two table entries, so from init on a raw table index is one above the
// slot number.
class VKCLIENT_API QsaVaneUni {
public:
    // Declaring a copy constructor suppresses the implicit default constructor, so derived classes
    // need this one spelled out.
    QsaVaneUni() = default;
    QsaVaneUni(const QsaVaneUni&) = default;
    // Copies nothing, since the class has no data members. The defaulted assignment of a derived
    // class calls this for its base part and then assigns its own members.
    QsaVaneUni& operator=(const QsaVaneUni&) { return *this; }

    // Listener and scene operations (slots 0 to 25)
    virtual ~QsaVaneUni();
    virtual int init(int driver, int head, int sources, int flags) = 0;
    virtual int update_audio() = 0;
    virtual int hold_audio(int flag) = 0;
    virtual int close(int driver, int head) = 0;
    // Returns nothing, so unlike close it cannot report a failure to the caller.
    virtual void close_all() = 0;
    // The void pointer says nothing of its element type, so caller and transport must agree on it
    // through type and count. The other define_ calls that take values follow the same pattern.
    virtual int define_head(int head, int type, int count, void* values) = 0;
    // The array comes without a length, so the caller must supply as many floats as the transport
    // reads.
    virtual int locate_head(int head, const float* pose) = 0;
    virtual int select_source(int source, int channel) = 0;
    virtual int direct_source(int source, float a, float b) = 0;
    virtual int define_source(int source, int type, int count, void* values) = 0;
    virtual int locate_source(int source, const float* pose) = 0;
    virtual int amplfy_source(int source, float gain) = 0;
    // The reading goes to *level, which leaves the int result free for a status.
    virtual int pmeter_source(int source, float* level) = 0;
    virtual int define_medium(int medium, int type, int count, void* values) = 0;
    virtual int define_router(int router, int type, int count, void* values) = 0;
    virtual int set_rel_pos(int a, int b, float x, float y, float z) = 0;
    virtual int get_polar(int a, int b, int c) = 0;
    // Mirrors define_head with the data flowing the other way: out is the caller's buffer, and
    // type and count must describe it correctly.
    virtual int query_head(int head, int type, int count, void* out) = 0;
    virtual int query_source(int source, int type, int count, void* out) = 0;
    virtual int query_medium(int medium, int type, int count, void* out) = 0;
    virtual int query_router(int router, int type, int count, void* out) = 0;
    virtual int query_system(int system, int type, int count, void* out) = 0;
    virtual int test_avane(int head) = 0;
    virtual int reset_avane(int head) = 0;
    // Has a slot but no number in QsaFn, unlike its neighbours test_avane (21) and reset_avane
    // (22).
    virtual int client_nap(int milliseconds) = 0;

    // Messages, versions, values (26 to 29)
    virtual int fetch_message(int index, char* buffer, int length) = 0;
    virtual int fetch_error(int index, char* buffer, int length) = 0;
    virtual int fetch_version(int id, char* buffer, int length) = 0;
    // The value itself is the return value, so there is no separate place for a status.
    virtual int fetch_value(int what) = 0;

    // Waves (30 to 33)
    virtual QsaWaveHandle* open_wave(const char* name, int mode) = 0;
    // The descriptor is packed to 4-byte alignment, which keeps it at 52 bytes; with natural
    // 8-byte alignment its 64-bit fields would move. Fill size from sizeof(QsaWaveOpenDesc).
    virtual QsaWaveHandle* open_wave_ex(const char* name, const QsaWaveOpenDesc* desc,
                                        int size) = 0;
    // value is read-only, so a command can report back only through its result or the handle,
    // which is writable. The handle's user field stays the caller's across these calls.
    virtual int ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) = 0;
    // Must be called on the transport that opened the wave, because that transport made the handle
    // and its private bytes. The handle must not be used afterwards.
    virtual int close_wave(QsaWaveHandle* wave) = 0;

    // Event clock (34 to 41)
    virtual int set_clock(int a, double time) = 0;
    virtual int get_clock(int a, double* out) = 0;
    virtual int sync_clock(int a, int b, double time) = 0;
    virtual int queue_events(int a, double time, int b) = 0;
    virtual int set_events() = 0;
    virtual int clear_events(int a, double from, double to) = 0;
    virtual int load_events(int a, const char* file) = 0;
    virtual int save_events(int a, const char* file) = 0;

    // Legacy serial operations (42 to 46)
    virtual int send_midi(int source, const unsigned char* bytes) = 0;
    virtual int set_midi(int source, int mode, const char* file) = 0;
    virtual int msg_midi(int source, int type, int channel, int data1, int data2) = 0;
    virtual int define_dplr(int a, int b, float value) = 0;
    virtual int set_dplr(int a, float value) = 0;

    // Server file store (47 to 51)
    virtual int WriteFileChunk(const char* name, int type, int offset, int length,
                               const unsigned char* data) = 0;
    virtual int QueryFile(const char* name, int mode, int offset, unsigned* size,
                          unsigned char* out) = 0;
    virtual int RenameFile(const char* oldName, int oldType, const char* newName, int newType) = 0;
    virtual int RemoveFile(const char* name, int type) = 0;
    // Has no result, so a caller cannot learn from this call whether the entry was updated.
    virtual void UpdateDatabaseEntry(const char* name, int kind) = 0;

    // Server lists (52 to 70)
    virtual bool GetServerText(int kind, char* buffer, int length) = 0;
    // Returns the base type; check WhatAmI() before casting to a concrete list. Give the pointer
    // back with ReleaseList: the protected destructor stops callers from deleting it.
    virtual ZSDBList* GetList(int kind) = 0;
    virtual void ReleaseList(ZSDBList* list) = 0;
    // The typed pairs start with AHM and then WAV, while ZSDBListKind numbers WAV 0 and AHM 1, so
    // a slot cannot be computed from a kind.
    virtual AHMList* GetAHMList() = 0;
    virtual void ReleaseAHMList(AHMList* list) = 0;
    virtual WAVList* GetWAVList() = 0;
    virtual void ReleaseWAVList(WAVList* list) = 0;
    virtual CHLList* GetCHLList() = 0;
    virtual void ReleaseCHLList(CHLList* list) = 0;
    virtual EQFList* GetEQFList() = 0;
    virtual void ReleaseEQFList(EQFList* list) = 0;
    virtual SYSList* GetSYSList() = 0;
    virtual void ReleaseSYSList(SYSList* list) = 0;
    virtual AFMList* GetAFMList() = 0;
    virtual void ReleaseAFMList(AFMList* list) = 0;
    virtual EVLList* GetEVLList() = 0;
    virtual void ReleaseEVLList(EVLList* list) = 0;
    virtual OKMList* GetOKMList() = 0;
    virtual void ReleaseOKMList(OKMList* list) = 0;

    // Address makers (71 to 85)
    virtual ServerAddress MakeAddress1() = 0;
    virtual ServerAddress MakeAddress2(int a) = 0;
    virtual ServerAddress MakeAddress3(int a) = 0;
    virtual ServerAddress MakeAddress4(int a) = 0;
    // A ServerAddress has room for five values, and its valid() accepts only counts 0 to 5 and
    // kinds 1 to 16. With no status returned, valid() is the check a caller has on the result.
    virtual ServerAddress MakeAddress5(int a, int b, const int* more, int n) = 0;
    virtual ServerAddress MakeAddress6(int a, int b, int c) = 0;
    virtual ServerAddress MakeAddress7(int a) = 0;
    virtual ServerAddress MakeAddress8(int a) = 0;
    virtual ServerAddress MakeAddress9(int a, int b) = 0;
    virtual ServerAddress MakeAddress10() = 0;
    // The names skip 11 but the slots do not: MakeAddress10 is slot 80 and this is slot 81.
    virtual ServerAddress MakeAddress12() = 0;
    virtual ServerAddress MakeAddress13(int a) = 0;
    virtual ServerAddress MakeAddress14(int a) = 0;
    virtual ServerAddress MakeAddress15(int a) = 0;
    virtual ServerAddress MakeAddress16(int a, int b, const int* more, int n) = 0;

    // Typed parameter calls (86 to 103)
    virtual bool GetInt(const ServerAddress& addr, int param, int* out) = 0;
    virtual bool GetDouble(const ServerAddress& addr, int param, double* out) = 0;
    virtual bool GetText(const ServerAddress& addr, int param, char* buffer, int length,
                         int* lengthOut) = 0;
    // The caller owns out and states its room in capacity; the number of values comes back
    // separately through countOut, as the bool carries only success or failure.
    virtual bool GetDoubleArray(const ServerAddress& addr, int param, double* out, int capacity,
                                int* countOut) = 0;
    virtual bool GetIntArray(const ServerAddress& addr, int param, int* out, int capacity,
                             int* countOut) = 0;
    virtual bool SetInt(const ServerAddress& addr, int param, int value) = 0;
    virtual bool SetDouble(const ServerAddress& addr, int param, double value) = 0;
    virtual bool SetText(const ServerAddress& addr, int param, const char* text) = 0;
    virtual bool SetDoubleArray(const ServerAddress& addr, int param, const double* values,
                                int count) = 0;
    virtual bool SetIntArray(const ServerAddress& addr, int param, const int* values,
                             int count) = 0;
    virtual bool SendCommandText(const ServerAddress& addr, const char* text, int command) = 0;
    virtual bool SetFlag(const ServerAddress& addr, int param, bool flag) = 0;
    virtual bool GetCommandText(const ServerAddress& addr, char* buffer, int length,
                                int* lengthOut) = 0;
    virtual bool GetFlag(const ServerAddress& addr, int param, bool* out) = 0;
    virtual bool GetTextAndInt(const ServerAddress& addr, int param, char* buffer, int length,
                               int* lengthOut, int* value) = 0;
    virtual bool GetStatus(const ServerAddress& addr, int param, int* out) = 0;
    virtual bool CreateByName(const ServerAddress& addr, const char* name, int* id) = 0;
    virtual bool ListIds(const ServerAddress& addr, int* out, int capacity, int* countOut) = 0;

    // Extended poses (104, 105) and recorders (106 to 109)
    virtual int locate_head_ex(int head, const QsaPoseEx* pose) = 0;
    // The record starts with its own size, which the caller sets to kQsaPoseExSize: two leading
    // words and five groups of eight make 42 words, or 168 bytes.
    virtual int locate_source_ex(int source, const QsaPoseEx* pose) = 0;
    // The new recorder's number arrives through *id, and the three calls below take it. Create
    // therefore comes first, and saving has to come before destroy_recorder.
    virtual int create_recorder(const int* configuration, int* id) = 0;
    virtual int ctrl_recorder(int id, int command) = 0;
    virtual int save_recording(int id, const char* name) = 0;
    virtual int destroy_recorder(int id) = 0;

    // Texts and descriptions (110 to 113)
    virtual const char* ErrorText(int code) = 0;
    virtual bool ServerDescription(int kind, QsaServerDescription* desc) = 0;
    virtual bool ConnectionDescription(QsaConnectionDescription* desc) = 0;
    // Generic call with one text, one array of reals and one of ints in each direction. Input
    // arrays carry counts, but textIn does not, so its end is its terminating zero. Each output
    // has its own capacity and its own count or length.
    virtual bool Execute(const ServerAddress* addr, int cls, int command, bool flag,
                         const char* textIn, const double* realsIn, int realsInCount,
                         const int* intsIn, int intsInCount, char* textOut, int textCapacity,
                         int* textLengthOut, double* realsOut, int realsCapacity,
                         int* realsCountOut, int* intsOut, int intsCapacity, int* intsCountOut) = 0;
};

// The client library version (2.8).
extern "C" VKCLIENT_API float QsaVaneUniVersion();
// Compiled into the including program, whereas QsaVaneUniVersion() is answered by the loaded
// library, so the two can differ. Compare with 2.8f: the double 2.8 is not equal to this float.
constexpr float kVkClientVersion = 2.8f;

// Function numbers (message ids) of the operations.
namespace QsaFn {
// kNames in QsaFnNames.h repeats these numbers, so a new one belongs in both places. They are not
// slots: locate_head is number 6 in slot 7, define_head number 41 in slot 6. The numbers 18 to 20,
// 23 and 45 are unassigned.
enum : int {
    init = 1,
    update_audio = 2,
    hold_audio = 3,
    close = 4,
    close_all = 5,
    locate_head = 6,
    select_source = 7,
    direct_source = 8,
    locate_source = 9,
    amplfy_source = 10,
    pmeter_source = 11,
    set_rel_pos = 12,
    get_polar = 13,
    fetch_message = 14,
    fetch_error = 15,
    fetch_version = 16,
    fetch_value = 17,
    test_avane = 21,
    reset_avane = 22,
    set_clock = 24,
    get_clock = 25,
    sync_clock = 26,
    queue_events = 27,
    set_events = 28,
    clear_events = 29,
    send_midi = 30,
    set_midi = 31,
    msg_midi = 32,
    WriteFileChunk = 33,
    QueryFile = 34,
    RenameFile = 35,
    RemoveFile = 36,
    UpdateDatabaseEntry = 37,
    open_wave = 38,
    ctrl_wave = 39,
    close_wave = 40,
    define_head = 41,
    define_source = 42,
    define_medium = 43,
    define_router = 44,
    ServerDescription = 46,
    load_events = 47,
    save_events = 48,
    open_wave_ex = 49,
    Execute = 50,
    query_head = 51,
    query_source = 52,
    query_router = 53,
    locate_head_ex = 54,
    locate_source_ex = 55,
    query_medium = 56,
    query_system = 57,
    define_dplr = 58,
    set_dplr = 59,
};
// Name of an operation by function number, or null.
VKCLIENT_API const char* Name(int f);
// Function number of an operation name, or 0.
VKCLIENT_API int FromName(const char* name);
} // namespace QsaFn

// Transport error code -(1000 + 100 t + f).
constexpr int QsaTransportCode(int family, int function) {
    // RPC (4) with define_head (41) gives -(1000 + 400 + 41) = -1441. Functions must stay below
    // 100: None with 100 would give -1200, the same as RS232 with 0.
    return -(1000 + 100 * family + function);
}
namespace QsaFamily {
// Values are the hundreds digit of a transport code, so RS232 failures span -1200 to -1299.
enum : int { None = 1, RS232 = 2, Serialization = 3, RPC = 4 };
}
