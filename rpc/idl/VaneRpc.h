// The rendering server's remote procedure interface, shared by the client transport and the
// server. Its wire form, in IDL terms (all integers `long`, texts `[string] char*`):
//
//  [uuid(572facd8-f245-4a09-bad6-9ebd8e3fb57f), version(1.1)]
//   0 long Init(driver, head, sources, flags)
//   1 void LocateHead(head, [in] float pose[6])
//   2 void LocateSource(source, [in] float pose[6])
//   3 void UpdateAudio()
//   4 long Close(driver, head)
//   5 long HoldAudio(flag)
//   6 long DefineHeadValue(object, type, count, length, [in, size_is(length)] byte value[])
//   7 long DefineHead(object, type, count)
//   8 / 9   DefineSourceValue / DefineSource, as 6 / 7
//  10 void AmplfySource(source, [in] float gain)
//  11 long SelectSource(source, channel)
//  12 / 13 DefineMediumValue / DefineMedium, as 6 / 7
//  14 void CloseAll()
//  15 / 16 DefineRouterValue / DefineRouter, as 6 / 7
//  17 long FetchValue(what)
//  18 long FetchMessage(index, length, [out, string, size_is(length)] char text[])
//  19 long TestAvane(head)
//  20 long Reserved20()
//  21 long ResetAvane(head)
//  22 long OpenWave([in, string] char* name, mode, [out] byte handle[64])
//  23 long CloseWave(wave)
//  24 long CtrlWaveValue(source, wave, command, length, [in, size_is(length)] byte value[],
//                       [out] byte handle[64])
//  25 long CtrlWave(source, wave, command, [out] byte handle[64])
//  26 long Reserved26()
//  27 long QueryHead(object, type, count)
//  28 long WriteFileChunk([in, string] char* name, type, offset, length,
//                        [in, size_is(length)] byte data[])
//  29 long QueryFile([in, string] char* name, mode, offset, capacity, [out] unsigned long* size,
//                   [out, size_is(capacity), length_is(sent)] byte data[])
//                   (sent is *size when that fits the capacity, else 0)
//  30 long RenameFile([in, string] char* oldName, oldType, [in, string] char* newName, newType)
//  31 long RemoveFile([in, string] char* name, type)
//  32 void UpdateDatabaseEntry([in, string] char* name, kind)
//  33 long ServerDescription(kind, [out, string, size_is(1000)] char list[],
//                            [out, string, size_is(100)] char server[],
//                            [out, string, size_is(100)] char revision[])
//  34 long PmeterSource(source, [out] float* level)
//  35 long SetRelPos(a, b, [in] float x, y, z)
//  36 long FetchError(index, length, [out, string, size_is(length)] char text[])
//  37 long FetchVersion(id, length, [out, string, size_is(length)] char text[])
//  38 long SetClock(a, [in] double time)
//  39 long GetClock(a, [out] double* time)
//  40 long SyncClock(a, b, [in] double time)
//  41 long QueueEvents(a, [in] double time, b)
//  42 long SetEvents()
//  43 long ClearEvents(a, [in] double from, [in] double to)
//  44 long LoadEvents(a, [in, string] char* file)
//  45 long SaveEvents(a, [in, string] char* file)
//  46 long OpenWaveEx([in, string] char* name, flags, [in] byte descriptor[52],
//                    [out] byte handle[64])
//  47 long Execute(kind, count, [in] long values[5], class, command, flag,
//                 textLength, [in, size_is(textLength)] char text[],
//                 realCount, [in, size_is(realCount)] double reals[],
//                 intCount, [in, size_is(intCount)] long ints[],
//                 textCapacity, realCapacity, intCapacity,
//                 [out] long* textLength, [out, size_is(textCapacity), length_is(*)] char text[],
//                 [out] long* realCount, [out, size_is(realCapacity), length_is(*)] double reals[],
//                 [out] long* intCount, [out, size_is(intCapacity), length_is(*)] long ints[])
//  48 long QueryHeadValue(object, type, count, length, [out, size_is(length)] byte value[])
//  49 / 50 QuerySourceValue / QuerySource, as 48 / 27
//  51 / 52 QueryRouterValue / QueryRouter
//  53 void LocateHeadEx(head, size, [in, size_is(size)] byte record[])
//  54 void LocateSourceEx(source, size, [in, size_is(size)] byte record[])
//  55 / 56 QueryMediumValue / QueryMedium
//  57 / 58 QuerySystemValue / QuerySystem
#pragma once

#include "rpc/Uuid.h"

namespace vanerpc {

inline const rpc::SyntaxId& Interface() {
    static const rpc::SyntaxId s = rpc::MakeSyntax("572facd8-f245-4a09-bad6-9ebd8e3fb57f", 1, 1);
    return s;
}

constexpr uint16_t kBasePort = 5440;
constexpr size_t kHandleImage = 64;    // wave handle image
constexpr size_t kDescriptorSize = 52; // wave open descriptor
constexpr size_t kQueryRoom = 256;     // largest answer of the typed queries that cut their length

enum Op : uint16_t {
    Init = 0,
    LocateHead = 1,
    LocateSource = 2,
    UpdateAudio = 3,
    Close = 4,
    HoldAudio = 5,
    DefineHeadValue = 6,
    DefineHead = 7,
    DefineSourceValue = 8,
    DefineSource = 9,
    AmplfySource = 10,
    SelectSource = 11,
    DefineMediumValue = 12,
    DefineMedium = 13,
    CloseAll = 14,
    DefineRouterValue = 15,
    DefineRouter = 16,
    FetchValue = 17,
    FetchMessage = 18,
    TestAvane = 19,
    Reserved20 = 20,
    ResetAvane = 21,
    OpenWave = 22,
    CloseWave = 23,
    CtrlWaveValue = 24,
    CtrlWave = 25,
    Reserved26 = 26,
    QueryHead = 27,
    WriteFileChunk = 28,
    QueryFile = 29,
    RenameFile = 30,
    RemoveFile = 31,
    UpdateDatabaseEntry = 32,
    ServerDescription = 33,
    PmeterSource = 34,
    SetRelPos = 35,
    FetchError = 36,
    FetchVersion = 37,
    SetClock = 38,
    GetClock = 39,
    SyncClock = 40,
    QueueEvents = 41,
    SetEvents = 42,
    ClearEvents = 43,
    LoadEvents = 44,
    SaveEvents = 45,
    OpenWaveEx = 46,
    Execute = 47,
    QueryHeadValue = 48,
    QuerySourceValue = 49,
    QuerySource = 50,
    QueryRouterValue = 51,
    QueryRouter = 52,
    LocateHeadEx = 53,
    LocateSourceEx = 54,
    QueryMediumValue = 55,
    QueryMedium = 56,
    QuerySystemValue = 57,
    QuerySystem = 58,
    OpCount = 59,
};

} // namespace vanerpc
