/*
 * Turns flat lists of names into a tree of folders and leaves. SelectorLists::Read copies the
 * server's lists, FillTree filters, sorts and cuts each name into folder and leaf, and InsertEntry
 * finds or creates the folders. Items are places in nodes_, linked by parent and child numbers,
 * and these numbers are also the handles that callers pass back. FillTree adds to what is there,
 * so Clear comes first when a tree is rebuilt. GetSelectedPath and OnItemExpanding share the
 * memory of the last selected folder.
 */
#include "SelectorTree.h"

#include "Control.h"

#include <ZSDBList.h>

#include <algorithm>
#include <strings.h>

namespace {

bool separator(char c) {
    return c == '/' || c == '\\';
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The name up to and including its last separator.
std::string folderPart(const std::string& name) {
    const size_t at = name.find_last_of("/\\");
    return at == std::string::npos ? std::string() : name.substr(0, at + 1);
}

std::string text(const char* s) {
    // Building a std::string from a null pointer is undefined, so null becomes empty text.
    return s ? s : "";
}

} // namespace

void SelectorLists::Read(WAVList* w, CHLList* c, AHMList* h) {
    // Clearing first allows repeated reads; a null list leaves its vector empty.
    waves.clear(), channels.clear(), headMaps.clear();
    for (unsigned i = 0; w && i < w->Count(); ++i) {
        SelectorEntry e;
        e.name = text(w->FileName(i));
        e.sampleRate = w->SampleRate(i);
        e.bitDepth = w->BitDepth(i);
        e.channels = w->Channels(i);
        e.frames = w->LengthFrames(i);
        waves.push_back(e);
    }
    for (unsigned i = 0; c && i < c->Count(); ++i) {
        SelectorEntry e;
        e.name = text(c->ChannelName(i));
        e.device = text(c->Device(i));
        e.id = c->ChannelId(i);
        e.sampleRate = c->SampleRate(i);
        e.bitDepth = c->BitDepth(i);
        channels.push_back(e);
    }
    for (unsigned i = 0; h && i < h->Count(); ++i) {
        SelectorEntry e;
        e.name = text(h->FileName(i));
        e.sampleRate = h->SampleRate(i);
        e.bitDepth = h->BitDepth(i);
        e.taps = h->Coefs(i);
        e.subject = text(h->Subject(i));
        headMaps.push_back(e);
    }
}

void SelectorTree::Clear() {
    // Item numbers handed out earlier are invalid from here on.
    nodes_.clear();
    roots_.clear();
    lastFolder_ = -1;
    folderSelected_ = false;
}

std::vector<std::string> SelectorTree::SplitPath(const std::string& text) {
    std::vector<std::string> parts;
    size_t at = 0;
    std::string prefix;
    // The double backslash is held back and joined to the first piece: "\\srv\share\" gives
    // "\\srv" and "share".
    if (text.compare(0, 2, "\\\\") == 0) prefix = "\\\\", at = 2;
    std::string piece;
    // Runs one step past the end so that the last piece is stored without a closing separator.
    for (; at <= text.size(); ++at) {
        if (at == text.size() || separator(text[at])) {
            if (!piece.empty()) {
                parts.push_back(prefix + piece);
                prefix.clear();
            }
            piece.clear();
        } else {
            piece += text[at];
        }
    }
    return parts;
}

bool SelectorTree::Absolute(const std::string& name) {
    return name.size() >= 2 && (name[0] == '\\' || name[1] == ':');
}

bool SelectorTree::CompareEntries(const std::string& a, const std::string& b) {
    const bool absA = Absolute(a), absB = Absolute(b);
    if (absA != absB) return absA;
    // Comparing folders before whole names keeps the files of one folder together. The folder part
    // of "b.wav" is empty, so it sorts before "a\z.wav".
    const int folders = strcasecmp(folderPart(a).c_str(), folderPart(b).c_str());
    if (folders != 0) return folders < 0;
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Appends an item and returns its number; a negative parent makes it a root. The parent must
// already exist, so parents have lower numbers than their children.
int SelectorTree::insert(int parent, const std::string& text, int kind, int image,
                         int selectedImage) {
    Node n;
    n.text = text;
    n.parent = parent;
    n.kind = kind;
    n.image = image;
    n.selectedImage = selectedImage;
    // Appending may move the nodes, so the parent's child list is looked up only afterwards.
    nodes_.push_back(n);
    const int item = int(nodes_.size()) - 1;
    (parent < 0 ? roots_ : nodes_[size_t(parent)].children).push_back(item);
    return item;
}

void SelectorTree::FillTree(int kind, const SelectorLists& lists, double engineRate) {
    std::vector<SelectorEntry> entries;
    if (kind == Live) {
        // Has its own kind, None, which tells it apart from a real input.
        insert(-1, "NONE", None, 4, 7);
        entries = lists.channels;
    } else if (kind == Wave) {
        entries = lists.waves;
    } else if (kind == HeadMap) {
        // The rates are compared exactly, so the default engineRate of 0 keeps only maps whose own
        // rate is 0.
        for (const SelectorEntry& e : lists.headMaps)
            if (e.sampleRate == engineRate) entries.push_back(e);
    } else {
        return;
    }
    if (kind != Live)
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return CompareEntries(a.name, b.name);
        });
    // Lives for one call, so a second FillTree does not reuse the folders of the first.
    std::map<std::string, int> map;
    for (const SelectorEntry& e : entries) {
        std::string leaf, folder;
        if (kind == Live) {
            leaf = e.name;
            folder = e.device.empty() ? "DEFAULT" : e.device;
        } else {
            const size_t at = e.name.find_last_of("/\\");
            if (at == std::string::npos) {
                leaf = e.name;
                folder = Absolute(e.name) ? "" : "DEFAULT";
            } else {
                // "drums\kick.wav" gives the leaf "kick.wav" and the folder "drums\", with the
                // separator kept.
                leaf = e.name.substr(at + 1);
                folder = at == 0 ? "" : e.name.substr(0, at + 1);
            }
        }
        InsertEntry(leaf, folder, kind, map);
    }
}

