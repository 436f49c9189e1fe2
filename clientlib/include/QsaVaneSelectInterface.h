// Chooses, makes, owns and destroys the transport through which a program reaches its server.
#pragma once

#include "QsaVaneUni.h"

// The parsed form of a VANECOM value.
struct VanecomChoice {
    enum Kind { Serial, TCP, USB, RPC, Engine } kind = Serial;
    bool hasHost = false;
    char host[100] = {};
    bool hasNumber = false;
    int number = 0;
};
VKCLIENT_API VanecomChoice ParseVanecom(const char* value);

class VKCLIENT_API QsaVaneSelectInterface {
public:
    enum QVUInterfaceType : int {
        Undefined = 0,
        VANECOM = 1,
        COM = 2,
        TCP = 3,
        USB = 4,
        RPC = 5,
        Engine = 6,
    };

    QsaVaneSelectInterface();
    explicit QsaVaneSelectInterface(QsaVaneUni* transport);
    QsaVaneSelectInterface(QVUInterfaceType type, const char* server, int service);
    // A copy refers to the same transport without owning it or the engine library.
    QsaVaneSelectInterface(const QsaVaneSelectInterface& other);
    QsaVaneSelectInterface& operator=(const QsaVaneSelectInterface& other);
    ~QsaVaneSelectInterface();

    QsaVaneUni& Ref();
    QsaVaneUni* Ptr();
    QsaVaneUni* operator->() { return Ptr(); }
    QsaVaneUni& operator*() { return Ref(); }

    bool SelectNewInteface(QVUInterfaceType type, const char* server, int service);
    bool UseExternalQVU(QsaVaneUni* transport);

    static const char* InterfaceString(QVUInterfaceType type);
    static QVUInterfaceType InterfaceTypeFromString(const char* text);

    // State, for tests and diagnostics.
    bool IsExternal() const { return external_; }
    bool IsEngineMade() const { return engineMade_; }
    bool HasTransport() const { return transport_ != nullptr; }

private:
    void create_interface();
    QsaVaneUni* create_dll_engine();
    void destroy_dll_engine(QsaVaneUni* transport);
    void destroy_qvu();
    void install(QsaVaneUni* transport);

    bool external_ = false;
    QsaVaneUni* transport_ = nullptr;
    void* engineLibrary_ = nullptr;
    bool engineMade_ = false;
};

extern VKCLIENT_API QsaVaneSelectInterface globalQsaVaneSelectInterface;
