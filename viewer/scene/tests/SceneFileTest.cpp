// The "ASv1" reader: headers, keyword lines, names, parameters and continuation lines.
#include "QSAapp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TempFile {
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/asv1-XXXXXX";
        int fd = mkstemp(name);
        path = name;
        ::close(fd);
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

int Read(QSAapp& scene, const std::string& text) {
    TempFile f(text);
    return scene.ReadConfig(f.path.c_str());
}

} // namespace

TEST(SceneFile, HeaderAndMissingFile) {
    QSAapp scene(1, 1);
    EXPECT_EQ(scene.ReadConfig("/nonexistent/scene.asv"), -1);
    EXPECT_EQ(Read(scene, "asv1\nLISTENER 0 a\n"), -2);
    EXPECT_EQ(Read(scene, ""), -2);
    EXPECT_EQ(scene.Head(0), nullptr);
    // the header line's rest is free and the line never makes an object
    EXPECT_EQ(Read(scene, "ASv1.0 LISTENER 5 x LOC=(1,1,1)\n"), 0);
    EXPECT_EQ(Read(scene, "ASv1" + std::string(200, 'x') + "\nLISTENER 0 h\n"), 1);
}

// Each case: the object lines after the header, the objects counted, and what the first object
// of its kind then holds.
TEST(SceneFile, ObjectLines) {
    struct Case {
        const char* lines;
        int created;
        bool source;
        const char* name;
        int id;
        float pose[6];
    } cases[] = {
        {"LISTENER 0\n", 1, false, "0", 0, {0, 0, 0, 0, 0, 0}},
        {"SOUNDSRC 0 s LOC=(1,2,3,90,0,0)\n", 1, true, "s", 0, {1, 2, 3, float(kPi / 2), 0, 0}},
        {"SOUNDSRC 0 s LOC=(1,2)\n", 1, true, "s", 0, {1, 2, 0, 0, 0, 0}},
        {"LISTENER 0 h LOC=(0,0,5) NRM=(0,0,-1)\n",
         1,
         false,
         "h",
         0,
         {0, 0, 5, 0, float(kPi / 2), 0}},
        // NRM alone keeps the position and drops LOC's angles
        {"SOUNDSRC 0 s LOC=(1,1,1,45,10,10) NRM=(0,1,0)\n",
         1,
         true,
         "s",
         0,
         {1, 1, 1, float(kPi / 2), 0, 0}},
        // BLOCK hides the key that follows
        {"SOUNDSRC 0 BLOCK LOC=(1,2,3)\n", 1, true, "BLOCK", 0, {0, 0, 0, 0, 0, 0}},
        {"SOUNDSRC 0 s LOC=(1,\\\n   2,3)\n", 1, true, "s", 0, {1, 2, 3, 0, 0, 0}},
        // a backslash inside a value ends the line there
        {"SOUNDSRC 0 s LOC=(7\\8,9)\n,4,5)\n", 1, true, "s", 0, {7, 4, 5, 0, 0, 0}},
        {"! comment LISTENER\n\nSOUNX 1 y\nlistener 0 z\nLISTE 0 short\n",
         1,
         false,
         "short",
         0,
         {0, 0, 0, 0, 0, 0}},
        // a name is cut at 30 characters; malformed values leave the defaults
        {"SOUNDSRC 0 abcdefghijklmnopqrstuvwxyz0123456789 LOC=(x,1)\n",
         1,
         true,
         "abcdefghijklmnopqrstuvwxyz0123",
         0,
         {0, 0, 0, 0, 0, 0}},
        {"SOUNDSRC nonumber\nLISTENER\n", 0, true, nullptr, 0, {}},
        {"LISTENER 0 a\nLISTENER 0 b\nSOUNDSRC 0 c\n", 3, false, "b", 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        QSAapp scene(1, 1);
        EXPECT_EQ(Read(scene, std::string("ASv1\n") + c.lines), c.created) << c.lines;
        const QSAobj* o = c.source ? static_cast<QSAobj*>(scene.Source(0)) : scene.Head(0);
        if (!c.name) {
            EXPECT_EQ(o, nullptr) << c.lines;
            continue;
        }
        ASSERT_NE(o, nullptr) << c.lines;
        EXPECT_EQ(o->name, c.name) << c.lines;
        EXPECT_EQ(o->id, c.id) << c.lines;
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(o->pose[i], c.pose[i], 1e-5) << c.lines << i;
    }
}

TEST(SceneFile, IdsAndSlots) {
    QSAapp scene(0, 0);
    ASSERT_EQ(Read(scene, "ASv1\nLISTENER 3\nSOUNDSRC 2 a\nSOUNDSRC 5 b\n"), 3);
    // appended to an empty list: position 0, the id kept
    ASSERT_EQ(scene.listeners.Count(), 1);
    EXPECT_EQ(scene.Head(0)->id, 3);
    EXPECT_EQ(scene.Source(0)->name, "a");
    EXPECT_EQ(scene.Source(0)->id, 2);
    EXPECT_EQ(scene.Source(1)->id, 5);
    EXPECT_EQ(scene.paths.size(), 2u);
    // a later source at slot 0 replaces the first one and its path
    ASSERT_EQ(Read(scene, "ASv1\nSOUNDSRC 0 c\n"), 1);
    EXPECT_EQ(scene.Source(0)->name, "c");
    ASSERT_EQ(scene.paths.size(), 2u);
    for (const auto& p : scene.paths) EXPECT_NE(p->source->name, "a");
    scene.UpdateAll();
}

TEST(SceneFile, SourceAndListenerParameters) {
    QSAapp scene(1, 1);
    ASSERT_EQ(Read(scene, "ASv1\nSOUNDSRC 0 s RAD=(6) AMP=-6\n"
                          "LISTENER 0 h SIZ=0.1 RSR=4 AHM=kemar;x LOC=(0,0,0,90)\n"),
              2);
    const soundsrc* s = scene.Source(0);
    EXPECT_NEAR(s->amplitude, 0.501, 1e-3);
    EXPECT_NEAR(s->pattern.Gain(0), 1.995, 1e-3);
    EXPECT_NEAR(s->pattern.Gain(kPi), 0.501, 1e-3);
    EXPECT_NEAR(s->pattern.Gain(kPi / 2), 1.25, 1e-2);
    const listener* l = scene.Head(0);
    EXPECT_FLOAT_EQ(l->SIZ, 0.1f);
    EXPECT_EQ(l->RSR, 4);
    EXPECT_NEAR(l->leftEar[0], -0.1, 1e-6);
    EXPECT_NEAR(l->leftEar[1], 0, 1e-6);
    EXPECT_NEAR(l->rightEar[0], 0.1, 1e-6);

    QSAapp muted(1, 1);
    ASSERT_EQ(Read(muted, "ASv1\nSOUNDSRC 0 s AMP=-120\n"), 1);
    EXPECT_EQ(muted.Source(0)->amplitude, 0.0f);
}

// Lines past the buffer, a continuation at the end of the file and one that never ends all end
// the read without a hang.
TEST(SceneFile, OverlongAndUnendedLines) {
    QSAapp scene(1, 1);
    std::string longName = "SOUNDSRC 0 " + std::string(600, 'n') + " LOC=(1,2,3)\n";
    EXPECT_GE(Read(scene, "ASv1\n" + longName + "LISTENER 0 h LOC=(4,5,6)\n"), 2);
    EXPECT_NEAR(scene.Head(0)->pose[0], 4, 1e-6);
    QSAapp joined(1, 1);
    std::string chain = "ASv1\nSOUNDSRC 0 s LOC=(1,\\\n";
    for (int i = 0; i < 200; ++i) chain += "2,\\\n";
    EXPECT_EQ(Read(joined, chain), 1);
    QSAapp last(1, 1);
    EXPECT_EQ(Read(last, "ASv1\nSOUNDSRC 0 s LOC=(9,\\"), 1);
    EXPECT_NEAR(last.Source(0)->pose[0], 9, 1e-6);
}

// A number that is not finite or does not fit refuses its line, with the file and the line the
// object began on; the lines after it are still read.
TEST(SceneFile, RefusesNumbersThatAreNotFinite) {
    const char* const lines[] = {
        "LISTENER 0 L LOC=(inf,0,0)",   "LISTENER 0 L LOC=(0,0,0,nan)",
        "LISTENER 0 L SIZ=1e39",        "LISTENER 0 L NRM=(0,-INFINITY,0)",
        "LISTENER 0 L RSR=99999999999", "SOUNDSRC 0 S RAD=(0,nan)",
        "SOUNDSRC 0 S RAD=(1000)", // a level whose gain no float holds
        "SOUNDSRC 0 S AMP=-1e40",       "SOUNDSRC 0 S AMP=inf",
        "SOUNDSRC 99999999999 S",       "SOUNDSRC 0 S LOC=(1,\\\n   1e39)",
    };
    for (const char* bad : lines) {
        SCOPED_TRACE(bad);
        TempFile f(std::string("ASv1\n") + bad + "\nLISTENER 1 ok LOC=(1,2,3)\n");
        QSAapp scene(0, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(scene.ReadConfig(f.path.c_str()), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("\n" + f.path +
                           ", line 2: a number is not finite or out of range; the line is "
                           "skipped."),
                  std::string::npos)
            << out;
        ASSERT_EQ(scene.listeners.LeadingCount(), 1);
        EXPECT_EQ(scene.Head(0)->name, "ok");
        EXPECT_EQ(scene.sources.Count(), 0);
    }
    // large finite numbers are numbers
    QSAapp scene(0, 0);
    EXPECT_EQ(Read(scene, "ASv1\nLISTENER 0 L LOC=(3e38,-3e38,0) SIZ=1e-40 RSR=-2147483648\n"), 1);
}

// The gain of any pattern at any angle, NaN and infinities included, comes from the pattern.
TEST(SceneFile, RadiationGainTakesAnyAngle) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    const double angles[] = {nan, -nan, inf, -inf, -1, 0, 1, kPi, 4, 1e300, -1e-300};
    const std::vector<std::vector<float>> patterns = {
        {0.5f}, {1, 0.25f}, {1, 0.5f, 0.25f}, {1, 1, 1, 1, 1, 1, 1, 0}};
    for (const auto& values : patterns) {
        radiation r;
        ASSERT_TRUE(r.SetPattern(int(values.size()), values.data()));
        for (double a : angles) {
            const double g = r.Gain(a);
            SCOPED_TRACE(testing::Message() << values.size() << " values at " << a);
            EXPECT_TRUE(std::isfinite(g)) << g;
            if (values.size() > 1) {
                EXPECT_GE(g, 0);
                EXPECT_LE(g, 1);
            }
        }
        EXPECT_DOUBLE_EQ(r.Gain(nan), r.Gain(0));
    }
}

// Every byte of a scene file is counted as it arrives: past the budget nothing is read, also
// within a first line that never ends.
TEST(SceneFile, ReadsNoMoreThanItsBudget) {
    const std::string filler = "! " + std::string(1000, 'c') + "\n";
    std::string big = "ASv1\nLISTENER 0 first\n";
    while (big.size() <= size_t(QSAapp::kMaxSceneBytes)) big += filler;
    big += "LISTENER 1 late\n";
    TempFile f(big);
    QSAapp scene(0, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(scene.ReadConfig(f.path.c_str()), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("longer than 1048576 bytes; the rest is not read."), std::string::npos)
        << out;
    EXPECT_EQ(scene.Head(0)->name, "first");

    TempFile endless("ASv1" + std::string(size_t(QSAapp::kMaxSceneBytes) * 2, 'x') +
                     "\nLISTENER 0 a\n");
    QSAapp other(0, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(other.ReadConfig(endless.path.c_str()), 0);
    testing::internal::GetCapturedStdout();
}

// The reader's lines: pieces of a long line keep its number, "\r\n" ends a line, and the budget
// cuts the line it falls in.
TEST(SceneFile, LineReader) {
    TempFile f("ab\r\n" + std::string(10, 'x') + "\n\nlast");
    std::FILE* stream = std::fopen(f.path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    LineReader reader(stream, 17);
    char buffer[8];
    struct Step {
        bool ok;
        const char* text;
        int line;
    } steps[] = {
        {true, "ab", 1}, {true, "xxxxxxx", 2}, {true, "xxx", 2}, {true, "", 3}, {false, "", 4}};
    for (const Step& s : steps) {
        EXPECT_EQ(reader.Read(buffer, sizeof buffer), s.ok);
        EXPECT_STREQ(buffer, s.text);
        EXPECT_EQ(reader.Line(), s.line);
    }
    EXPECT_TRUE(reader.OverBudget());
    EXPECT_TRUE(reader.Done());
    EXPECT_EQ(reader.Bytes(), 18);
    std::fclose(stream);
}
