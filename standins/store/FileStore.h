// The server's file store: one folder, a subfolder per file kind, names as clients send them
// ("\" or "/" between folders) checked so that nothing is read or written outside the store.
// Keeps a revision per list kind and builds the list files from the store's contents.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace vkstandin {

class FileStore {
public:
    // Result codes of the file operations (0 success).
    enum Code : int { Ok = 0, NotFound = 2, BadName = 3, BadType = 4, IoError = 5 };

    // root: the store folder (made when missing); liveDir: the live input channels' folder.
    explicit FileStore(std::string root, std::string serverName = "vkrenderd");

    const std::string& Root() const { return root_; }
    // The folder of a file type (0 waves, 1 head maps, 4 filters, 5 filter maps, 6 event lists,
    // 7 model plug-ins); empty for any other type.
    std::string KindFolder(int fileType) const;
    // The file a client's name stands for, or empty when the name is refused.
    std::string Resolve(int fileType, const std::string& name) const;

    int WriteChunk(const std::string& name, int fileType, int offset, const std::string& data);
    bool Exists(const std::string& name, int fileType) const;
    int Rename(const std::string& oldName, int oldType, const std::string& newName, int newType);
    int Remove(const std::string& name, int fileType);

    // Lists (kinds 0 waves, 1 head maps, 2 channels, 3 filters, 4 system, 5..7).
    struct Description {
        std::string server, list, revision;
    };
    Description Describe(int listKind);
    void UpdateEntry(int listKind, const std::string& name);
    // A chunk of the list file called `listName` at `offset` (mode 2), or the channel list
    // (mode 3); false when there is no such list.
    bool ListChunk(const std::string& listName, int offset, size_t capacity, std::string* out);
    // QueryFile: mode 2 a chunk of the list file `name`, mode 3 the channel list in one piece,
    // any other mode a file type whose file `name` must exist. Ok or NotFound.
    int Query(int mode, const std::string& name, int offset, size_t capacity, std::string* bytes);

private:
    std::string listText(int kind) const;

    std::string root_;
    std::string server_;
    std::string revisionBase_;
    mutable std::mutex mutex_;
    std::map<int, int> revisions_;
    std::map<int, std::pair<int, std::string>> snapshots_; // kind -> revision, text
};

} // namespace vkstandin
