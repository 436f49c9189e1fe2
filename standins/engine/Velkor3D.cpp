// Entry points of the local engine library.
#include "EngineConnection.h"

#include <new>

#ifndef VELKOR3D_VERSION_TEXT
#define VELKOR3D_VERSION_TEXT "2.000"
#endif

// C linkage keeps the exported names unmangled, so a client can look them up as written.
#define VELKOR3D_API extern "C" __attribute__((visibility("default")))

VELKOR3D_API const char* Velkor3DEngineDLLVersion() {
    return VELKOR3D_VERSION_TEXT;
}

#ifndef VELKOR3D_NO_CREATE
VELKOR3D_API QsaVaneUni* QsaVaneEngineCreate() {
    return new (std::nothrow) EngineConnection;
}
#endif

// Pass only an engine from QsaVaneEngineCreate; null does nothing.
VELKOR3D_API void QsaVaneEngineDelete(QsaVaneUni* engine) {
    delete engine;
}
