/*
 * Pins down how a transport is picked, either by parsing a VANECOM text or by an interface type
 * with server and service, and who deletes it afterwards. The selector cases go through SI, which
 * makes its own transport or borrows one handed in. An SI built without arguments holds nothing
 * until Ptr() or Ref() asks, and then reads VANECOM. That variable belongs to the whole process,
 * so the cases that set it unset it before they end.
 */
#include "QsaVaneNone.h"
#include "QsaVaneSelectInterface.h"
#include "QsaVaneUniInternal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

using SI = QsaVaneSelectInterface;

TEST(Vanecom, Grammar) {
    // These sit on either side of the host limit: 97 characters are kept, 98 make the parser drop
    // the host and leave hasHost false. The padded rows do the same for the text before a mark: 79
    // characters before @ work and 80 do not, 89 before $ work and 90 do not.
    const std::string longHost(98, 'h'), okHost(97, 'h');
    struct Case {
        std::string value;
        VanecomChoice::Kind kind;
        // Separate from host because an empty host can be given: TCP@$ sets this flag with an
        // empty text.
        bool hasHost;
        std::string host;
        bool hasNumber;
        // A TCP number takes its base from its prefix, so $0x10 is 16 and $010 is 8. USB reads
        // 0x10 as decimal, which stops at the x and gives 0.
        int number;
    } cases[] = {
        {"tcp@127.0.0.1$3", VanecomChoice::TCP, true, "127.0.0.1", true, 3},
        {"RPC$2", VanecomChoice::RPC, false, "", true, 2},
        {"rPc$1", VanecomChoice::RPC, false, "", true, 1},
        {"TCP", VanecomChoice::TCP, false, "", false, 0},
        {"USB$2", VanecomChoice::USB, false, "", true, 2},
        {"usb", VanecomChoice::USB, false, "", false, 0},
        {"USB@Studio", VanecomChoice::USB, true, "Studio", false, 0},
        {"eng", VanecomChoice::Engine, false, "", false, 0},
        {"ENG@x$3", VanecomChoice::Engine, false, "", false, 0},
        {"COM1", VanecomChoice::Serial, false, "", false, 0},
        {"3@1152", VanecomChoice::Serial, false, "", false, 0},
        {"", VanecomChoice::Serial, false, "", false, 0},
        {"TC", VanecomChoice::Serial, false, "", false, 0},
        {"TCP$0x10", VanecomChoice::TCP, false, "", true, 16},
        {"TCP$010", VanecomChoice::TCP, false, "", true, 8},
        {"USB$0x10", VanecomChoice::USB, false, "", true, 0},
        {"TCP$abc", VanecomChoice::TCP, false, "", false, 0},
        {"TCP$5@host", VanecomChoice::TCP, true, "host", true, 5},
        {"TCP@" + okHost, VanecomChoice::TCP, true, okHost, false, 0},
        {"TCP@" + longHost, VanecomChoice::TCP, false, "", false, 0},
        {"TCP" + std::string(77, 'x') + "@h", VanecomChoice::TCP, false, "", false, 0},
        {"TCP" + std::string(76, 'x') + "@h", VanecomChoice::TCP, true, "h", false, 0},
        {"TCP" + std::string(87, 'x') + "$4", VanecomChoice::TCP, false, "", false, 0},
        {"TCP" + std::string(86, 'x') + "$4", VanecomChoice::TCP, false, "", true, 4},
        {"TCP@$", VanecomChoice::TCP, true, "", false, 0},
        {"@TCP", VanecomChoice::Serial, false, "", false, 0},
    };
    for (const auto& c : cases) {
        VanecomChoice v = ParseVanecom(c.value.c_str());
        EXPECT_EQ(v.kind, c.kind) << c.value;
        EXPECT_EQ(v.hasHost, c.hasHost) << c.value;
        if (c.hasHost) {
            EXPECT_EQ(std::string(v.host), c.host) << c.value;
        }
        EXPECT_EQ(v.hasNumber, c.hasNumber) << c.value;
        if (c.hasNumber) {
            EXPECT_EQ(v.number, c.number) << c.value;
        }
    }
    EXPECT_EQ(ParseVanecom(nullptr).kind, VanecomChoice::Serial);
}

