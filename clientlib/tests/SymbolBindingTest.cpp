// The client library's own symbols must resolve inside it: programs that link it beside our other
// libraries are run under the loader's binding trace, and every binding from libVkClient.so to a
// definition in another of our files fails the test. Every relocation is resolved at start, so
// the trace holds the functions the run never calls as well.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Binding {
    std::string from, to, symbol;
};

std::vector<Binding> ReadBindings(const fs::path& dir) {
    static const std::regex line(
        R"(binding file (\S+) \[\d+\] to (\S+) \[\d+\]: \w+ symbol `([^']+)')");
    std::vector<Binding> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path());
        std::string text;
        std::smatch m;
        while (std::getline(in, text))
            if (std::regex_search(text, m, line)) out.push_back({m[1], m[2], m[3]});
    }
    return out;
}

bool IsClientLibrary(const std::string& path) {
    return fs::path(path).filename() == "libVkClient.so";
}

bool IsSystemFile(const std::string& path) {
    std::error_code ec;
    const std::string p = fs::weakly_canonical(path, ec).string();
    return p.starts_with("/usr/") || p.starts_with("/lib") || p.starts_with("/opt/");
}

// Symbols that a program holds as copy relocations: its copy of a shared library's data, the
// library's own definition rather than another one.
std::set<std::string> CopyRelocations(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fits = [&](uint64_t offset, uint64_t size) {
        return offset <= image.size() && size <= image.size() - offset;
    };
    std::set<std::string> out;
    Elf64_Ehdr eh;
    if (!fits(0, sizeof eh)) return out;
    std::memcpy(&eh, image.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) ||
        !fits(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr)))
        return out;
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr rela = section(i);
        if (rela.sh_type != SHT_RELA || rela.sh_link >= eh.e_shnum ||
            !fits(rela.sh_offset, rela.sh_size))
            continue;
        const Elf64_Shdr syms = section(rela.sh_link);
        if (syms.sh_link >= eh.e_shnum || !fits(syms.sh_offset, syms.sh_size)) continue;
        const Elf64_Shdr strs = section(syms.sh_link);
        if (!fits(strs.sh_offset, strs.sh_size)) continue;
        for (uint64_t r = 0; r + sizeof(Elf64_Rela) <= rela.sh_size; r += sizeof(Elf64_Rela)) {
            Elf64_Rela rel;
            std::memcpy(&rel, image.data() + rela.sh_offset + r, sizeof rel);
            if (ELF64_R_TYPE(rel.r_info) != R_X86_64_COPY) continue;
            const uint64_t at = uint64_t(ELF64_R_SYM(rel.r_info)) * sizeof(Elf64_Sym);
            if (at + sizeof(Elf64_Sym) > syms.sh_size) continue;
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + syms.sh_offset + at, sizeof sym);
            if (sym.st_name >= strs.sh_size) continue;
            const char* name = image.data() + strs.sh_offset + sym.st_name;
            out.insert(std::string(name, strnlen(name, strs.sh_size - sym.st_name)));
        }
    }
    return out;
}

// The dynamic symbols a file of ours exports (defined, global or weak, not hidden) and the
// libraries it needs. Only the headers and the two sections are read.
struct DynamicTable {
    bool elf = false;
    std::set<std::string> exported, needed;
    std::set<std::string> weak; // of exported: vague linkage (inline, typeinfo, vtables in headers)
};

