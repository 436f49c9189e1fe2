/*
 * Chooses, creates and frees the transport that carries the client's calls. A transport is made
 * lazily: Ref and Ptr call create_interface, which parses VANECOM once and keeps the result until
 * destroy_qvu drops it, while SelectNewInteface and UseExternalQVU replace it at once. Two flags
 * record who owns the current transport: external_ for a borrowed one, engineMade_ for one the
 * engine library made, and neither for one freed with delete. The engine library is opened on
 * demand, and its handle outlives the transports made from it.
 */
#include "QsaVaneSelectInterface.h"

#include "TransportFactory.h"
#include "platform/MessageBox.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <iterator>
#include <link.h>
#include <locale.h>
#include <string>

// Construction opens nothing; VANECOM is read at the first Ref or Ptr, so a program can still set
// the variable or select a transport before that.
QsaVaneSelectInterface globalQsaVaneSelectInterface;

namespace {
constexpr const char* kEngineLibrary = "libVelkor3D.so";
constexpr double kEngineMinVersion = 1.988;

struct TypeName {
    const char* name;
    QsaVaneSelectInterface::QVUInterfaceType type;
};
// The first seven rows must stay in enum order because InterfaceString indexes them by type. The
// last two are extra spellings that are only read. The first three letters of each name must
// differ from the others', as "Eng" and "Env" do.
constexpr TypeName kTypeNames[] = {
    {"Undefined", QsaVaneSelectInterface::Undefined},
    {"VANECOM", QsaVaneSelectInterface::VANECOM},
    {"COM", QsaVaneSelectInterface::COM},
    {"TCP", QsaVaneSelectInterface::TCP},
    {"USB", QsaVaneSelectInterface::USB},
    {"RPC", QsaVaneSelectInterface::RPC},
    {"Engine", QsaVaneSelectInterface::Engine},
    {"Envar", QsaVaneSelectInterface::VANECOM},
    {"RS232", QsaVaneSelectInterface::COM},
};

// strtod in the C locale, whatever the program's locale is.
double parseReal(const char* text, bool* ok) {
    // In a locale with a decimal comma, plain strtod would read "1.988" as 1 and the version test
    // would refuse a good engine.
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    char* end = nullptr;
    double v = c ? strtod_l(text, &end, c) : std::strtod(text, &end);
    if (c) freelocale(c);
    *ok = end != text;
    return v;
}

// The engine library: first on the library search path, then beside this library.
void* openEngineLibrary() {
    // RTLD_NOW makes an unresolved function fail here, where null can be returned, and not in the
    // middle of a later call.
    if (void* h = dlopen(kEngineLibrary, RTLD_NOW | RTLD_LOCAL)) return h;
    Dl_info info{};
    // The address of a function of this library leads dladdr to the file it was loaded from.
    if (!dladdr(reinterpret_cast<void*>(&QsaVaneUniVersion), &info) || !info.dli_fname)
        return nullptr;
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return nullptr;
    // The slash is kept: "/opt/app/client.so" gives "/opt/app/" followed by the engine's file
    // name.
    path = path.substr(0, slash + 1) + kEngineLibrary;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Text after the digits is ignored; without digits the result is false and *out keeps its value.
bool parseInteger(const char* text, int base, int* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, base);
    if (end == text) return false;
    *out = int(v);
    return true;
}

// The transport kind of each VANECOM choice, in the order of VanecomChoice::Kind.
constexpr TransportKind kChoiceKinds[] = {TransportKind::Serial, TransportKind::TCP,
                                          TransportKind::USB, TransportKind::RPC,
                                          TransportKind::Engine};
// This checks the length only; a reordered enum would still compile and pick wrong transports.
static_assert(std::size(kChoiceKinds) == VanecomChoice::Engine + 1);

// The transport kind of each interface type (1 is read from VANECOM); any other type gives
// the null transport.
constexpr TransportKind kTypeKinds[] = {
    TransportKind::None, TransportKind::None, TransportKind::Serial, TransportKind::TCP,
    TransportKind::USB,  TransportKind::RPC,  TransportKind::Engine};
static_assert(std::size(kTypeKinds) == QsaVaneSelectInterface::Engine + 1);

TransportKind kindOf(int type) {
    return type >= 0 && type < int(std::size(kTypeKinds)) ? kTypeKinds[type] : TransportKind::None;
}

// The transport of a kind: the engine's through `engine` (the selection object's loader, which
// marks what it made; the null transport when it gives none), every other from the table.
template <class EngineMaker>
QsaVaneUni* makeTransport(TransportKind kind, const char* host, int number, EngineMaker&& engine) {
    if (kind != TransportKind::Engine) return MakeTransport(kind, host, number);
    QsaVaneUni* t = engine();
    return t ? t : MakeTransport(TransportKind::None, "", 0);
}
} // namespace