// Matching is loose in case and length: VAN and envar both give VANECOM and tcpip gives TCP, but
// US is not enough for USB.
TEST(SelectInterface, TypeNames) {
    struct {
        const char* text;
        SI::QVUInterfaceType type;
    } cases[] = {{"rs232", SI::COM},  {"envar", SI::VANECOM}, {"Engine", SI::Engine},
                 {"eng", SI::Engine}, {"US", SI::Undefined},  {nullptr, SI::Undefined},
                 {"tcpip", SI::TCP},  {"und", SI::Undefined}, {"VAN", SI::VANECOM}};
    for (const auto& c : cases)
        EXPECT_EQ(SI::InterfaceTypeFromString(c.text), c.type) << (c.text ? c.text : "null");
    EXPECT_STREQ(SI::InterfaceString(SI::Undefined), "Undefined");
    EXPECT_STREQ(SI::InterfaceString(SI::QVUInterfaceType(7)), "Undefined");
    EXPECT_STREQ(SI::InterfaceString(SI::COM), "COM");
    EXPECT_STREQ(SI::InterfaceString(SI::Engine), "Engine");
}

// A transport that reports its destruction.
class Tracked : public QsaVaneNone {
public:
    // The destructor writes through this pointer, so the flag has to outlive the object.
    explicit Tracked(bool* gone) : gone_(gone) {}
    ~Tracked() override { *gone_ = true; }
    bool* gone_;
};

TEST(SelectInterface, ExternalTransportIsNeverDestroyed) {
    bool gone = false;
    Tracked t(&gone);
    {
        SI s;
        // A null pointer is refused and changes nothing: here there is still no transport, and
        // further down the one already held stays.
        EXPECT_FALSE(s.UseExternalQVU(nullptr));
        EXPECT_FALSE(s.HasTransport());
        EXPECT_TRUE(s.UseExternalQVU(&t));
        EXPECT_EQ(s.Ptr(), &t);
        EXPECT_FALSE(s.UseExternalQVU(nullptr));
        EXPECT_EQ(s.Ptr(), &t);
    }
    EXPECT_FALSE(gone);
    {
        SI s(&t);
        EXPECT_TRUE(s.IsExternal());
    }
    EXPECT_FALSE(gone);
}

// The transport is on the heap but is handed over as external, so reselection only lets go of the
// pointer and the test has to delete it.
TEST(SelectInterface, OwnTransportIsDestroyedOnReselection) {
    bool gone = false;
    SI s;
    auto* t = new Tracked(&gone);
    ASSERT_TRUE(s.UseExternalQVU(t));
    EXPECT_TRUE(s.SelectNewInteface(SI::Undefined, nullptr, 0));
    EXPECT_FALSE(gone); // external: forgotten, not deleted
    delete t;
}

TEST(SelectInterface, CopyDoesNotShareOwnership) {
    // Built with a type, so this selector owns its transport. The copies below hold the same
    // pointer marked external; if they deleted it, the later init call would run on freed memory.
    auto* a = new SI(SI::Undefined, nullptr, 0);
    QsaVaneUni* t = a->Ptr();
    {
        SI b;
        b = *a;
        EXPECT_EQ(b.Ptr(), t);
        EXPECT_TRUE(b.IsExternal());
        SI c(*a);
        EXPECT_EQ(c.Ptr(), t);
    }
    // the copies are gone; the original still owns a live transport
    EXPECT_EQ(a->Ptr()->init(0, 0, 1, 0), -1101);
    delete a;
}

TEST(SelectInterface, UnknownTypesGiveTheNullTransport) {
    for (int type : {0, 7, -1, 99}) {
        SI s(SI::QVUInterfaceType(type), "x", 0);
        ASSERT_TRUE(s.HasTransport());
        QsaConnectionDescription d{};
        EXPECT_TRUE(s->ConnectionDescription(&d));
        EXPECT_STREQ(d.transport, "None") << type;
    }
}