DynamicTable ReadDynamicTable(const std::string& path) {
    DynamicTable out;
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const uint64_t size = in.tellg();
    auto read = [&](uint64_t offset, void* to, uint64_t n) {
        if (offset > size || n > size - offset) return false;
        in.seekg(offset);
        return bool(in.read(static_cast<char*>(to), n));
    };
    auto text = [&](const Elf64_Shdr& strs, uint64_t at) {
        std::string name;
        if (at >= strs.sh_size) return name;
        const uint64_t n = std::min<uint64_t>(strs.sh_size - at, 4096);
        name.resize(n);
        if (!read(strs.sh_offset + at, name.data(), n)) return std::string();
        return name.substr(0, strnlen(name.data(), n));
    };
    Elf64_Ehdr eh;
    if (!read(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
        (eh.e_type != ET_DYN && eh.e_type != ET_EXEC))
        return out;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!read(eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return out;
    out.elf = true;
    for (const auto& sh : sections) {
        if ((sh.sh_type != SHT_DYNSYM && sh.sh_type != SHT_DYNAMIC) ||
            sh.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& strs = sections[sh.sh_link];
        if (sh.sh_type == SHT_DYNAMIC) {
            for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= sh.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn d;
                if (!read(sh.sh_offset + at, &d, sizeof d) || d.d_tag == DT_NULL) break;
                if (d.d_tag == DT_NEEDED) out.needed.insert(text(strs, d.d_un.d_val));
            }
            continue;
        }
        for (uint64_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= sh.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            if (!read(sh.sh_offset + at, &sym, sizeof sym)) break;
            const int bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                ELF64_ST_VISIBILITY(sym.st_other) == STV_HIDDEN)
                continue;
            out.exported.insert(text(strs, sym.st_name));
            if (bind == STB_WEAK) out.weak.insert(text(strs, sym.st_name));
        }
    }
    return out;
}

// A definition the C/C++ runtime exports (copy relocations and instantiations the program holds).
bool RuntimeExports(const std::string& symbol) {
    for (const char* lib : {"libstdc++.so.6", "libc.so.6", "libm.so.6", "libgcc_s.so.1"}) {
        void* h = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD);
        if (!h) continue;
        const bool found = dlsym(h, symbol.c_str()) != nullptr;
        dlclose(h);
        if (found) return true;
    }
    return false;
}

// Mangled entities of the standard library's namespaces, and type information of types made of
// built-in types only (no source name, hence no digit, in the mangling): every file may hold
// identical copies of them.
bool IsRuntimeEntity(std::string s) {
    if (!s.starts_with("_Z")) return false;
    s.erase(0, 2);
    for (const char* special : {"TV", "TT", "TI", "TS", "GV", "TH", "TW"})
        if (s.starts_with(special)) {
            const bool typeInfo = s.starts_with("TI") || s.starts_with("TS");
            s.erase(0, 2);
            if (typeInfo && s.find_first_of("0123456789") == std::string::npos) return true;
            break;
        }
    if (s.starts_with("Z")) s.erase(0, 1); // a local entity: judged by its function
    if (s.starts_with("N")) {
        s.erase(0, 1);
        while (!s.empty() && (s[0] == 'K' || s[0] == 'V' || s[0] == 'r')) s.erase(0, 1);
    }
    for (const char* prefix :
         {"St", "Sa", "Sb", "Ss", "Si", "So", "Sd", "9__gnu_cxx", "10__cxxabiv1"})
        if (s.starts_with(prefix)) return true;
    return false;
}

std::string Demangle(const std::string& symbol) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> d(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && d ? d.get() : symbol;
}

class ClientBindings : public ::testing::TestWithParam<const char*> {};

