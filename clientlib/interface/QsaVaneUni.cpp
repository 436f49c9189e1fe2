/*
 * Reports the client library's version and maps operation numbers to names and back; an unknown or
 * null name gives 0.
 */
#include "QsaVaneUni.h"
#include "QsaFnNames.h"

#include <cstring>

QsaVaneUni::~QsaVaneUni() = default;

extern "C" float QsaVaneUniVersion() {
    return kVkClientVersion;
}

const char* QsaFn::Name(int f) {
    return NameOf(f);
}

int QsaFn::FromName(const char* name) {
    if (!name) return 0;
    for (const auto& e : kNames)
        if (std::strcmp(e.name, name) == 0) return e.f;
    return 0;
}
