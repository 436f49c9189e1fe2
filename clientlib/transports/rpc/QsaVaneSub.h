// Typed-call adapter of the remote procedure call transport: checks the legacy define, query and
// wave operations property by property and hands them to typed cores (slots 114 to 126) that take
// the value as a block of bytes.
#pragma once

#include "QsaVaneUniInternal.h"

// Turns untyped operations into calls whose value has a known byte length. The overrides keep the
// inherited signatures, where only type and count describe the data behind the pointer; the pure
// virtual cores add that length, and a derived class must supply them all before it can be
// created. The class holds no data of its own. Slots follow the order of declaration, so adding,
// moving or removing a virtual function here shifts the cores after it.
class VKCLIENT_API QsaVaneSub : public QsaVaneUniInternal {
public:
    int define_head(int head, int type, int count, void* values) override;
    int define_source(int source, int type, int count, void* values) override;
    int define_medium(int medium, int type, int count, void* values) override;
    int define_router(int router, int type, int count, void* values) override;
    int query_head(int head, int type, int count, void* out) override;
    int query_source(int source, int type, int count, void* out) override;
    int query_medium(int medium, int type, int count, void* out) override;
    int query_router(int router, int type, int count, void* out) override;
    int query_system(int system, int type, int count, void* out) override;
    // Returns a handle pointer, while the matching core returns an int and fills a handle passed
    // as out, so result and handle travel separately below this layer.
    QsaWaveHandle* open_wave(const char* name, int mode) override;
    QsaWaveHandle* open_wave_ex(const char* name, const QsaWaveOpenDesc* desc, int size) override;
    int ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) override;
    int close_wave(QsaWaveHandle* wave) override;

    // Typed cores (slots 114 to 126); lengths are in bytes.
    virtual int open_wave_typed(const char* name, int mode, QsaWaveHandle* out) = 0;
    virtual int open_wave_ex_typed(const char* name, const QsaWaveOpenDesc* desc, int size,
                                   QsaWaveHandle* out) = 0;
    // Takes the wave by number, whereas close_wave is given the handle pointer.
    virtual int close_wave_typed(int wave) = 0;
    virtual int ctrl_wave_typed(int source, int wave, QsaWaveHandle* out, int command,
                                int valueLength, const int* value) = 0;
    virtual int define_head_typed(int object, int type, int count, int length,
                                  const void* bytes) = 0;
    virtual int define_source_typed(int object, int type, int count, int length,
                                    const void* bytes) = 0;
    virtual int define_medium_typed(int object, int type, int count, int length,
                                    const void* bytes) = 0;
    virtual int define_router_typed(int object, int type, int count, int length,
                                    const void* bytes) = 0;
    // The query cores run head, source, router, medium, system in slots 122 to 126, but the define
    // cores put medium before router. Keep both orders: the signatures are equal, so a swap would
    // still compile.
    virtual int query_head_typed(int object, int type, int count, int length, void* buffer) = 0;
    virtual int query_source_typed(int object, int type, int count, int length, void* buffer) = 0;
    virtual int query_router_typed(int object, int type, int count, int length, void* buffer) = 0;
    virtual int query_medium_typed(int object, int type, int count, int length, void* buffer) = 0;
    virtual int query_system_typed(int object, int type, int count, int length, void* buffer) = 0;

private:
};
