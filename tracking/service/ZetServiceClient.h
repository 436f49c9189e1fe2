// Client of the tracking service's remote procedure interface. Every wrapper returns -1002 when
// not bound (no call is made), -1000 when the call fails (no answer, lost connection, bad stub
// data), else 0 when the service answered true and -1 when it answered false. Out arrays and
// texts take at most the size asked for; texts are always terminated. One thread at a time.
#pragma once

#include "AttributeDescriptor.h"
#include "MappingId.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace rpc {
class ClientBinding;
}

class ZetServiceClient {
public:
    enum : int {
        kAlreadyBound = -4,
        kCallFailed = -1000,
        kBindFailed = -1001,
        kNotBound = -1002,
    };

    ZetServiceClient();
    ~ZetServiceClient();
    ZetServiceClient(const ZetServiceClient&) = delete;
    ZetServiceClient& operator=(const ZetServiceClient&) = delete;

    // host: null for "localhost", or "name[:port]"; port 0 keeps the port member.
    int Bind(const char* host, int port);
    int Unbind();
    bool IsBound() const { return bound_; }
    const char* Host() const { return host_.get(); }
    int Port() const { return port_; }
    // Time limits of later binds' calls (the relay keeps them short).
    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds call);

    int Procedure0();
    // The float received; 0 when not bound or the call failed.
    float Procedure1();
    int Procedure2(int a, int b);
    int IsOpen(int id);
    int Procedure4(int id, int* a, int* b);
    int Close(int id);
    int Procedure6(int id);
    int Procedure7(int id);
    int Procedure7(); // sends 0
    int Procedure8(int id);
    int Procedure9(int id);
    int Procedure10(int id, int* out);
    int GetMessage(int id, int index, int64_t* time, int* level, int size, char* text);
    int SetAttributeInt(int id, int attr, int value);
    int SetAttributeFloatArray(int id, int attr, int count, const float* v);
    int SetAttributeString(int id, int attr, const char* text);
    int GetAttributeInt(int id, int attr, int* value);
    int GetAttributeFloatArray(int id, int attr, int count, float* v);
    int GetAttributeString(int id, int attr, int length, char* text);
    int GetNumAvailableAttributes(int id, int* n);
    int GetAvailableAttributes(int id, int n, AttributeDescriptor* out);
    int SetMapping(MappingId m, int a, int b);
    int GetMapping(MappingId m, int* id, int* station);
    int GetMappingSize(int* n);
    int GetMappingList(int n, MappingId* out);
    int AddFilter(MappingId m, int type);
    int ClearFilters(MappingId m);
    int ClearFilter(MappingId m, int index);
    int GetNumFilters(MappingId m, int* n);
    int GetFilterType(MappingId m, int index, int* type);
    int MoveFilter(MappingId m, int index, int up);
    int EnableFilter(MappingId m, int index, bool enable);
    int GetFilterEnabled(MappingId m, int index, bool* enabled);
    int SetFilterAttributeInt(MappingId m, int filter, int attr, int value);
    int SetFilterAttributeDouble(MappingId m, int filter, int attr, double value);
    int SetFilterAttributeFloatArray(MappingId m, int filter, int attr, int count, const float* v);
    int SetFilterAttributeString(MappingId m, int filter, int attr, const char* text);
    int GetFilterAttributeInt(MappingId m, int filter, int attr, int* value);
    int GetFilterAttributeDouble(MappingId m, int filter, int attr, double* value);
    int GetFilterAttributeFloatArray(MappingId m, int filter, int attr, int count, float* v);
    int GetFilterAttributeString(MappingId m, int filter, int attr, int length, char* text);
    int GetNumAvailableFilterAttributes(MappingId m, int filter, int* n);
    int GetAvailableFilterAttributes(MappingId m, int filter, int n, AttributeDescriptor* out);

    int GetMappingPosition(MappingId m, float p[3]);
    int GetMappingEuler(MappingId m, float e[3]);
    int GetMappingQuaternion(MappingId m, float q[4]);

    class Call;

private:
    struct FreeText {
        void operator()(char* p) const;
    };

    std::unique_ptr<rpc::ClientBinding> binding_;
    bool bound_ = false;
    std::unique_ptr<char, FreeText> host_;
    int port_ = 5437;
    std::chrono::milliseconds connectTimeout_{5000};
    std::chrono::milliseconds callTimeout_{10000};
};
