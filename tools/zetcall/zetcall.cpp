// zetcall: calls one procedure of a tracking service and prints what it answered.
//   zetcall [-H host[:port]] OP ARGS...      (zetcall -l lists the operations)
// Mappings are written id,bin,station; float arrays as comma lists. The wrapper's result comes
// first ("result N"), then the values received, one per line. Exit 0 when the result is 0 or
// above.
#include "ZetServiceClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Thrown by the argument converters below and caught in main, which prints the operation's
// expected arguments and exits with 2. It carries no detail because the handler already knows
// which operation was running.
struct Bad {};

// Base 0 accepts decimal, 0x hex and leading-zero octal: "0x10" is 16, "010" is 8. The whole text
// must be a number. Empty text needs its own test, since strtol then leaves end on the terminating
// zero, just as it does after a complete number.
int toInt(const std::string& s) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || *end) throw Bad{};
    return int(v);
}

// Follows the same rule as toInt: the whole text must convert, so "1e-3" passes while "1.5x" and
// "" throw Bad.
double toDouble(const std::string& s) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end) throw Bad{};
    return v;
}

// Keeps empty fields, so "1,,2" gives three parts, "1," gives two and "" gives one empty part. The
// result therefore has at least one element, and the number converters are what reject the empty
// ones.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(',', start);
        // For the last field comma is npos, which makes the length very large; substr cuts it at
        // the end of the string.
        out.push_back(s.substr(start, comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// Needs exactly three fields in the order id, bin, station: "4,0,2" becomes id 4, bin 0, station
// 2. Fewer or more fields, or one that is not a number, throw Bad.
MappingId toMapping(const std::string& s) {
    const auto p = split(s);
    if (p.size() != 3) throw Bad{};
    return {toInt(p[0]), toInt(p[1]), toInt(p[2])};
}

std::vector<float> toFloats(const std::string& s) {
    std::vector<float> v;
    for (const std::string& x : split(s)) v.push_back(float(toDouble(x)));
    return v;
}

// Writes the values on one line with single spaces between them. When n is 0 only the line end is
// printed.
void printFloats(const float* v, int n) {
    for (int i = 0; i < n; ++i) std::printf("%s%.6g", i ? " " : "", v[i]);
    std::printf("\n");
}

// Prints one line for each element of the vector, so the number of lines follows the size the
// caller gave it.
void printDescriptors(const std::vector<AttributeDescriptor>& d) {
    for (const AttributeDescriptor& x : d)
        std::printf("%d %d %d %s\n", x.id, int(x.type), x.count, x.name);
}

// Size of the text buffers that the string getters fill. The same constant is passed as the room
// argument, so the buffer and its stated size change together.
constexpr int kTextRoom = 256;

// One row of the command table. The args text is used for the -l listing and for the bad arguments
// message. The arity is a minimum that main checks before run, so run may index that many
// arguments without testing; anything beyond it must be tested with a.size().
struct Operation {
    const char* name;
    const char* args;
    int arity;
    std::function<int(ZetServiceClient&, const Args&)> run;
};

// Runs a getter of one int and prints it after the result.
template <class F> int printed(int rc, F print) {
    // The service call is an argument of this function, so it has finished before anything is
    // printed. The print lambdas capture their variables by reference and so see what the call
    // stored.
    std::printf("result %d\n", rc);
    // A negative result prints no values, because the output variables would then hold just their
    // initial contents.
    if (rc >= 0) print();
    return rc;
}

// The table is built on the first call and shared by the -l listing and the lookup in main. Its
// order is the order of the listing. To add an operation, add a row whose arity covers each
// argument the lambda indexes unconditionally.
const std::vector<Operation>& operations() {
    using C = ZetServiceClient;
    static const std::vector<Operation> ops = {
        {"Procedure0", "", 0, [](C& c, const Args&) { return printed(c.Procedure0(), [] {}); }},
        {"Procedure1", "", 0,
         [](C& c, const Args&) {
             // This call returns its value directly and has no result code, so the lambda writes
             // "result 0" itself to keep the output format and always reports success.
             const float v = c.Procedure1();
             std::printf("result 0\n%.6g\n", v);
             return 0;
         }},
        {"Procedure2", "A B", 2,
         [](C& c, const Args& a) {
             return printed(c.Procedure2(toInt(a[0]), toInt(a[1])), [] {});
         }},
        {"IsOpen", "ID", 1,
         [](C& c, const Args& a) { return printed(c.IsOpen(toInt(a[0])), [] {}); }},
        {"Procedure4", "ID", 1,
         [](C& c, const Args& a) {
             int x = 0, y = 0;
             // Both outputs are passed by address and printed only when the result is 0 or above.
             return printed(c.Procedure4(toInt(a[0]), &x, &y),
                            [&] { std::printf("%d %d\n", x, y); });
         }},
        {"Close", "ID", 1,
         [](C& c, const Args& a) { return printed(c.Close(toInt(a[0])), [] {}); }},
        {"Procedure6", "ID", 1,
         [](C& c, const Args& a) { return printed(c.Procedure6(toInt(a[0])), [] {}); }},
        {"Procedure7", "ID", 1,
         [](C& c, const Args& a) { return printed(c.Procedure7(toInt(a[0])), [] {}); }},
        {"Procedure8", "ID", 1,
         [](C& c, const Args& a) { return printed(c.Procedure8(toInt(a[0])), [] {}); }},
        {"Procedure9", "ID", 1,
         [](C& c, const Args& a) { return printed(c.Procedure9(toInt(a[0])), [] {}); }},
        {"Procedure10", "ID", 1,
         [](C& c, const Args& a) {
             int n = 0;
             return printed(c.Procedure10(toInt(a[0]), &n), [&] { std::printf("%d\n", n); });
         }},
        {"GetMessage", "ID INDEX", 2,
         [](C& c, const Args& a) {
             int64_t t = 0;
             int level = 0;
             // Zero-filled, so the text prints as an empty string if the call succeeds without
             // writing to it.
             char text[kTextRoom] = {};
             // The cast on the time matches %lld, since int64_t may be long on some platforms and
             // long long on others.
             return printed(c.GetMessage(toInt(a[0]), toInt(a[1]), &t, &level, kTextRoom, text),
                            [&] { std::printf("%lld %d %s\n", (long long)t, level, text); });
         }},
        {"SetAttributeInt", "ID ATTR VALUE", 3,
         [](C& c, const Args& a) {
             return printed(c.SetAttributeInt(toInt(a[0]), toInt(a[1]), toInt(a[2])), [] {});
         }},
        {"SetAttributeFloatArray", "ID ATTR F,F,...", 3,
         [](C& c, const Args& a) {
             // The element count sent comes from the list itself: "1,2,3" sends 3. The vector is a
             // named local, so its data stays valid for the whole call.
             const auto v = toFloats(a[2]);
             return printed(
                 c.SetAttributeFloatArray(toInt(a[0]), toInt(a[1]), int(v.size()), v.data()),
                 [] {});
         }},
        {"SetAttributeString", "ID ATTR TEXT", 3,
         [](C& c, const Args& a) {
             return printed(c.SetAttributeString(toInt(a[0]), toInt(a[1]), a[2].c_str()), [] {});
         }},
        {"GetAttributeInt", "ID ATTR", 2,
         [](C& c, const Args& a) {
             int v = 0;
             return printed(c.GetAttributeInt(toInt(a[0]), toInt(a[1]), &v),
                            [&] { std::printf("%d\n", v); });
         }},
        {"GetAttributeFloatArray", "ID ATTR COUNT", 3,
         [](C& c, const Args& a) {
             // A negative count is raised to 0 for the allocation, since -1 converted to size_t
             // would ask for an enormous vector. The call itself still receives the number as
             // typed.
             std::vector<float> v(size_t(std::max(0, toInt(a[2]))));
             // On success the whole vector is printed, that is, as many floats as were asked for.
             return printed(
                 c.GetAttributeFloatArray(toInt(a[0]), toInt(a[1]), toInt(a[2]), v.data()),
                 [&] { printFloats(v.data(), int(v.size())); });
         }},
        {"GetAttributeString", "ID ATTR", 2,
         [](C& c, const Args& a) {
             char text[kTextRoom] = {};
             return printed(c.GetAttributeString(toInt(a[0]), toInt(a[1]), kTextRoom, text),
                            [&] { std::printf("%s\n", text); });
         }},
        {"GetNumAvailableAttributes", "ID", 1,
         [](C& c, const Args& a) {
             int n = 0;
             return printed(c.GetNumAvailableAttributes(toInt(a[0]), &n),
                            [&] { std::printf("%d\n", n); });
         }},
        {"GetAvailableAttributes", "ID N", 2,
         [](C& c, const Args& a) {
             // The caller chooses N; GetNumAvailableAttributes is the operation that reports a
             // count for it. A negative N allocates nothing.
             std::vector<AttributeDescriptor> d(size_t(std::max(0, toInt(a[1]))));
             return printed(c.GetAvailableAttributes(toInt(a[0]), toInt(a[1]), d.data()),
                            [&] { printDescriptors(d); });
         }},
        {"SetMapping", "MAPPING STATION [B]", 2,
         [](C& c, const Args& a) {
             // B is optional: the arity is 2, so main lets the call through without it, and 0 is
             // sent in its place. The size test must stay ahead of a[2].
             return printed(
                 c.SetMapping(toMapping(a[0]), toInt(a[1]), a.size() > 2 ? toInt(a[2]) : 0), [] {});
         }},
        {"GetMapping", "MAPPING", 1,
         [](C& c, const Args& a) {
             int id = 0, st = 0;
             return printed(c.GetMapping(toMapping(a[0]), &id, &st),
                            [&] { std::printf("%d %d\n", id, st); });
         }},
        {"GetMappingSize", "", 0,
         [](C& c, const Args&) {
             int n = 0;
             return printed(c.GetMappingSize(&n), [&] { std::printf("%d\n", n); });
         }},
        {"GetMappingList", "", 0,
         [](C& c, const Args&) {
             int n = 0;
             // Takes two calls: the size is fetched first to allocate the array, and the list is
             // requested only if that returned exactly 0. Otherwise the result of the size call is
             // the one reported.
             int rc = c.GetMappingSize(&n);
             std::vector<MappingId> m(size_t(std::max(0, n)));
             if (rc == 0) rc = c.GetMappingList(n, m.data());
             return printed(rc, [&] {
                 // Uses the same id,bin,station form that toMapping reads, so a printed line can
                 // be given back as a MAPPING argument.
                 for (const MappingId& x : m) std::printf("%d,%d,%d\n", x.id, x.bin, x.station);
             });
         }},
        {"AddFilter", "MAPPING TYPE", 2,
         [](C& c, const Args& a) {
             return printed(c.AddFilter(toMapping(a[0]), toInt(a[1])), [] {});
         }},
        {"ClearFilters", "MAPPING", 1,
         [](C& c, const Args& a) { return printed(c.ClearFilters(toMapping(a[0])), [] {}); }},
        {"ClearFilter", "MAPPING INDEX", 2,
         [](C& c, const Args& a) {
             return printed(c.ClearFilter(toMapping(a[0]), toInt(a[1])), [] {});
         }},
        {"GetNumFilters", "MAPPING", 1,
         [](C& c, const Args& a) {
             int n = 0;
             return printed(c.GetNumFilters(toMapping(a[0]), &n), [&] { std::printf("%d\n", n); });
         }},
        {"GetFilterType", "MAPPING INDEX", 2,
         [](C& c, const Args& a) {
             int t = 0;
             return printed(c.GetFilterType(toMapping(a[0]), toInt(a[1]), &t),
                            [&] { std::printf("%d\n", t); });
         }},
        {"MoveFilter", "MAPPING INDEX UP", 3,
         [](C& c, const Args& a) {
             return printed(c.MoveFilter(toMapping(a[0]), toInt(a[1]), toInt(a[2])), [] {});
         }},
        {"EnableFilter", "MAPPING INDEX 0|1", 3,
         [](C& c, const Args& a) {
             // Any non-zero number enables the filter, so 2 acts like 1.
             return printed(c.EnableFilter(toMapping(a[0]), toInt(a[1]), toInt(a[2]) != 0), [] {});
         }},
        {"GetFilterEnabled", "MAPPING INDEX", 2,
         [](C& c, const Args& a) {
             bool on = false;
             // Printed as 1 or 0, the same form EnableFilter takes.
             return printed(c.GetFilterEnabled(toMapping(a[0]), toInt(a[1]), &on),
                            [&] { std::printf("%d\n", on ? 1 : 0); });
         }},
        {"SetFilterAttributeInt", "MAPPING FILTER ATTR VALUE", 4,
         [](C& c, const Args& a) {
             return printed(
                 c.SetFilterAttributeInt(toMapping(a[0]), toInt(a[1]), toInt(a[2]), toInt(a[3])),
                 [] {});
         }},
        {"SetFilterAttributeDouble", "MAPPING FILTER ATTR VALUE", 4,
         [](C& c, const Args& a) {
             // The value stays a double all the way, unlike the float arrays, which are narrowed
             // in toFloats.
             return printed(c.SetFilterAttributeDouble(toMapping(a[0]), toInt(a[1]), toInt(a[2]),
                                                       toDouble(a[3])),
                            [] {});
         }},
        {"SetFilterAttributeFloatArray", "MAPPING FILTER ATTR F,F,...", 4,
         [](C& c, const Args& a) {
             // As in SetAttributeFloatArray, the count is taken from the parsed list and the
             // vector outlives the call.
             const auto v = toFloats(a[3]);
             return printed(c.SetFilterAttributeFloatArray(toMapping(a[0]), toInt(a[1]),
                                                           toInt(a[2]), int(v.size()), v.data()),
                            [] {});
         }},
        {"SetFilterAttributeString", "MAPPING FILTER ATTR TEXT", 4,
         [](C& c, const Args& a) {
             return printed(c.SetFilterAttributeString(toMapping(a[0]), toInt(a[1]), toInt(a[2]),
                                                       a[3].c_str()),
                            [] {});
         }},
        {"GetFilterAttributeInt", "MAPPING FILTER ATTR", 3,
         [](C& c, const Args& a) {
             int v = 0;
             return printed(c.GetFilterAttributeInt(toMapping(a[0]), toInt(a[1]), toInt(a[2]), &v),
                            [&] { std::printf("%d\n", v); });
         }},
        {"GetFilterAttributeDouble", "MAPPING FILTER ATTR", 3,
         [](C& c, const Args& a) {
             double v = 0;
             return printed(
                 c.GetFilterAttributeDouble(toMapping(a[0]), toInt(a[1]), toInt(a[2]), &v),
                 [&] { std::printf("%.9g\n", v); });
         }},
        {"GetFilterAttributeFloatArray", "MAPPING FILTER ATTR COUNT", 4,
         [](C& c, const Args& a) {
             // The allocation is clamped at 0 as in GetAttributeFloatArray, and the count argument
             // goes out unchanged.
             std::vector<float> v(size_t(std::max(0, toInt(a[3]))));
             return printed(c.GetFilterAttributeFloatArray(toMapping(a[0]), toInt(a[1]),
                                                           toInt(a[2]), toInt(a[3]), v.data()),
                            [&] { printFloats(v.data(), int(v.size())); });
         }},
        {"GetFilterAttributeString", "MAPPING FILTER ATTR", 3,
         [](C& c, const Args& a) {
             char text[kTextRoom] = {};
             return printed(c.GetFilterAttributeString(toMapping(a[0]), toInt(a[1]), toInt(a[2]),
                                                       kTextRoom, text),
                            [&] { std::printf("%s\n", text); });
         }},
        {"GetNumAvailableFilterAttributes", "MAPPING FILTER", 2,
         [](C& c, const Args& a) {
             int n = 0;
             return printed(c.GetNumAvailableFilterAttributes(toMapping(a[0]), toInt(a[1]), &n),
                            [&] { std::printf("%d\n", n); });
         }},
        {"GetAvailableFilterAttributes", "MAPPING FILTER N", 3,
         [](C& c, const Args& a) {
             // Sized from N in the same way as GetAvailableAttributes, with the filter index as an
             // extra argument.
             std::vector<AttributeDescriptor> d(size_t(std::max(0, toInt(a[2]))));
             return printed(c.GetAvailableFilterAttributes(toMapping(a[0]), toInt(a[1]),
                                                           toInt(a[2]), d.data()),
                            [&] { printDescriptors(d); });
         }},
        {"GetMappingPosition", "MAPPING", 1,
         [](C& c, const Args& a) {
             // The array length and the count given to printFloats must agree: three here and for
             // the Euler angles, four for the quaternion.
             float v[3] = {};
             return printed(c.GetMappingPosition(toMapping(a[0]), v), [&] { printFloats(v, 3); });
         }},
        {"GetMappingEuler", "MAPPING", 1,
         [](C& c, const Args& a) {
             float v[3] = {};
             return printed(c.GetMappingEuler(toMapping(a[0]), v), [&] { printFloats(v, 3); });
         }},
        {"GetMappingQuaternion", "MAPPING", 1,
         [](C& c, const Args& a) {
             float v[4] = {};
             return printed(c.GetMappingQuaternion(toMapping(a[0]), v), [&] { printFloats(v, 4); });
         }},
    };
    return ops;
}

// Returns the exit code for wrong usage, so main can print the help and leave in one statement.
int usage() {
    std::fprintf(stderr, "usage: zetcall [-H host[:port]] OP ARGS...   (zetcall -l lists OPs)\n");
    return 2;
}

} // namespace

// Options come first, then the operation name, then its arguments. The name is looked up in the
// table, the argument count is checked, the client is bound, and only then does the row's lambda
// convert the arguments and make the call. The exit code is 0 for a result of 0 or above, 1 for a
// failed bind or a negative result, and 2 for wrong usage.
int main(int argc, char** argv) {
    const char* host = nullptr;
    int i = 1;
    // Recognised only as the first argument, and answered without creating a client, so listing
    // needs no service.
    if (i < argc && std::strcmp(argv[i], "-l") == 0) {
        for (const Operation& op : operations()) std::printf("%s %s\n", op.name, op.args);
        return 0;
    }
    // Taken as an option only when something follows it. A lone -H falls through and is reported
    // as an unknown operation.
    if (i + 1 < argc && std::strcmp(argv[i], "-H") == 0) {
        host = argv[i + 1];
        i += 2;
    }
    if (i >= argc) return usage();
    // The increment leaves i on the first argument after the name, which is where args begins.
    const std::string name = argv[i++];
    const Args args(argv + i, argv + argc);
    for (const Operation& op : operations()) {
        if (name != op.name) continue;
        // This check is what makes the unguarded a[0], a[1] and so on in the table valid. Extra
        // arguments are accepted, which is how SetMapping gets its optional third one.
        if (int(args.size()) < op.arity) return usage();
        ZetServiceClient client;
        // Without -H the host is a null pointer, and the message below then names localhost. Any
        // non-zero return counts as a failure here, whereas operations fail only below zero.
        const int bound = client.Bind(host, 0);
        if (bound != 0) {
            std::fprintf(stderr, "zetcall: cannot bind to %s (%d)\n", host ? host : "localhost",
                         bound);
            return 1;
        }
        try {
            // Arguments are converted inside run, so a malformed one is noticed only after a
            // successful bind. Conversion still comes before the service call it feeds, so Bad
            // means that call was not made.
            return op.run(client, args) >= 0 ? 0 : 1;
        } catch (const Bad&) {
            std::fprintf(stderr, "zetcall: bad arguments for %s: %s\n", op.name, op.args);
            return 2;
        }
    }
    // Reached only when no row matched, since a match returns from inside the loop. Names are
    // compared exactly, including case.
    std::fprintf(stderr, "zetcall: unknown operation %s\n", name.c_str());
    return 2;
}
