// The client's cache of server list files: a configuration file "ZSDBCacheConfig.ini" that
// records, per server, the local file and revision of each list, and the list files themselves.
#pragma once

#include "QsaVaneUni.h"

#include <optional>
#include <string>
#include <vector>

class ServerListCache {
public:
    static constexpr const char* kConfigName = "ZSDBCacheConfig.ini";
    static constexpr const char* kHeader = "ZSDB Cache Configuration File";
    static constexpr unsigned kChunk = 64000;
    // A list file larger than this is refused (a server that never ends its file).
    static constexpr int kMaxListBytes = 64 << 20;

    // folder: ends with "/"; empty gives the default folder
    explicit ServerListCache(std::string folder = {});

    // $TEMP/VelkorCache/ when TEMP is set, else the user's cache folder; empty when neither
    static std::string DefaultFolder();

    const std::string& Folder() const { return folder_; }
    std::string ConfigPath() const { return folder_ + kConfigName; }

    struct Cached {
        std::string serverName;
        std::string path;
        std::string revision;
    };

    bool CacheOpenConfig();
    bool CacheReadKey(const std::string& key, std::string* value) const;
    bool CacheWriteKey(const std::string& key, const std::string& value);
    Cached CacheLookupListFile(int kind, const QsaServerDescription& server,
                               const QsaConnectionDescription& connection);
    bool CacheIsCurrent(int kind, const QsaServerDescription& server, const Cached& cached,
                        const QsaConnectionDescription& connection) const;
    bool CacheDownloadListFile(QsaVaneUni& link, int kind, const QsaServerDescription& server,
                               const Cached& cached, const QsaConnectionDescription& connection);
    // The list file of a kind, downloaded when the cached one is not current.
    bool CacheResolveListFile(QsaVaneUni& link, int kind, std::string* path);
    // The list file's content, resolved as above. A client of another server with the same name
    // may record its own file and delete this one at any time: what was just downloaded is
    // taken as it came, and a cached file deleted before it was opened is downloaded again.
    bool CacheReadListFile(QsaVaneUni& link, int kind, std::string* content);

    // Key and file-name pieces, exposed for tests.
    static std::string EscapeKeyPart(const std::string& s);
    static std::string SafeFilePart(const std::string& s);
    std::string KeyPrefix(int kind, const std::string& server, const std::string& connKind) const;
    std::string ListFilePath(int kind, const std::string& server, const std::string& connKind,
                             const std::string& revision) const;

private:
    struct Entry {
        std::string key, value;
    };
    // Reads the configuration; false when it has no header line.
    bool load(std::vector<Entry>* entries) const;

    std::string folder_;
    std::optional<std::string> downloaded_; // the last download's content, for CacheReadListFile
};

// True when a server's list name says that it offers no such list.
bool ServerListOffered(const char* listName);
