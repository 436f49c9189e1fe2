// Bodies shared by every transport of the library, and the transport name.
#pragma once

#include "QsaVaneUni.h"

// Base for the concrete transports: they supply the connection and Execute, and inherit the
// naming, texts, addresses and typed calls declared here. A concrete constructor stores its name
// through SetTransportName; from then on TransportName and ErrorText read it. The texts are built
// on the virtual query_system and ServerDescription, so overriding those changes what
// fetch_version and GetServerText report.
class VKCLIENT_API QsaVaneUniInternal : public QsaVaneUni {
public:
    // Only empties the name. A transport that does not set one gets error texts with empty
    // parentheses for codes 0 and -6.
    QsaVaneUniInternal();
    // Virtual through the base, so the selection object can delete a transport by its QsaVaneUni
    // pointer and still run the concrete destructor.
    ~QsaVaneUniInternal() override;

    // Points into this object, so the text must not be used after the transport is deleted.
    const char* TransportName() const { return name_; }

    // Blocks the calling thread and involves no server, so it works the same on a transport
    // without a connection.
    int client_nap(int milliseconds) override;
    // Answers -1 for a null buffer, -2 for a length below 1, 1 when text was written and 0 when
    // the text is empty, as with a length of 1, where only the terminator fits.
    int fetch_version(int id, char* buffer, int length) override;

    // False for a null buffer or an empty revision. A length of 0 or less gives true with nothing
    // written, so true alone does not promise text in the buffer.
    bool GetServerText(int kind, char* buffer, int length) override;
    // Each Get below is paired with a Release for the same list type; hand a list back to the one
    // that matches.
    ZSDBList* GetList(int kind) override;
    void ReleaseList(ZSDBList* list) override;
    AHMList* GetAHMList() override;
    void ReleaseAHMList(AHMList* list) override;
    WAVList* GetWAVList() override;
    void ReleaseWAVList(WAVList* list) override;
    CHLList* GetCHLList() override;
    void ReleaseCHLList(CHLList* list) override;
    EQFList* GetEQFList() override;
    void ReleaseEQFList(EQFList* list) override;
    SYSList* GetSYSList() override;
    void ReleaseSYSList(SYSList* list) override;
    AFMList* GetAFMList() override;
    void ReleaseAFMList(AFMList* list) override;
    EVLList* GetEVLList() override;
    void ReleaseEVLList(EVLList* list) override;
    OKMList* GetOKMList() override;
    void ReleaseOKMList(OKMList* list) override;

    // Addresses are returned by value, so the caller has nothing to release.
    ServerAddress MakeAddress1() override;
    ServerAddress MakeAddress2(int a) override;
    ServerAddress MakeAddress3(int a) override;
    ServerAddress MakeAddress4(int a) override;
    ServerAddress MakeAddress5(int a, int b, const int* more, int n) override;
    ServerAddress MakeAddress6(int a, int b, int c) override;
    ServerAddress MakeAddress7(int a) override;
    ServerAddress MakeAddress8(int a) override;
    ServerAddress MakeAddress9(int a, int b) override;
    ServerAddress MakeAddress10() override;
    ServerAddress MakeAddress12() override;
    ServerAddress MakeAddress13(int a) override;
    ServerAddress MakeAddress14(int a) override;
    ServerAddress MakeAddress15(int a) override;
    ServerAddress MakeAddress16(int a, int b, const int* more, int n) override;

    // Test the result before using *out: a transport whose Execute answers false, as the null one
    // does, may have written nothing.
    bool GetInt(const ServerAddress& addr, int param, int* out) override;
    bool GetDouble(const ServerAddress& addr, int param, double* out) override;
    bool GetText(const ServerAddress& addr, int param, char* buffer, int length,
                 int* lengthOut) override;
    bool GetDoubleArray(const ServerAddress& addr, int param, double* out, int capacity,
                        int* countOut) override;
    bool GetIntArray(const ServerAddress& addr, int param, int* out, int capacity,
                     int* countOut) override;
    bool SetInt(const ServerAddress& addr, int param, int value) override;
    bool SetDouble(const ServerAddress& addr, int param, double value) override;
    bool SetText(const ServerAddress& addr, int param, const char* text) override;
    bool SetDoubleArray(const ServerAddress& addr, int param, const double* values,
                        int count) override;
    bool SetIntArray(const ServerAddress& addr, int param, const int* values, int count) override;
    bool SendCommandText(const ServerAddress& addr, const char* text, int command) override;
    bool SetFlag(const ServerAddress& addr, int param, bool flag) override;
    bool GetCommandText(const ServerAddress& addr, char* buffer, int length,
                        int* lengthOut) override;
    bool GetFlag(const ServerAddress& addr, int param, bool* out) override;
    bool GetTextAndInt(const ServerAddress& addr, int param, char* buffer, int length,
                       int* lengthOut, int* value) override;
    bool GetStatus(const ServerAddress& addr, int param, int* out) override;
    bool CreateByName(const ServerAddress& addr, const char* name, int* id) override;
    bool ListIds(const ServerAddress& addr, int* out, int capacity, int* countOut) override;

    int create_recorder(const int* configuration, int* id) override;
    int ctrl_recorder(int id, int command) override;
    int save_recording(int id, const char* name) override;
    int destroy_recorder(int id) override;

    // Null when the code has no text, for instance -9. Otherwise the text lies in a buffer that
    // the next call on the same thread overwrites, even one on another transport, so copy it to
    // keep it.
    const char* ErrorText(int code) override;

protected:
    // Written once by each concrete constructor (at most 63 characters kept).
    void SetTransportName(const char* name);

private:
    // One Execute exchange with scratch room for every output a typed call does not read.
    struct ExecOut {
        // A field left at its default marks an output the typed call does not read. A pointer and
        // its capacity belong together and must be set as a pair.
        char* text = nullptr;
        int textCapacity = 0;
        int* textLength = nullptr;
        double* reals = nullptr;
        int realsCapacity = 0;
        int* realsCount = nullptr;
        int* ints = nullptr;
        int intsCapacity = 0;
        int* intsCount = nullptr;
    };
    // The output record is passed by value, so a typed call can build it in place and needs
    // nothing from it afterwards; results arrive through its pointers.
    bool exec(const ServerAddress& addr, int cls, int command, const char* text,
              const double* reals, int realsCount, const int* ints, int intsCount, ExecOut out);

    // Kept inside the object and private, so it is written through SetTransportName, which cuts a
    // long name and always terminates it.
    char name_[64];
};

// Formats the text of an error code into buf (at most size - 1 characters). False when the code
// has no text. `transport` fills the texts of codes 0 and -6.
VKCLIENT_API bool QsaFormatErrorText(int code, const char* transport, char* buf, size_t size);
