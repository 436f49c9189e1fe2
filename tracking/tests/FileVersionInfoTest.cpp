// The version reader on PE files made here with the cross binutils (a resource compiled by
// windres, a raw resource written byte by byte, a file without resources), on version blocks
// in memory, and on a shared object's real name.
#include "FileVersionInfo.h"
#include "ProcessRunner.h"
#include "VersionBlockBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <unistd.h>

namespace {

using vktest::RunProcess;

// Builds version resources in several ways and checks what CFileVersionInfo reads back: the texts,
// the fixed fields and the language table it settles on. The fixture owns a temporary folder and
// pins LANG, because the choice of table depends on it. dll() runs the assembler or the resource
// compiler and then the linker; rawVersionDll() turns a byte block into a resource script and
// passes it to dll(). Tests that need no file hand the block straight to CreateFromBlock. The
// helper here yields 13 words, 52 bytes, so a size of 48 cuts off the last word.
std::vector<uint8_t> fixedInfo(uint32_t size) {
    auto b = vktest::Words32(
        {0xFEEF04BD, 0x10000, 0x00040002, 0x00010007, 0x00040002, 0, 0x3F, 0, 0x40004, 2, 0, 0, 0});
    b.resize(size, 0);
    return b;
}

class FileVersionInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the template must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/vkverXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* lang = std::getenv("LANG");
        savedLang_ = lang ? lang : "";
        // Makes the user language 0x0409 for the tests that do not set LANG themselves; TearDown
        // puts the saved value back.
        setenv("LANG", "en_US.UTF-8", 1);
    }
    void TearDown() override {
        RunProcess({"/bin/rm", "-rf", dir_});
        setenv("LANG", savedLang_.c_str(), 1);
    }
    // Links the resource script into a DLL; an empty script gives a DLL without resources.
    std::string dll(const std::string& name, const std::string& rc) {
        const std::string base = dir_ + "/" + name;
        std::vector<std::string> objects;
        if (!rc.empty()) {
            // The temporary stream is closed at the end of this statement, so the script is on
            // disk before windres opens it.
            std::ofstream(base + ".rc") << rc;
            // With cat as the preprocessor the script passes through unchanged and no C compiler
            // has to be installed.
            auto r = RunProcess({VK_WINDRES, "--preprocessor=cat", base + ".rc", "-O", "coff", "-o",
                                 base + ".res.o"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            objects.push_back(base + ".res.o");
        } else {
            // The linker still needs an object, so a single instruction stands in for the
            // resource.
            std::ofstream(base + ".s") << "\t.text\n\tret\n";
            auto r = RunProcess({VK_MINGW_AS, base + ".s", "-o", base + ".o"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            objects.push_back(base + ".o");
        }
        // Entry address 0 is given outright because neither kind of object defines an entry
        // symbol.
        std::vector<std::string> argv = {VK_MINGW_LD, "--dll", "-e", "0", "-o", base + ".dll"};
        argv.insert(argv.end(), objects.begin(), objects.end());
        auto r = RunProcess(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return base + ".dll";
    }
    // A raw resource of the version type holding exactly these bytes.
    std::string rawVersionDll(const std::string& name, const std::vector<uint8_t>& block) {
        // Type 16 is the version resource type. Given as raw data, the words are stored as they
        // stand instead of being built from VERSIONINFO statements, which lets a test store a
        // block that a script could not express.
        std::string rc = "1 16 {";
        for (size_t i = 0; i < block.size(); i += 2) {
            // Resource words are little-endian: the bytes BD 04 become 0x04BD and come out of
            // windres in the same order. An odd last byte is paired with a zero.
            const unsigned w = block[i] | (i + 1 < block.size() ? block[i + 1] << 8 : 0);
            char word[16];
            std::snprintf(word, sizeof word, "%s0x%04X", i ? ", " : " ", w);
            rc += word;
        }
        rc += " }\n";
        return dll(name, rc);
    }

    std::string dir_;
    std::string savedLang_;
};

// The raw string keeps \251 as four characters, so windres resolves the escape and not the C++
// compiler. The block name 080904B0 has to agree with the Translation pair: language 0x0809 and
// code page 1200, which is 0x04B0.
constexpr const char* kUkScript = R"(1 VERSIONINFO
FILEVERSION 4,2,1,7
PRODUCTVERSION 4,2,0,0
FILEFLAGSMASK 0x3f
FILEOS 0x40004
FILETYPE 2
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "080904B0"
    BEGIN
      VALUE "CompanyName", "Test Co"
      VALUE "FileDescription", "Tracker library"
      VALUE "ProductVersion", "4.2.0.0 UK"
      VALUE "SpecialBuild", "\251 test"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0809, 1200
  END
END
)";

TEST_F(FileVersionInfoTest, CompiledResourceWithAnotherLanguagesTable) {
    const std::string file = dll("uk", kUkScript);
    CFileVersionInfo v;
    ASSERT_TRUE(v.Create(file.c_str()));
    EXPECT_EQ(v.ChosenLanguage(), 0x0809); // low-byte match for a 0x0409 user
    EXPECT_EQ(v.GetProductVersion(), "4.2.0.0 UK");
    EXPECT_EQ(v.GetCompanyName(), "Test Co");
    EXPECT_EQ(v.GetFileDescription(), "Tracker library");
    EXPECT_EQ(v.GetInternalName(), "");
    EXPECT_EQ(v.Fixed().signature, 0xFEEF04BDu);
    // Parts count from the least significant end, so 4,2,1,7 is read as part 3 down to part 0; an
    // index past 3 gives 0.
    EXPECT_EQ(v.GetFileVersionPart(3), 4);
    EXPECT_EQ(v.GetFileVersionPart(2), 2);
    EXPECT_EQ(v.GetFileVersionPart(1), 1);
    EXPECT_EQ(v.GetFileVersionPart(0), 7);
    EXPECT_EQ(v.GetFileVersionPart(4), 0);
    EXPECT_EQ(v.GetProductVersionPart(3), 4);
    EXPECT_EQ(v.GetFileFlagsMask(), 0x3Fu);
    EXPECT_EQ(v.GetFileOs(), 0x40004u);
}

TEST_F(FileVersionInfoTest, FixedBlockOfTheWrongSizeStillGivesTheTexts) {
    const std::string file =
        rawVersionDll("short", vktest::VersionBlock(fixedInfo(48), {{0x0409, 1200}}));
    CFileVersionInfo v;
    ASSERT_TRUE(v.Create(file.c_str()));
    // A 48-byte fixed part is ignored as a whole and its fields stay zero, while the string tables
    // behind it are still found.
    EXPECT_EQ(v.Fixed().signature, 0u);
    EXPECT_EQ(v.GetFileVersionPart(3), 0);
    EXPECT_EQ(v.GetProductVersion(), "4.2 040904B0");
    // the same block with a whole fixed part
    const std::string whole =
        rawVersionDll("whole", vktest::VersionBlock(fixedInfo(52), {{0x0409, 1200}}));
    // The same object is used again: a new Create replaces what the earlier file left.
    ASSERT_TRUE(v.Create(whole.c_str()));
    EXPECT_EQ(v.GetFileVersionPart(3), 4);
}

TEST_F(FileVersionInfoTest, FilesWithoutAResource) {
    CFileVersionInfo v;
    const std::string file = dll("none", "");
    EXPECT_FALSE(v.Create(file.c_str()));
    EXPECT_EQ(v.GetProductVersion(), "");
    EXPECT_EQ(v.Fixed().signature, 0u);
    EXPECT_FALSE(v.Create((dir_ + "/missing.dll").c_str()));
    // Has the DOS signature but ends long before offset 0x3C, where the position of the PE header
    // is kept.
    std::ofstream(dir_ + "/text.dll") << "MZ but nothing else";
    EXPECT_FALSE(v.Create((dir_ + "/text.dll").c_str()));
    EXPECT_FALSE(v.Create(dir_.c_str())); // a folder
    // The cast picks the overload taking a path; a bare nullptr would fit the one taking a library
    // handle just as well.
    EXPECT_FALSE(v.Create(static_cast<const char*>(nullptr)));
}

TEST_F(FileVersionInfoTest, TableChosenForTheUserLanguage) {
    // Rows run from the best match to the weakest. In most of them the wanted table stands second,
    // so taking the first table would fail; the sixth row has nothing better than the first.
    struct Case {
        const char* lang;
        std::vector<std::pair<uint16_t, uint16_t>> tables;
        uint16_t chosen;
    } cases[] = {
        {"de_DE.UTF-8", {{0x0409, 1200}, {0x0407, 1252}}, 0x0407}, // exact
        {"en_US", {{0x0407, 1200}, {0x0809, 1200}}, 0x0809},       // same primary language
        {"fr_FR", {{0x0411, 1200}, {0x0000, 1200}}, 0x0000},       // neutral
        {"fr_FR", {{0x0411, 1200}, {0x0400, 1200}}, 0x0400},       // neutral primary
        {"ja_JP", {{0x0407, 1200}, {0x0C09, 1200}}, 0x0C09},       // any English
        {"ja_JP", {{0x0407, 1200}, {0x040C, 1200}}, 0x0407},       // the first
        {"C", {{0x0407, 1200}, {0x0809, 1200}}, 0x0809},           // unknown: US English
    };
    for (const auto& c : cases) {
        setenv("LANG", c.lang, 1);
        const auto block = vktest::VersionBlock(fixedInfo(52), c.tables);
        CFileVersionInfo v;
        ASSERT_TRUE(v.CreateFromBlock(block.data(), block.size())) << c.lang;
        EXPECT_EQ(v.ChosenLanguage(), c.chosen) << c.lang;
        char expect[32];
        // The built block's product version carries its table's key, so the text proves which
        // table was read. The first row expects "4.2 040704E4", as 1252 is 0x04E4.
        std::snprintf(expect, sizeof expect, "4.2 %04X%04X", c.chosen,
                      c.tables[0].first == c.chosen ? c.tables[0].second : c.tables[1].second);
        EXPECT_EQ(v.GetProductVersion(), expect) << c.lang;
    }
}

TEST_F(FileVersionInfoTest, DamagedBlocksAreRefusedOrReadOnlyAsFarAsTheyHold) {
    const auto good = vktest::VersionBlock(fixedInfo(52), {{0x0409, 1200}});
    CFileVersionInfo v;
    // The return value is left unchecked because a shortened block may still hold enough to be
    // read.
    for (size_t cut : {size_t(0), size_t(5), size_t(40), good.size() / 2, good.size() - 1}) {
        auto b = good;
        b.resize(cut);
        v.CreateFromBlock(b.data(), b.size()); // must stay inside the bytes (asan)
    }
    auto lying = good;
    // The block opens with its own length as a 16-bit word, which now claims 65535 bytes. The
    // refusal must also leave no text behind.
    lying[0] = 0xFF, lying[1] = 0xFF; // length beyond the data
    EXPECT_FALSE(v.CreateFromBlock(lying.data(), lying.size()));
    EXPECT_EQ(v.GetProductVersion(), "");
}

TEST_F(FileVersionInfoTest, SharedObjectVersionFromItsRealName) {
    // Opened through the name ending in .so.0, yet the expected version has three parts, so the
    // name behind the link is what counts.
    void* h = dlopen((vktest::BinDir() + "/../vendor/libfreespace.so.0").c_str(), RTLD_NOW);
    ASSERT_NE(h, nullptr) << dlerror();
    CFileVersionInfo v;
    ASSERT_TRUE(v.Create(h));
    EXPECT_EQ(v.GetProductVersion(), "0.7.0");
    EXPECT_EQ(v.GetFileVersionPart(3), 0);
    EXPECT_EQ(v.GetFileVersionPart(2), 7);
    EXPECT_EQ(v.GetOriginalFileName(), "libfreespace.so.0.7.0");
    dlclose(h);
    // The literal is split because \x takes every hex digit that follows, and the E and F of ELF
    // are hex digits.
    std::ofstream(dir_ + "/libplain.so") << "\x7F"
                                            "ELF";
    EXPECT_FALSE(v.Create((dir_ + "/libplain.so").c_str())); // no version in the name
}

} // namespace
