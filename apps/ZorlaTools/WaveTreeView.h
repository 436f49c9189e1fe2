// The left pane: a tree of the server's list categories and of the folders that the entries'
// names form. A selection tells the list view which kind and folder to show; the tree carries
// the upload commands.
#pragma once

#include "ZorlaToolsDoc.h"

#include <string>
#include <vector>

namespace vkui {
class Dialog;
}

namespace zorla {

class CWaveTreeView : public CDocView {
public:
    static constexpr int kTimer = 2;
    static constexpr int kNone = -1;

    CWaveTreeView(CZorlaToolsDoc& doc, vkui::Dialog& frame, int controlId);
    ~CWaveTreeView() override;

    void OnInitialUpdate();
    void OnUpdate(CDocView* sender, int hint, const std::string* text) override;

    // Items (nodes of the tree, placeholders included).
    int Roots() const { return int(roots_.size()); }
    int Root(int index) const { return roots_[size_t(index)]; }
    int Find(int kind, const std::string& path) const; // kNone when there is none
    const std::vector<int>& Children(int item) const { return nodes_[size_t(item)].children; }
    const std::string& Text(int item) const { return nodes_[size_t(item)].text; }
    int ItemKind(int item) const;
    std::string ItemPath(int item) const;
    int Selected() const { return selected_; }
    // The item shown in a row of the tree control (kNone for none).
    int ItemOfRow(int row) const {
        return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : kNone;
    }

    // The user's actions.
    void Select(int item);
    bool Expand(int item);
    void Collapse(int item);
    void OnSelectRow(int row); // a row of the tree control
    // The user expands or collapses a row of the tree control.
    void OnExpandRow(int row, bool expand);
    void ContextMenu(int item);
    void Stop();
    void OnTimer() { doc_.PollPlayback(); }

    // Asks for files and uploads them into the item's folder (and subfolder).
    void UploadFiles(int item, int kind, const std::string& subfolder);
    // Names a subfolder typed by the user may have: no part that climbs or is a drive.
    static bool SubfolderAccepted(const std::string& name);

private:
    struct Node {
        std::string text;
        int parent = kNone;
        int image = 0;
        bool placeholder = false;
        std::vector<int> children;
    };
    int add(int parent, const std::string& text, int image, bool placeholder = false);
    void removeChildren(int item);
    bool hasFolderBelow(int kind, const std::string& path) const;
    std::vector<std::string> folders(int kind) const;
    void rebuild();
    void show();

    CZorlaToolsDoc& doc_;
    vkui::Dialog& frame_;
    int id_;
    std::vector<Node> nodes_;
    std::vector<int> roots_;
    std::vector<int> rows_; // item of each row of the control
    int selected_ = kNone;
};

} // namespace zorla
