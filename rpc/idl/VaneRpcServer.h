// Server side of the rendering server's procedure interface: unmarshals each procedure, hands it
// to a Handler and marshals the answer. Every handler call may come from several connection
// threads at once.
#pragma once

#include "VaneRpc.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vanerpc {

enum class Object { Head, Source, Medium, Router, System };
enum class TextKind { Message, Error, Version };

struct ExecuteIn {
    int32_t kind = 0, count = 0;
    int32_t values[5] = {};
    int32_t cls = 0, command = 0;
    bool flag = false;
    bool hasText = false; // a text of length 0 is none
    std::string text;
    std::vector<double> reals;
    std::vector<int32_t> ints;
    int32_t textCapacity = 0, realCapacity = 0, intCapacity = 0;
};

struct ExecuteOut {
    int32_t textLength = 0;
    std::string text; // at most textCapacity bytes are sent
    std::vector<double> reals;
    std::vector<int32_t> ints;
};

using HandleImage = uint8_t[kHandleImage];

class Handler {
public:
    virtual ~Handler() = default;

    virtual int Init(int driver, int head, int sources, int flags) = 0;
    virtual void Locate(Object kind, int object, const float pose[6]) = 0;
    virtual void LocateEx(Object kind, int object, std::span<const uint8_t> record) = 0;
    virtual void UpdateAudio() = 0;
    virtual int Close(int driver, int head) = 0;
    virtual void CloseAll() = 0;
    virtual int HoldAudio(int flag) = 0;
    virtual int TestAvane(int head) = 0;
    virtual int ResetAvane(int head) = 0;
    // `value` is null for the procedures without a value
    virtual int Define(Object kind, int object, int type, int count,
                       const std::vector<uint8_t>* value) = 0;
    // `out` is null for the procedures without a buffer; otherwise its size is the asked length
    virtual int Query(Object kind, int object, int type, int count, std::vector<uint8_t>* out) = 0;
    virtual void AmplfySource(int source, float gain) = 0;
    virtual int SelectSource(int source, int channel) = 0;
    virtual int PmeterSource(int source, float* level) = 0;
    virtual int SetRelPos(int a, int b, float x, float y, float z) = 0;
    virtual int FetchValue(int what) = 0;
    // fills `text` with at most length - 1 characters
    virtual int FetchText(TextKind kind, int index, size_t length, std::string& text) = 0;
    // `descriptor` is the 52-byte open descriptor of OpenWaveEx, or null
    virtual int OpenWave(const std::string& name, int mode, const uint8_t* descriptor,
                         HandleImage& handle) = 0;
    virtual int CloseWave(int wave) = 0;
    virtual int CtrlWave(int source, int wave, int command, const int32_t* value,
                         HandleImage& handle) = 0;
    virtual int WriteFileChunk(const std::string& name, int type, int offset,
                               const std::vector<uint8_t>& data) = 0;
    // `size` is what the server reports; `data` is sent only when it fits the capacity
    virtual int QueryFile(const std::string& name, int mode, int offset, uint32_t capacity,
                          uint32_t* size, std::vector<uint8_t>& data) = 0;
    virtual int RenameFile(const std::string& from, int fromType, const std::string& to,
                           int toType) = 0;
    virtual int RemoveFile(const std::string& name, int type) = 0;
    virtual void UpdateDatabaseEntry(const std::string& name, int kind) = 0;
    // texts of at most 999, 99 and 99 characters are sent
    virtual int ServerDescription(int kind, std::string& list, std::string& server,
                                  std::string& revision) = 0;
    virtual int SetClock(int a, double time) = 0;
    virtual int GetClock(int a, double* time) = 0;
    virtual int SyncClock(int a, int b, double time) = 0;
    virtual int QueueEvents(int a, double time, int b) = 0;
    virtual int SetEvents() = 0;
    virtual int ClearEvents(int a, double from, double to) = 0;
    virtual int LoadEvents(int a, const std::string& file) = 0;
    virtual int SaveEvents(int a, const std::string& file) = 0;
    virtual int Execute(const ExecuteIn& in, ExecuteOut& out) = 0;
};

// Largest buffers a client may ask the server to fill (router queries, file reads, texts).
constexpr uint32_t kMaxAnswer = 1u << 20;

// The runtime's dispatch function for the interface: 0, or the fault status.
uint32_t Dispatch(Handler& handler, uint16_t opnum, std::span<const uint8_t> in,
                  std::vector<uint8_t>& out);

} // namespace vanerpc
