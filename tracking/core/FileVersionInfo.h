// The version of a vendor library file: the version resource of a PE file (.dll), or for a
// shared object the version in its real file name (libX.so.2.1.3). The file is untrusted:
// every offset and length in it is checked before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VersionFixedInfo {
    uint32_t signature = 0;
    uint32_t structVersion = 0;
    uint32_t fileVersionHigh = 0;
    uint32_t fileVersionLow = 0;
    uint32_t productVersionHigh = 0;
    uint32_t productVersionLow = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOs = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateHigh = 0;
    uint32_t fileDateLow = 0;
};
static_assert(sizeof(VersionFixedInfo) == 52);

class CFileVersionInfo {
public:
    enum Text {
        kCompanyName,
        kFileDescription,
        kFileVersion,
        kInternalName,
        kLegalCopyright,
        kOriginalFileName,
        kProductName,
        kProductVersion,
        kComments,
        kLegalTrademarks,
        kPrivateBuild,
        kSpecialBuild,
        kTextCount
    };
    static const char* const kTextKeys[kTextCount];
    // Largest file read for its resource.
    static constexpr size_t kMaxFileSize = 64u << 20;

    CFileVersionInfo();
    virtual ~CFileVersionInfo();
    virtual void Reset();

    bool Create(const char* fileName);
    // The file a loaded module (a dlopen handle) was mapped from.
    bool Create(void* module);
    // A PE image in memory.
    bool CreateFromImage(const uint8_t* data, size_t size);
    // A version block (the resource's data) in memory.
    bool CreateFromBlock(const uint8_t* data, size_t size);

    const std::string& GetText(Text t) const { return texts_[t]; }
    std::string GetCompanyName() const { return texts_[kCompanyName]; }
    std::string GetFileDescription() const { return texts_[kFileDescription]; }
    std::string GetFileVersion() const { return texts_[kFileVersion]; }
    std::string GetInternalName() const { return texts_[kInternalName]; }
    std::string GetLegalCopyright() const { return texts_[kLegalCopyright]; }
    std::string GetOriginalFileName() const { return texts_[kOriginalFileName]; }
    std::string GetProductName() const { return texts_[kProductName]; }
    std::string GetProductVersion() const { return texts_[kProductVersion]; }
    std::string GetComments() const { return texts_[kComments]; }
    std::string GetLegalTrademarks() const { return texts_[kLegalTrademarks]; }
    std::string GetPrivateBuild() const { return texts_[kPrivateBuild]; }
    std::string GetSpecialBuild() const { return texts_[kSpecialBuild]; }

    // Component by index: 0 the low half of the low word ... 3 the high half of the high word.
    uint16_t GetFileVersionPart(int index) const;
    uint16_t GetProductVersionPart(int index) const;
    uint32_t GetFileFlagsMask() const { return fixed_.fileFlagsMask; }
    uint32_t GetFileFlags() const { return fixed_.fileFlags; }
    uint32_t GetFileOs() const { return fixed_.fileOs; }
    const VersionFixedInfo& Fixed() const { return fixed_; }
    // The language the table was chosen for (language, code page).
    uint16_t ChosenLanguage() const { return language_; }

    // The user's default language from LANG (ll_CC), as a Windows language id; 0x0409 when
    // LANG says nothing known.
    static uint16_t UserDefaultLangId();

private:
    bool fromSharedObjectName(const std::string& path);

    VersionFixedInfo fixed_;
    std::string texts_[kTextCount];
    uint16_t language_ = 0;
};
