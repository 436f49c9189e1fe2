/*
 * Holds the transport-independent parts of a transport: its name, the sleep call, version and
 * server texts, and the wording of error codes. ErrorText passes the stored name to
 * QsaFormatErrorText, which looks in a fixed table first and then decodes ranges. The version and
 * server texts call virtual functions, so each concrete transport supplies the data.
 */
#include "QsaVaneUniInternal.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
struct CodeText {
    int code;
    const char* text; // "%s" is the transport name where present
};
// A text may hold one "%s" at most and no other percent sign, because it is used directly as a
// format with the name as its single argument.
constexpr CodeText kServerTexts[] = {
    {0, "Communication port (%s) failed to open.  \nCheck to see if another program is using it."},
    {-1, "Server memory allocation error"},
    {-2, "Number of sources unsupported"},
    {-3, "AHM failed to load"},
    {-4, "Driver specification is invalid or unsupported"},
    {-5, "Listener id or driver id is invalid"},
    {-6, "Failed to initialize an Velkor3D server! \nPlease CHECK: \n    * Connections (%s) \n    "
         "* Server Status - The server should be running."},
    {-7, "Requested sample rate is invalid"},
    {-8, "Audio driver initialization failed."},
    {-11, "Unit basis cannot be changed after environment is initiated."},
    {-17, "Channel Manager could not be found or opened."},
    {-18, "Channel Manager could not open audio interface device."},
    {-19, "Channel Manager has no input channels."},
    {-20, "Channel Manager has no buffer size."},
    {-21, "Channel Manager does not support requested driver sample rate."},
};
constexpr const char* kFamilyWords[] = {"Unknown", "RS232", "QsaVane Serialization",
                                        "Remote Procedure Call"};

// One buffer per thread, so threads that report errors at the same time do not overwrite each
// other's text.
thread_local char tErrorText[512];
} // namespace

bool QsaFormatErrorText(int code, const char* transport, char* buf, size_t size) {
    if (!buf || size == 0) return false;
    if (!transport) transport = "";
    for (const auto& e : kServerTexts) {
        if (e.code != code) continue;
        if (std::strstr(e.text, "%s"))
            std::snprintf(buf, size, e.text, transport);
        else
            std::snprintf(buf, size, "%s", e.text);
        return true;
    }
    if (code <= -1001 && code >= -1499) {
        // The hundreds give the family and the last two digits the function. For -1203, r is -203,
        // t is 2 and f is 3: "Connection error via RS232 and function ID = 3." For -1100, f is 0,
        // so the unspecific text is used.
        int r = code + 1000;
        int t = -(r / 100);
        int f = -(r % 100);
        if (t >= 1 && t <= 4 && f != 0)
            std::snprintf(buf, size, "Connection error via %s and function ID = %d.",
                          kFamilyWords[t - 1], f);
        else
            std::snprintf(buf, size, "Unspecific QsaVaneUni connection error (%d).", code);
        return true;
    }
    // Positive codes are successful results that carry the source count; zero never gets here, as
    // the table has a text for it.
    if (code > 0) {
        std::snprintf(buf, size, "Engine is initialized for %d sound sources.", code);
        return true;
    }
    return false;
}

QsaVaneUniInternal::QsaVaneUniInternal() {
    name_[0] = 0;
}
QsaVaneUniInternal::~QsaVaneUniInternal() = default;

void QsaVaneUniInternal::SetTransportName(const char* name) {
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
}

const char* QsaVaneUniInternal::ErrorText(int code) {
    return QsaFormatErrorText(code, name_, tErrorText, sizeof tErrorText) ? tErrorText : nullptr;
}

int QsaVaneUniInternal::client_nap(int milliseconds) {
    // Zero and negative times return at once, with the same result 1.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 1;
}

int QsaVaneUniInternal::fetch_version(int id, char* buffer, int length) {
    if (!buffer) return -1;
    if (length < 1) return -2;
    buffer[0] = 0;
    const char* name = "VkClient";
    // Preset so that a query that writes nothing still leaves a defined number to print.
    float value = kVkClientVersion;
    if (id >= 2) {
        name = "Velkor3D";
        query_system(0, 1, 1, &value);
    }
    // The short form with a version such as 1.234 has 15 characters, "VkClient v1.234", so 16
    // bytes just hold it with its terminator; smaller buffers get the number alone.
    if (length > 20)
        std::snprintf(buffer, size_t(length), "%s Int v%.3f", name, double(value));
    else if (length >= 16)
        std::snprintf(buffer, size_t(length), "%s v%.3f", name, double(value));
    else
        std::snprintf(buffer, size_t(length), "%.3f", double(value));
    return buffer[0] ? 1 : 0;
}

bool QsaVaneUniInternal::GetServerText(int kind, char* buffer, int length) {
    if (!buffer) return false;
    if (length <= 0) return true;
    // Zeroed beforehand, so if the transport fills in nothing, the revision is empty and the
    // result false.
    QsaServerDescription desc{};
    ServerDescription(kind, &desc);
    std::strncpy(buffer, desc.revision, size_t(length));
    // strncpy writes no terminator when the revision fills the whole length.
    buffer[length - 1] = 0;
    return desc.revision[0] != 0;
}