// The first three letters, in either case, pick the kind; a host may follow '@' and a number '$'.
// For "tcp@host$5" the '@' is at 3 and the '$' at 8, so 8 - 3 - 1 = 4 characters, "host", are
// copied and the number is 5. Parts that are absent leave hasHost or hasNumber unset, and the
// caller supplies defaults.
VanecomChoice ParseVanecom(const char* value) {
    VanecomChoice c;
    if (!value) return c;
    // Zero-filled, so a value shorter than three letters stays terminated and falls through to
    // serial.
    char type[4] = {};
    for (int i = 0; i < 3 && value[i]; ++i)
        type[i] = char(std::toupper(static_cast<unsigned char>(value[i])));
    if (!std::strcmp(type, "USB"))
        c.kind = VanecomChoice::USB;
    else if (!std::strcmp(type, "RPC"))
        c.kind = VanecomChoice::RPC;
    else if (!std::strcmp(type, "ENG"))
        c.kind = VanecomChoice::Engine;
    else if (!std::strcmp(type, "TCP"))
        c.kind = VanecomChoice::TCP;
    else
        return c; // serial: the serial transport reads the value itself
    if (c.kind == VanecomChoice::Engine) return c;

    const size_t len = std::strlen(value);
    const char* at = len > 3 ? std::strchr(value + 3, '@') : nullptr;
    const char* dollar = len > 3 ? std::strchr(value + 3, '$') : nullptr;
    // The text after '@', any "$n" included, may have at most 97 characters, so the host and its
    // terminator need at most 98 bytes. A longer one is ignored, not cut.
    if (at && at - value < 80 && std::strlen(at + 1) <= 97) {
        // A '$' in front of the '@' does not end the host: "TCP$5@host" also gives "host" and 5.
        size_t n = (dollar && dollar > at) ? size_t(dollar - at - 1) : std::strlen(at + 1);
        std::memcpy(c.host, at + 1, n);
        c.host[n] = 0;
        c.hasHost = true;
    }
    if (dollar && dollar - value < 90)
        c.hasNumber = parseInteger(dollar + 1, c.kind == VanecomChoice::USB ? 10 : 0, &c.number);
    return c;
}

QsaVaneSelectInterface::QsaVaneSelectInterface() = default;

// The caller keeps ownership. A null pointer leaves the object empty, so VANECOM decides at first
// use.
QsaVaneSelectInterface::QsaVaneSelectInterface(QsaVaneUni* transport) {
    if (transport) {
        transport_ = transport;
        external_ = true;
    }
}

QsaVaneSelectInterface::QsaVaneSelectInterface(QVUInterfaceType type, const char* server,
                                               int service) {
    SelectNewInteface(type, server, service);
}

QsaVaneSelectInterface::QsaVaneSelectInterface(const QsaVaneSelectInterface& other) {
    *this = other;
}

// The copy borrows the other object's transport and must not use it after that object has
// destroyed it. If the other has none yet, external_ stays false and each object later makes its
// own.
QsaVaneSelectInterface& QsaVaneSelectInterface::operator=(const QsaVaneSelectInterface& other) {
    if (this == &other) return *this;
    destroy_qvu();
    transport_ = other.transport_;
    external_ = transport_ != nullptr;
    return *this;
}

QsaVaneSelectInterface::~QsaVaneSelectInterface() {
    // The transport goes before the library is closed, because an engine transport's code, its
    // delete function included, lives in that library.
    destroy_qvu();
    if (engineLibrary_) dlclose(engineLibrary_);
}

QsaVaneUni& QsaVaneSelectInterface::Ref() {
    return *Ptr();
}

QsaVaneUni* QsaVaneSelectInterface::Ptr() {
    create_interface();
    return transport_;
}

// Replacing null by the null transport is what lets Ref dereference without a test.
void QsaVaneSelectInterface::install(QsaVaneUni* transport) {
    transport_ = transport ? transport : MakeTransport(TransportKind::None, "", 0);
}

// Does nothing while a transport exists, so a later change of VANECOM has no effect until the
// current one is dropped.
void QsaVaneSelectInterface::create_interface() {
    if (transport_) return;
    const char* value = std::getenv("VANECOM");
    VanecomChoice c = ParseVanecom(value); // no value: the serial transport
    const bool usb = c.kind == VanecomChoice::USB;
    const char* host = c.hasHost ? c.host : usb ? "" : "127.0.0.1";
    const int number = c.hasNumber ? c.number : 1;
    // "USB$n" opens channel 100 + n for every n; "USB" alone searches
    const TransportKind kind =
        usb && !c.hasNumber ? TransportKind::USBSearch : kChoiceKinds[c.kind];
    install(makeTransport(kind, host, number, [this] { return create_dll_engine(); }));
}