void SelectorTree::InsertEntry(const std::string& leaf, const std::string& folder, int kind,
                               std::map<std::string, int>& map) {
    const int leafImage = kind == Wave ? 5 : 2, leafSelected = kind == Wave ? 6 : 3;
    // Marks a leaf without a folder, which goes to the top level. A wave folder really called
    // DEFAULT arrives as "DEFAULT\" and does not match.
    if (folder == "DEFAULT") {
        insert(-1, leaf, kind, leafImage, leafSelected);
        return;
    }
    // A device name is one folder even when it contains a separator.
    const std::vector<std::string> components =
        kind == Live ? std::vector<std::string>{folder} : SplitPath(folder);
    // The map orders its keys by case, so a scan is needed to find "Drums\" for "drums\".
    for (const auto& [key, item] : map)
        if (equalNoCase(key, folder)) {
            insert(item, leaf, kind, leafImage, leafSelected);
            return;
        }

    // Looks for the deepest folder already present. With "a\" and "a\b\" in the map, "a\b\c\"
    // hangs below "a\b\" and only "c" is created.
    const std::pair<const std::string, int>* longest = nullptr;
    for (const auto& entry : map)
        if (folder.compare(0, entry.first.size(), entry.first) == 0 &&
            (!longest || entry.first.size() > longest->first.size()))
            longest = &entry;
    int parent = -1;
    if (longest) {
        const size_t matched = longest->first.size();
        std::string key = folder.substr(0, matched);
        // A key stored without its closing separator takes it from folder, so that the next piece
        // is not glued to it.
        if (matched < folder.size() && separator(folder[matched])) key += folder[matched];
        parent = longest->second;
        for (const std::string& c : SplitPath(folder.substr(matched))) {
            parent = insert(parent, c, Folder, 0, 1);
            key += c + "\\";
            map.emplace(key, parent);
        }
    } else {
        if (components.empty()) return;
        std::string key;
        for (const std::string& c : components) {
            parent = insert(parent, c, Folder, 0, 1);
            key += c + "\\";
            // Each level is recorded, so a later folder can branch off at any of them.
            map.emplace(key, parent);
        }
    }
    insert(parent, leaf, kind, leafImage, leafSelected);
    // Also records the folder as spelled, since a device "Card" was stored above as "Card\". An
    // existing key keeps its item.
    map.emplace(folder, parent);
}

// Rebuilds a leaf's path by walking up its parents and joining the texts with backslashes,
// whichever separator the name had. An item with children counts as a folder whatever its kind.
std::string SelectorTree::GetSelectedPath(int item) {
    if (item < 0 || item >= int(nodes_.size())) return "";
    if (!nodes_[size_t(item)].children.empty()) {
        lastFolder_ = item;
        // Stays set until Clear, and OnItemExpanding returns false while it is set.
        folderSelected_ = true;
        return "";
    }
    std::string path = nodes_[size_t(item)].text;
    for (int p = nodes_[size_t(item)].parent; p >= 0; p = nodes_[size_t(p)].parent)
        path = nodes_[size_t(p)].text + "\\" + path;
    return path;
}

bool SelectorTree::OnItemExpanding(int item, bool expand) {
    if (item < 0 || item >= int(nodes_.size())) return false;
    Node& n = nodes_[size_t(item)];
    // Both images become 1 for an open folder and 0 for a closed one.
    n.image = n.selectedImage = expand ? 1 : 0;
    // Opening another item gives the remembered folder back the pair 0 and 1 that InsertEntry gave
    // it.
    if (expand && lastFolder_ >= 0 && lastFolder_ != item) {
        nodes_[size_t(lastFolder_)].image = 0;
        nodes_[size_t(lastFolder_)].selectedImage = 1;
    }
    return !folderSelected_;
}

void SelectorTree::outline(int item, int depth, std::string& out) const {
    // Writes the item before its children, so each subtree follows its parent directly.
    out += std::string(size_t(depth) * 2, ' ') + nodes_[size_t(item)].text + "\n";
    for (int c : nodes_[size_t(item)].children) outline(c, depth + 1, out);
}

std::string SelectorTree::Outline() const {
    std::string out;
    for (int r : roots_) outline(r, 0, out);
    return out;
}

void SelectorTree::Show(vkui::Control* tree) const {
    if (!tree) return;
    tree->Clear();
    // Going through nodes_ in order adds each parent before its children and keeps row numbers
    // equal to item numbers, given the cleared control.
    for (const Node& n : nodes_) tree->AddTreeItem(n.parent, n.text);
}
