// Typed-call adapter of the message transports: checks the legacy define, query and wave
// operations property by property and hands them to typed cores (slots 114 to 126) that take
// the value as a text, an integer array and a float array.
#pragma once

#include "QsaVaneUniInternal.h"

// Keeps the untyped public operations and the typed transport side apart. Callers use the
// overrides with a void pointer; a subclass implements the pure virtual cores and needn't know
// which property has which value type. Wrong counts or pointers are mostly turned away before a
// core runs, but define_router passes unknown types through, so its core has to deal with them.
class VKCLIENT_API QsaVaneTypeSub : public QsaVaneUniInternal {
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
    QsaWaveHandle* open_wave(const char* name, int mode) override;
    // Returns null at once when desc is null; size is handed to the core unchecked.
    QsaWaveHandle* open_wave_ex(const char* name, const QsaWaveOpenDesc* desc, int size) override;
    int ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) override;
    int close_wave(QsaWaveHandle* wave) override;

    // Typed cores (slots 114 to 126).
    virtual int open_wave_typed(const char* name, int mode, QsaWaveHandle* out) = 0;
    virtual int open_wave_ex_typed(const char* name, const QsaWaveOpenDesc* desc, int size,
                                   QsaWaveHandle* out) = 0;
    virtual int close_wave_typed(int wave) = 0;
    // The value count is 1 with a value and 0 with null. The wave arrives as a number, next to the
    // handle structure for the core to use.
    virtual int ctrl_wave_typed(int source, int wave, QsaWaveHandle* out, int command,
                                int valueCount, const int* value) = 0;
    // The count is the caller's number and can differ from the array lengths: a property that
    // consists of a count alone has count 5, say, with both array counts 0. A pair has count 8
    // with one integer and one float.
    virtual int define_head_typed(int object, int type, int count, const char* text, int intCount,
                                  const int* ints, int floatCount, const float* floats) = 0;
    // The type can differ from the one the caller used, since define_source maps some calls to a
    // neighbouring property, such as 1 without values to 2.
    virtual int define_source_typed(int object, int type, int count, const char* text, int intCount,
                                    const int* ints, int floatCount, const float* floats) = 0;
    virtual int define_medium_typed(int object, int type, int count, const char* text, int intCount,
                                    const int* ints, int floatCount, const float* floats) = 0;
    virtual int define_router_typed(int object, int type, int count, int intCount,
                                    const int* ints) = 0;
    // Capacities are in elements of the buffer's type, and equal the caller's count for the one
    // buffer in use. With no buffer at all, the core is still called and its result returned.
    virtual int query_head_typed(int object, int type, int count, char* buffer, int bufferLength,
                                 unsigned* textLength, int* ints, int intCapacity,
                                 unsigned* intCount, float* floats, int floatCapacity,
                                 unsigned* floatCount) = 0;
    virtual int query_source_typed(int object, int type, int count, char* buffer, int bufferLength,
                                   unsigned* textLength, int* ints, int intCapacity,
                                   unsigned* intCount, float* floats, int floatCapacity,
                                   unsigned* floatCount) = 0;
    virtual int query_router_typed(int object, int type, int count, char* buffer, int bufferLength,
                                   unsigned* textLength, int* ints, int intCapacity,
                                   unsigned* intCount, float* floats, int floatCapacity,
                                   unsigned* floatCount) = 0;
    virtual int query_medium_typed(int object, int type, int count, char* buffer, int bufferLength,
                                   unsigned* textLength, int* ints, int intCapacity,
                                   unsigned* intCount, float* floats, int floatCapacity,
                                   unsigned* floatCount) = 0;
    virtual int query_system_typed(int object, int type, int count, char* buffer, int bufferLength,
                                   unsigned* textLength, int* ints, int intCapacity,
                                   unsigned* intCount, float* floats, int floatCapacity,
                                   unsigned* floatCount) = 0;

private:
    using QueryCore = int (QsaVaneTypeSub::*)(int, int, int, char*, int, unsigned*, int*, int,
                                              unsigned*, float*, int, unsigned*);
    // Selects which typed pointer receives the caller's buffer. Nothing is for integer properties
    // queried without a buffer.
    enum class Read { Text, Ints, Floats, Nothing };
    // Joins the query operations to their cores: they check type, count and buffer first, since
    // this helper does no checks of its own.
    int query(QueryCore core, int object, int type, int count, void* out, Read read);
};
