/*
 * Turns the command line into a ServerOptions through one static table whose rows hold a name, the
 * help text and a setter. ParseOptions finds the row for each argument and runs its setter, which
 * both checks and stores the value; OptionsUsage prints the same rows, so a new option needs only
 * a new row to be parsed and listed. Arguments are applied from left to right, so a repeated
 * option keeps its last value. Fault names have a smaller table that is read in both directions.
 */
#include "ServerOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace vkserver {
namespace {

// Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8. Empty text, trailing
// characters and values beyond a million either way are refused, which also makes the cast to int
// lossless. `out` is written only on success.
bool readInt(const char* text, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for a failure here.
    errno = 0;
    long v = std::strtol(text, &end, 0);
    if (end == text || *end || errno || v < -1000000 || v > 1000000) return false;
    out = int(v);
    return true;
}

// Accepts 1 to 2^40, so a size can be neither zero nor negative. Suffixes are not understood:
// "16M" stops at the M and is refused.
bool readSize(const char* text, long long& out) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 0);
    if (end == text || *end || errno || v < 1 || v > (1LL << 40)) return false;
    out = v;
    return true;
}

struct Option {
    const char* name;
    const char* arg;
    const char* help;
    // Returns false to refuse the value; ParseOptions then builds the error message from the row's
    // name.
    std::function<bool(ServerOptions&, const char*)> set;
    bool optional = false; // the value may be left out (set then gets "")
};

struct FaultText {
    FaultMode mode;
    const char* name;
};
// FaultFromName accepts exactly these names, so a mode without a row cannot be chosen on the
// command line.
constexpr FaultText kFaults[] = {
    {FaultMode::None, "none"},
    {FaultMode::WrongId, "wrong-id"},
    {FaultMode::Status, "status"},
    {FaultMode::Silent, "silent"},
    {FaultMode::CloseMidAnswer, "close-mid"},
    {FaultMode::Refuse, "refuse"},
};