TEST_P(ClientBindings, ResolveOnlyInsideTheLibraryAndTheRuntime) {
    const fs::path dir =
        fs::temp_directory_path() / ("vk_bindings_" + std::to_string(getpid()) + "_" + GetParam());
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string program = vktest::BinDir() + "/" + GetParam();
    const auto copies = CopyRelocations(program);
    const auto r = vktest::RunProcess({program, "--gtest_list_tests"},
                                      {{"LD_DEBUG", "bindings"},
                                       {"LD_BIND_NOW", "1"}, // every function, called or not
                                       {"LD_DEBUG_OUTPUT", (dir / "trace").string()}},
                                      std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto bindings = ReadBindings(dir);
    fs::remove_all(dir);

    int fromClient = 0;
    std::set<std::string> foreign;
    for (const auto& b : bindings) {
        if (!IsClientLibrary(b.from)) continue;
        ++fromClient;
        if (IsClientLibrary(b.to) || IsSystemFile(b.to)) continue;
        if (fs::path(b.to).filename() == GetParam() && copies.count(b.symbol)) continue;
        if (IsRuntimeEntity(b.symbol) || RuntimeExports(b.symbol)) continue;
        foreign.insert(Demangle(b.symbol) + " -> " + fs::path(b.to).filename().string());
    }
    ASSERT_GT(fromClient, 0) << "no binding of libVkClient.so traced";
    std::ostringstream list;
    for (const auto& f : foreign) list << "\n  " << f;
    EXPECT_TRUE(foreign.empty()) << "libVkClient.so binds to definitions outside it:" << list.str();
}

// Every program and library of the build that loads the client library exports none of the
// client library's own definitions, so the loader has no second definition to bind it to (a
// program that links a static copy of the tracking reader before the library would).
TEST(ClientBindingsEverywhere, NoFileOfOursDefinesTheLibrarysSymbols) {
    const fs::path bin = vktest::BinDir();
    const DynamicTable client = ReadDynamicTable((bin / "../lib/libVkClient.so").string());
    ASSERT_TRUE(client.elf);
    ASSERT_GT(client.exported.count("_ZN9ASyncTrak4OpenEv"), 0u) << "the reader is exported";
    std::set<std::string> checked;
    std::ostringstream list;
    for (const fs::path& dir : {bin, bin / "../lib"})
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename() == "libVkClient.so") continue;
            const DynamicTable t = ReadDynamicTable(entry.path().string());
            if (!t.elf || !t.needed.count("libVkClient.so")) continue;
            checked.insert(entry.path().filename().string());
            const auto copies = CopyRelocations(entry.path().string());
            for (const auto& symbol : t.exported)
                // a weak copy of a header's inline definition is the same one the loader
                // unifies by design; a strong one is a second definition
                if (client.exported.count(symbol) && !copies.count(symbol) &&
                    !t.weak.count(symbol) && !IsRuntimeEntity(symbol) && !RuntimeExports(symbol))
                    list << "\n  " << entry.path().filename().string() << ": " << Demangle(symbol);
        }
    // at least the programs this test is built with
    EXPECT_TRUE(checked.count("launcher_tracking_tests") &&
                checked.count("merrodin_tracking_tests"));
    EXPECT_TRUE(list.str().empty()) << "files that define symbols of libVkClient.so:" << list.str();
}

// Programs that link the client library beside the tracking server's and the engine's code.
INSTANTIATE_TEST_SUITE_P(Programs, ClientBindings,
                         ::testing::Values("launcher_tracking_tests", "merrodin_tracking_tests"));

TEST(ClientBindingsFilter, TellsRuntimeEntitiesFromOurs) {
    EXPECT_TRUE(IsRuntimeEntity("_ZTVSt9basic_iosIcSt11char_traitsIcEE"));
    EXPECT_TRUE(IsRuntimeEntity("_ZTVNSt7__cxx1115basic_stringbufIcSt11char_traitsIcESaIcEEE"));
    EXPECT_TRUE(IsRuntimeEntity("_ZZNSt8__detail18__to_chars_10_implIjEEvPcjT_E8__digits"));
    EXPECT_TRUE(IsRuntimeEntity("_ZTSFvPvmE"));
    EXPECT_FALSE(IsRuntimeEntity("_ZTI9rs232port"));
    EXPECT_FALSE(IsRuntimeEntity("_ZN9rs232port4OpenEii"));
    EXPECT_FALSE(IsRuntimeEntity("_ZTSPF9rs232portvE"));
    EXPECT_FALSE(IsRuntimeEntity("qsa_init"));
    const auto copies = CopyRelocations(vktest::BinDir() + "/launcher_tracking_tests");
    EXPECT_EQ(copies.count("_ZTVSt15basic_streambufIcSt11char_traitsIcEE"), 1u);
    EXPECT_EQ(copies.count("_ZTV9rs232port"), 0u);
}

} // namespace
