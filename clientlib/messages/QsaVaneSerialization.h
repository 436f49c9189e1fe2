// Every operation as one binary message to the server, and for most an answer: the exchange
// with its retries and reconnects, and the per-operation mapping. The byte stream is the
// subclass's (slots 127 to 130 and 133).
#pragma once

#include "QsaVaneMessage.h"
#include "QsaVaneTypeSub.h"

#include <functional>
#include <mutex>

// Carries out the typed cores that QsaVaneTypeSub leaves open, and overrides the remaining
// operations directly. Define, query and wave calls therefore arrive after the base has checked
// them and split the value into text, integers and floats, while calls such as locate_head or
// set_clock come straight from the caller. The class stays abstract: a subclass supplies sending,
// receiving, reconnecting, closing and the stream name, and inherits the rest.
class VKCLIENT_API QsaVaneSerialization : public QsaVaneTypeSub {
public:
    QsaVaneSerialization();
    ~QsaVaneSerialization() override;

    int init(int driver, int head, int sources, int flags) override;
    int update_audio() override;
    int hold_audio(int flag) override;
    int close(int driver, int head) override;
    void close_all() override;
    // The pose is a bare pointer without a count, so the number of floats read is a fixed
    // agreement between the caller and the implementation.
    int locate_head(int head, const float* pose) override;
    int select_source(int source, int channel) override;
    int direct_source(int source, float a, float b) override;
    int locate_source(int source, const float* pose) override;
    int amplfy_source(int source, float gain) override;
    int pmeter_source(int source, float* level) override;
    int set_rel_pos(int a, int b, float x, float y, float z) override;
    int get_polar(int a, int b, int c) override;
    int test_avane(int head) override;
    int reset_avane(int head) override;
    int fetch_message(int index, char* buffer, int length) override;
    int fetch_error(int index, char* buffer, int length) override;
    int fetch_version(int id, char* buffer, int length) override;
    int fetch_value(int what) override;
    int set_clock(int a, double time) override;
    int get_clock(int a, double* out) override;
    int sync_clock(int a, int b, double time) override;
    int queue_events(int a, double time, int b) override;
    int set_events() override;
    int clear_events(int a, double from, double to) override;
    int load_events(int a, const char* file) override;
    int save_events(int a, const char* file) override;
    int send_midi(int source, const unsigned char* bytes) override;
    int set_midi(int source, int mode, const char* file) override;
    int msg_midi(int source, int type, int channel, int data1, int data2) override;
    int define_dplr(int a, int b, float value) override;
    int set_dplr(int a, float value) override;
    int WriteFileChunk(const char* name, int type, int offset, int length,
                       const unsigned char* data) override;
    int QueryFile(const char* name, int mode, int offset, unsigned* size,
                  unsigned char* out) override;
    int RenameFile(const char* oldName, int oldType, const char* newName, int newType) override;
    int RemoveFile(const char* name, int type) override;
    void UpdateDatabaseEntry(const char* name, int kind) override;
    int locate_head_ex(int head, const QsaPoseEx* pose) override;
    int locate_source_ex(int source, const QsaPoseEx* pose) override;
    bool ServerDescription(int kind, QsaServerDescription* desc) override;
    // The inputs come as pointer and count, while the outputs take a buffer, its capacity and a
    // pointer for the length. The result is a bool, unlike the int codes of most operations here.
    bool Execute(const ServerAddress* addr, int cls, int command, bool flag, const char* textIn,
                 const double* realsIn, int realsInCount, const int* intsIn, int intsInCount,
                 char* textOut, int textCapacity, int* textLengthOut, double* realsOut,
                 int realsCapacity, int* realsCountOut, int* intsOut, int intsCapacity,
                 int* intsCountOut) override;