const std::vector<Option>& options() {
    // Built on the first call and kept until the program ends, so ParseOptions can hold pointers
    // to its rows.
    static const std::vector<Option> table = {
        {"--tcp", "N", "listen on TCP port 5470+N (1 to 32; default 1)",
         [](ServerOptions& o, const char* v) {
             // The number is stored before its range is checked: "--tcp 40" leaves 40 in `tcp` and
             // returns false. After a failed parse the options are therefore not to be used.
             return readInt(v, o.tcp) && o.tcp >= 1 && o.tcp <= 32;
         }},
        {"--rpc", "N", "also serve the procedure interface on TCP port 5440+N (0 to 32)",
         [](ServerOptions& o, const char* v) {
             // The default of -1 cannot be given here, so the face stays off only when the option
             // is left out.
             return readInt(v, o.rpc) && o.rpc >= 0 && o.rpc <= 32;
         }},
        {"--bind", "ADDR", "listening address (default 127.0.0.1)",
         [](ServerOptions& o, const char* v) { return (o.bind = v, !o.bind.empty()); }},
        {"--journal", "FILE", "write every request as one JSON line",
         [](ServerOptions& o, const char* v) { return (o.journal = v, true); }},
        {"--name", "NAME", "server name (fetch_message 1000)",
         [](ServerOptions& o, const char* v) { return (o.name = v, true); }},
        {"--store", "DIR", "file store folder (default: a folder in the user's cache)",
         [](ServerOptions& o, const char* v) { return (o.store = v, !o.store.empty()); }},
        {"--fault", "MODE", "misbehave: wrong-id, status, silent, close-mid or refuse",
         [](ServerOptions& o, const char* v) { return FaultFromName(v, o.fault); }},
        {"--out", "DIR", "write each open listener's mix to DIR/listener<head>.wav",
         [](ServerOptions& o, const char* v) { return (o.out = v, !o.out.empty()); }},
        {"--serial", "DEVICE",
         "serve the legacy serial protocol on DEVICE, or on a pty linked at LINK (pty:LINK)",
         [](ServerOptions& o, const char* v) { return (o.serial = v, !o.serial.empty()); }},
        {"--jack", "[NAME]",
         "also play each open listener's mix through the JACK server NAME (default server when "
         "left out), paced by it",
         [](ServerOptions& o, const char* v) { return (o.jack = true, o.jackServer = v, true); },
         true},
        {"--fault-count", "N", "misbehave for the first N answers or connections only",
         [](ServerOptions& o, const char* v) {
             return readInt(v, o.faultCount) && o.faultCount >= 0;
         }},
        {"--fault-after", "N", "answer the first N answers or connections soundly",
         [](ServerOptions& o, const char* v) {
             return readInt(v, o.faultAfter) && o.faultAfter >= 0;
         }},
        {"--max-connections", "N",
         "connections each face serves at once; a newcomer beyond them closes the one unused "
         "longest (default 64)",
         [](ServerOptions& o, const char* v) {
             return readInt(v, o.maxConnections) && o.maxConnections >= 1;
         }},
        {"--idle-timeout", "S", "close a connection that sends nothing for S seconds (default 300)",
         [](ServerOptions& o, const char* v) {
             return readInt(v, o.idleTimeout) && o.idleTimeout >= 1;
         }},
        {"--bind-timeout", "S",
         "close a procedure connection that has not bound after S seconds (default 10)",
         [](ServerOptions& o, const char* v) {
             return readInt(v, o.bindTimeout) && o.bindTimeout >= 1;
         }},
        {"--max-request-bytes", "N", "memory one request's counted fields may take (16 MiB)",
         [](ServerOptions& o, const char* v) { return readSize(v, o.maxRequestBytes); }},
        {"--max-held-bytes", "N",
         "memory the requests being read on every connection of a face may take together "
         "(64 MiB)",
         [](ServerOptions& o, const char* v) { return readSize(v, o.maxHeldBytes); }},
        {"--max-param-bytes", "N", "largest stored parameter value (1 MiB)",
         [](ServerOptions& o, const char* v) { return readSize(v, o.maxParamBytes); }},
        {"--max-param-total", "N", "all stored parameter values together (16 MiB)",
         [](ServerOptions& o, const char* v) { return readSize(v, o.maxParamTotal); }},
    };
    return table;
}
} // namespace

const char* FaultName(FaultMode mode) {
    for (const auto& f : kFaults)
        if (f.mode == mode) return f.name;
    // Reached only by a mode that has no row in the table.
    return "none";
}

// The match is exact, including case, and `out` keeps its value when the name is unknown.
bool FaultFromName(const std::string& name, FaultMode& out) {
    for (const auto& f : kFaults)
        if (name == f.name) {
            out = f.mode;
            return true;
        }
    return false;
}

bool ParseOptions(int argc, char** argv, ServerOptions& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const Option* found = nullptr;
        // The whole argument must equal the name, so "--tcp=2" is an unknown option; the value has
        // to be the next argument.
        for (const auto& o : options())
            if (!std::strcmp(argv[i], o.name)) found = &o;
        if (!found) {
            error = std::string("unknown option ") + argv[i];
            return false;
        }
        // Matters only to options whose value may be left out: in "--jack --tcp 2" the next
        // argument starts with "--", so --jack gets "" and --tcp is read as an option in the next
        // round.
        const bool given = i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
        if (!given && found->optional) {
            found->set(out, "");
            continue;
        }
        // For a required value only the end of the command line counts as missing; a following
        // argument is taken as it stands.
        if (i + 1 >= argc) {
            error = std::string(found->name) + " needs " + found->arg;
            return false;
        }
        // Stepping `i` here keeps the loop from reading the value as an option.
        const char* value = argv[++i];
        if (!found->set(out, value)) {
            error = std::string("bad value for ") + found->name + ": " + value;
            return false;
        }
    }
    return true;
}

std::string OptionsUsage() {
    std::string u = "usage: vkrenderd [OPTIONS]\n";
    for (const auto& o : options())
        u += std::string("  ") + o.name + " " + o.arg + "\t" + o.help + "\n";
    return u;
}

} // namespace vkserver
