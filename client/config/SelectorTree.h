// The tree of the source and head-map selectors: list entries sorted and grouped by the
// folders of their names (live inputs by device), with the images of each item and the path of
// the chosen leaf.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vkui {
class Control;
}

class WAVList;
class CHLList;
class AHMList;

// What the selectors take from one list entry.
struct SelectorEntry {
    std::string name;   // wave or head-map path; a live input's channel name
    std::string device; // live inputs
    int id = 0;         // a live input's channel number
    double sampleRate = 0;
    int bitDepth = 0;
    int channels = 0;
    long long frames = 0;
    int taps = 0;
    std::string subject;
};

// The server's lists as the selectors read them; filled once from the connection's lists.
struct SelectorLists {
    std::vector<SelectorEntry> waves, channels, headMaps;
    void Read(WAVList* waves, CHLList* channels, AHMList* headMaps);
};

class SelectorTree {
public:
    enum Kind { Folder = 0, Wave = 1, Live = 2, HeadMap = 3, None = 4 };

    void Clear();
    // Adds the entries of one kind: live inputs after an entry "NONE", in the list's order;
    // waves, and the head maps of the engine's sample rate, sorted.
    void FillTree(int kind, const SelectorLists& lists, double engineRate = 0);
    // One leaf under its folder text; folders are found in and added to map.
    void InsertEntry(const std::string& leaf, const std::string& folder, int kind,
                     std::map<std::string, int>& map);

    // Names cut at "/" and "\" with empty pieces dropped; a leading "\\" stays with the first.
    static std::vector<std::string> SplitPath(const std::string& text);
    // Absolute names first, then by folder part, then by name, case ignored.
    static bool CompareEntries(const std::string& a, const std::string& b);
    static bool Absolute(const std::string& name);

    // The path of a leaf with its folders; empty for a folder or no item (-1), and then a
    // folder is remembered as the last one selected.
    std::string GetSelectedPath(int item);
    // The tree expands (true) or collapses an item; true when the item should also be selected.
    bool OnItemExpanding(int item, bool expand);

    struct Node {
        std::string text;
        int parent = -1;
        std::vector<int> children;
        int kind = Folder;
        int image = 0, selectedImage = 0;
    };
    const std::vector<Node>& Nodes() const { return nodes_; }
    const std::vector<int>& Roots() const { return roots_; }
    // The tree, one line an item, two spaces a level.
    std::string Outline() const;
    // Shows the items in a tree control: row i is item i.
    void Show(vkui::Control* tree) const;

private:
    int insert(int parent, const std::string& text, int kind, int image, int selectedImage);
    void outline(int item, int depth, std::string& out) const;

    std::vector<Node> nodes_;
    std::vector<int> roots_;
    int lastFolder_ = -1;
    bool folderSelected_ = false;
};