// The old transport is gone before the new one is tried and does not come back on failure. True is
// no proof of a connection: when the engine cannot be loaded, makeTransport has already put the
// null transport in its place.
bool QsaVaneSelectInterface::SelectNewInteface(QVUInterfaceType type, const char* server,
                                               int service) {
    destroy_qvu();
    if (type == VANECOM) {
        create_interface();
    } else {
        // a null server goes on to the transport, which takes its default host; only the
        // service -1 makes the USB transport search
        TransportKind kind = kindOf(int(type));
        if (kind == TransportKind::USB && service == -1) kind = TransportKind::USBSearch;
        transport_ = makeTransport(kind, server, service, [this] { return create_dll_engine(); });
    }
    if (transport_) return true;
    transport_ = MakeTransport(TransportKind::None, "", 0);
    return false;
}

bool QsaVaneSelectInterface::UseExternalQVU(QsaVaneUni* transport) {
    if (!transport) return false;
    destroy_qvu();
    transport_ = transport;
    // Set after destroy_qvu, which clears the flag when the previous transport was borrowed too.
    external_ = true;
    return true;
}

const char* QsaVaneSelectInterface::InterfaceString(QVUInterfaceType type) {
    if (type >= VANECOM && type <= Engine) return kTypeNames[type].name;
    return "Undefined";
}

// Three letters are compared without regard to case, so "usb2" gives USB, while "us" and other
// unmatched text give Undefined.
QsaVaneSelectInterface::QVUInterfaceType
QsaVaneSelectInterface::InterfaceTypeFromString(const char* text) {
    if (!text) return Undefined;
    for (const auto& row : kTypeNames) {
        if (strncasecmp(row.name, text, 3) == 0) return row.type;
    }
    return Undefined;
}

// Opens the library, checks its version, then asks it for a transport; null at any step makes the
// caller fall back to the null transport. The version comes before the create call because the
// object is used through virtual functions, whose layout both sides must share.
QsaVaneUni* QsaVaneSelectInterface::create_dll_engine() {
    // The handle is kept even when a later step fails, so another attempt reuses it.
    if (!engineLibrary_) {
        engineLibrary_ = openEngineLibrary();
        if (!engineLibrary_) {
            VkMessageBox("Failed to find Velkor3D.dll in the path.", "Velkor3D.dll Missing");
            return nullptr;
        }
    }
    using VersionFn = const char* (*)();
    using CreateFn = QsaVaneUni* (*)();
    auto version = reinterpret_cast<VersionFn>(dlsym(engineLibrary_, "Velkor3DEngineDLLVersion"));
    if (!version) return nullptr;
    const char* text = version();
    if (!text) text = "";
    bool ok = false;
    float number = float(parseReal(text, &ok));
    // The text "1.988" becomes the float 1.98800004, just above the double minimum, so the exact
    // minimum version is accepted.
    bool accepted = ok ? double(number) >= kEngineMinVersion : std::strncmp(text, "1.988", 5) == 0;
    if (!accepted) {
        const char* path = kEngineLibrary;
        struct link_map* map = nullptr;
        // The loader's record tells which file was really opened, which helps when several copies
        // are installed; without it the message shows the bare name.
        if (dlinfo(engineLibrary_, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
            map->l_name[0])
            path = map->l_name;
        char message[2048];
        std::snprintf(message, sizeof message,
                      "The Velkor3D.dll found here:\n\"%s\"\n is version %s.  However, this "
                      "client DLL v%.3f expects version %.3f",
                      path, text, double(QsaVaneUniVersion()), kEngineMinVersion);
        VkMessageBox(message, "Version Mismatch");
        return nullptr;
    }
    auto create = reinterpret_cast<CreateFn>(dlsym(engineLibrary_, "QsaVaneEngineCreate"));
    if (!create) return nullptr;
    QsaVaneUni* t = create();
    // Tells destroy_qvu to hand the object back to the engine library, which allocated it.
    engineMade_ = t != nullptr;
    return t;
}

void QsaVaneSelectInterface::destroy_dll_engine(QsaVaneUni* transport) {
    using DeleteFn = void (*)(QsaVaneUni*);
    if (!engineLibrary_) return;
    auto del = reinterpret_cast<DeleteFn>(dlsym(engineLibrary_, "QsaVaneEngineDelete"));
    if (del) del(transport);
}

// At most one of the two flags is set here. The flag used is cleared and the pointer nulled, so a
// second call does nothing and the next Ptr makes a fresh transport.
void QsaVaneSelectInterface::destroy_qvu() {
    if (!transport_) return;
    if (external_) {
        external_ = false;
    } else if (engineMade_) {
        destroy_dll_engine(transport_);
        engineMade_ = false;
    } else {
        delete transport_;
    }
    transport_ = nullptr;
}