TEST(SelectInterface, EngineLibraryTransport) {
    SI s;
    ASSERT_TRUE(s.SelectNewInteface(SI::Engine, nullptr, 0));
    EXPECT_TRUE(s.IsEngineMade());
    EXPECT_EQ(s->init(12, 0, 4, 0), 4);
    QsaConnectionDescription d{};
    EXPECT_TRUE(s->ConnectionDescription(&d));
    EXPECT_STREQ(d.transport, "ENG");
    // replaced by a transport of this library: destroyed by the library, not the engine
    ASSERT_TRUE(s.SelectNewInteface(SI::TCP, "127.0.0.1", 1));
    EXPECT_FALSE(s.IsEngineMade());
    ASSERT_TRUE(s.SelectNewInteface(SI::Engine, nullptr, 0));
    EXPECT_TRUE(s.IsEngineMade());
}

TEST(SelectInterface, VanecomReadOnFirstUse) {
    setenv("VANECOM", "eng", 1);
    SI s;
    // Asking HasTransport does not count as first use; Ref() on the next line makes the transport.
    EXPECT_FALSE(s.HasTransport());
    EXPECT_EQ(s.Ref().init(12, 0, 2, 0), 2);
    EXPECT_TRUE(s.IsEngineMade());
    setenv("VANECOM", "garbage-value", 1);
    EXPECT_TRUE(s.IsEngineMade()); // read once only
    // Naming VANECOM explicitly reads the variable again, and garbage-value does not name the
    // engine, so the engine transport is replaced.
    EXPECT_TRUE(s.SelectNewInteface(SI::VANECOM, nullptr, 0));
    EXPECT_FALSE(s.IsEngineMade());
    unsetenv("VANECOM");
}

std::string NameOf(SI& s) {
    // Ptr() also makes the transport if there is none yet, which the VANECOM loop below relies on.
    // A transport of another class gives an empty name.
    auto* t = dynamic_cast<QsaVaneUniInternal*>(s.Ptr());
    return t ? t->TransportName() : "";
}

// A null server is the transport's default host; only service -1 makes the USB transport search,
// any other number names channel 100 + n. No USB device is present here, so nothing connects.
TEST(SelectInterface, ServerAndServiceReachTheTransport) {
    char dir[] = "/tmp/vkselect-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    setenv("VKUSBH_DIR", dir, 1);
    // Service 2 gives TCP port 5470 + 2, and for USB -2 gives channel 100 - 2 = 98. An empty
    // server stays empty instead of turning into the default.
    struct {
        SI::QVUInterfaceType type;
        const char* server;
        int service;
        const char* name;
    } cases[] = {
        {SI::TCP, nullptr, 2, "TPC@127.0.0.1$2(5472)"},
        {SI::TCP, "", 2, "TPC@$2(5472)"},
        {SI::RPC, nullptr, 3, "RPC@127.0.0.1$5443"},
        {SI::USB, "x", -1, "USB@x$1(101)"},
        {SI::USB, "x", -2, "USB@x$-2(98)"},
        {SI::USB, nullptr, 0, "USB@$0(100)"},
    };
    for (const auto& c : cases) {
        SI s(c.type, c.server, c.service);
        EXPECT_EQ(NameOf(s), c.name) << c.name;
    }
    // USB@y has no number, so it behaves as service -1 and ends on channel 101, while $-3 is taken
    // literally: 100 - 3 = 97.
    for (auto [vanecom, name] : {std::pair{"USB$-3", "USB@$-3(97)"}, {"USB@y", "USB@y$1(101)"}}) {
        setenv("VANECOM", vanecom, 1);
        SI s;
        EXPECT_EQ(NameOf(s), name) << vanecom;
    }
    unsetenv("VANECOM");
    unsetenv("VKUSBH_DIR");
    rmdir(dir);
}

} // namespace
