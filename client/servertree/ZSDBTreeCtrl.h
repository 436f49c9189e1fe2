// A tree of what a rendering server stores (head maps, equaliser filters, live inputs, waves):
// each kind under its category root, backslash-separated names unfolded into folders. It keeps
// its items (and their records) itself and shows them in a dialog's tree control.
#pragma once

#include <string>
#include <vector>

class QsaVaneUni;

namespace vkui {
class Control;
}

namespace vkapps {

enum ZSDBKind : int { ZSDBWave = 1, ZSDBHeadMap = 2, ZSDBLive = 4, ZSDBFilter = 8 };

// The item data of every item.
struct ZSDBTreeItem {
    int kind = 0;
    int number = 0;   // a live input's channel number; 0 otherwise
    std::string name; // a leaf's full name, a folder's leading part with its backslash
    int item = -1;    // the item that owns this record
};

class CZSDBTreeCtrl {
public:
    static constexpr int kRoot = -1; // the parent of the category roots

    struct Entry {
        std::string name;
        int number = 0;
    };

    CZSDBTreeCtrl() = default;
    // The dialog's tree control that shows the items (may be null: the model alone).
    void Attach(vkui::Control* tree);

    bool FillFromServer(QsaVaneUni* connection, unsigned mask);
    // One category: its root, then its entries, sorted unless they are live inputs.
    void FillCategory(int kind, const std::vector<Entry>& entries);
    void DeleteAllItems();
    void InsertPath(const std::string& path, int parent, const std::string& fullName, int kind,
                    int number);
    void SortChildren(int parent);

    bool SelectItem(int kind, bool byNumber, const std::string& name, int number);
    bool SelectItemByName(int kind, const std::string& name) {
        return SelectItem(kind, false, name, 0);
    }
    bool SelectItemByNumber(int kind, int number) { return SelectItem(kind, true, "", number); }
    bool GetSelectedItem(bool& folder, int& kind, int& number, std::string& name) const;
    // The caret item (-1 none): follows the tree control's selection when one is attached.
    int Selected() const;
    // The user's tree selection by row of the tree control.
    void SelectRow(int row);

    // The tree announces an expansion (true) or a collapse (false).
    void OnItemExpanding(int item, bool expand);

    // The items.
    const std::vector<int>& Children(int item) const;
    const std::string& Text(int item) const { return nodes_[size_t(item)].text; }
    const ZSDBTreeItem& Record(int item) const { return nodes_[size_t(item)].record; }
    int Image(int item) const { return nodes_[size_t(item)].image; }
    int SelectedImage(int item) const { return nodes_[size_t(item)].selectedImage; }
    int ItemCount() const { return int(nodes_.size()); }
    // Texts of the whole tree, one line an item, indented by two spaces a level.
    std::string Outline() const;

private:
    struct Node {
        std::string text;
        ZSDBTreeItem record;
        int parent = kRoot;
        std::vector<int> children;
        int image = 0, selectedImage = 0;
    };
    int insert(int parent, const std::string& text, ZSDBTreeItem record, int image,
               int selectedImage);
    int findLeaf(int item, int kind, bool byNumber, const std::string& name, int number) const;
    void show();

    std::vector<Node> nodes_;
    std::vector<int> roots_;
    int selected_ = -1;
    vkui::Control* tree_ = nullptr;
    std::vector<int> rows_; // tree control row -> item
};

} // namespace vkapps