    int open_wave_typed(const char* name, int mode, QsaWaveHandle* out) override;
    int open_wave_ex_typed(const char* name, const QsaWaveOpenDesc* desc, int size,
                           QsaWaveHandle* out) override;
    // Receives the wave number that the base class takes from the handle, not the handle itself.
    int close_wave_typed(int wave) override;
    int ctrl_wave_typed(int source, int wave, QsaWaveHandle* out, int command, int valueCount,
                        const int* value) override;
    // The integer and float pointers may refer to locals of the calling define_head, as with a
    // pair property, so the values have to be in the message before this returns. Arrays that a
    // property doesn't use come as null with a count of 0.
    int define_head_typed(int object, int type, int count, const char* text, int intCount,
                          const int* ints, int floatCount, const float* floats) override;
    int define_source_typed(int object, int type, int count, const char* text, int intCount,
                            const int* ints, int floatCount, const float* floats) override;
    int define_medium_typed(int object, int type, int count, const char* text, int intCount,
                            const int* ints, int floatCount, const float* floats) override;
    // Has no text or float arguments, because router properties carry integers at most. The
    // integer pointer can be the address of the caller's own count parameter, valid just for the
    // call.
    int define_router_typed(int object, int type, int count, int intCount,
                            const int* ints) override;
    // At most one of the three buffers is set by the base class, and the other two come as null
    // with capacity 0. The three length pointers refer to locals of the base's query helper, so
    // they are not null on that path.
    int query_head_typed(int object, int type, int count, char* buffer, int bufferLength,
                         unsigned* textLength, int* ints, int intCapacity, unsigned* intCount,
                         float* floats, int floatCapacity, unsigned* floatCount) override;
    int query_source_typed(int object, int type, int count, char* buffer, int bufferLength,
                           unsigned* textLength, int* ints, int intCapacity, unsigned* intCount,
                           float* floats, int floatCapacity, unsigned* floatCount) override;
    int query_router_typed(int object, int type, int count, char* buffer, int bufferLength,
                           unsigned* textLength, int* ints, int intCapacity, unsigned* intCount,
                           float* floats, int floatCapacity, unsigned* floatCount) override;
    int query_medium_typed(int object, int type, int count, char* buffer, int bufferLength,
                           unsigned* textLength, int* ints, int intCapacity, unsigned* intCount,
                           float* floats, int floatCapacity, unsigned* floatCount) override;
    int query_system_typed(int object, int type, int count, char* buffer, int bufferLength,
                           unsigned* textLength, int* ints, int intCapacity, unsigned* intCount,
                           float* floats, int floatCapacity, unsigned* floatCount) override;

    // The byte stream (slots 127 to 133).
    virtual bool SendBytes(const uint8_t* data, int length, bool flush) = 0;
    // Takes a length and returns only a bool, so a short read can't be reported as a byte count.
    virtual bool ReceiveBytes(uint8_t* data, int length) = 0;
    virtual bool Reconnect() = 0;
    virtual void CloseStream() = 0;
    // Virtual but not pure: a subclass that supplies just the byte stream gets this default, and
    // one that needs other handling of whole messages can replace it together with ReadMessage.
    virtual bool WriteMessage(const QsaMessage& message);
    virtual bool ReadMessage(QsaMessage& message, int expectedId);
    virtual const char* StreamName() = 0;

    // Replaces the sleep between write retries (milliseconds), for tests.
    void SetRetrySleep(std::function<void(int)> sleep);

protected:
    // Being constexpr, it can be used in constant expressions; the family is fixed here so callers
    // pass only the number within it.
    static constexpr int code(int f) { return QsaTransportCode(QsaFamily::Serialization, f); }

    // One request and its answer, under the lock, with the retries and reconnects.
    bool exchange(QsaMessage& request, QsaMessage& answer);
    // The exchange of a message whose answer is an int32 result: the result, or -(1300 + id).
    int requestResult(QsaMessage& request);
    // A message without an answer: 1, or -(1300 + id) after a second failed write.
    int oneWay(QsaMessage& request);

private:
    // The stream slots seen as the codec's byte stream.
    class StreamView : public QsaByteStream {
    public:
        // Keeps a reference and owns nothing, so a view must not outlive the transport it was made
        // from.
        explicit StreamView(QsaVaneSerialization& s) : s_(s) {}
        bool SendBytes(const uint8_t* data, int length, bool flush) override {
            // The call is virtual, so it reaches the stream of the concrete subclass even though
            // the view knows only this class.
            return s_.SendBytes(data, length, flush);
        }
        bool ReceiveBytes(uint8_t* data, int length) override {
            return s_.ReceiveBytes(data, length);
        }

    private:
        QsaVaneSerialization& s_;
    };

    // The message id is a parameter, so operations that share the index, buffer and length
    // arguments can share one body.
    int fetchText(int id, int index, char* buffer, int length);
    // Takes the argument list of the define cores with a message id in front, which lets head,
    // source and medium differ by that id alone.
    int defineTyped(int id, int object, int type, int count, const char* text, int intCount,
                    const int* ints, int floatCount, const float* floats);
    int queryTyped(int id, int object, int type, int count, char* buffer, int bufferLength,
                   unsigned* textLength, int* ints, int intCapacity, unsigned* intCount,
                   float* floats, int floatCapacity, unsigned* floatCount);
    int locateEx(int id, int object, const QsaPoseEx* pose);
    int waveAnswer(QsaMessage& request, QsaWaveHandle* out, int failure);

    // Recursive, so a method that already holds the lock can call another that takes it again on
    // the same thread; with a plain mutex that would be undefined behaviour, typically a deadlock.
    std::recursive_mutex mutex_;
    // Calling an empty std::function throws std::bad_function_call, so this needs a target before
    // a retry calls it.
    std::function<void(int)> sleep_;
};
