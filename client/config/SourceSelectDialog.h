// The modeless selectors of the scene editor: the "Source Selector" picks a wave file or a live
// input as a source's signal (with its signal options), and the "AHM Selector" a head map of the
// engine's sample rate. Both browse a tree of the server's lists or take a typed path, show the
// entry's properties, and on OK tell the window to notify with the message kSelectedMessage.
#pragma once

#include "Dialog.h"
#include "SelectorTree.h"
#include "SourceConfig.h"

#include <string>

class MixLaner;

class SourceSelectDialog : public vkui::Dialog {
public:
    enum {
        IDD = 135,
        IdcPrompt = 1127,
        IdcPath = 1110,
        IdcTree = 1131,
        IdcOptions = 1339,
        IdcInfo1 = 1340, // to 1343
        IdcInfoLabel3 = 1360,
        IdcInfoLabel4 = 1361,
    };
    // What OK sends the window to notify, with the values 17 and 1.
    static constexpr unsigned kSelectedMessage = 0x0400 + 3;
    static constexpr unsigned kPlaceMessage = 0x0400 + 100;

    // The lists are borrowed: they stay the owner's and are never refreshed here.
    SourceSelectDialog(const SelectorLists* lists, vkui::Dialog* owner);

    // The chosen name, at most 255 characters.
    const std::string& ResultName() const { return result_; }
    void SetResultName(const std::string& name) { result_ = name.substr(0, 255); }
    SignalOptions signalOptions;

    // Tool tips show while the main dialog's setting is on.
    void SetToolTipsActive(bool on) { toolTipsActive_ = on; }
    bool ToolTipsActive() const { return toolTipsActive_; }
    struct Tool {
        int id, stringId;
        std::string text;
    };
    const std::vector<Tool>& ToolTips() const { return tools_; }
    bool ToolTipsShown() const override { return toolTipsActive_; }
    std::string ToolTipFor(int id) const override;

    const SelectorTree& Tree() const { return tree_; }
    // The tree announces that an item expands or collapses.
    void OnItemExpanding(int item, bool expand);
    // Shows the selector again beside its owner.
    void ShowAgain();

    // A typed text that names a live input: true with its number.
    bool ParseSourceText(const std::string& text, int* channel) const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Placed once the window has its size on the screen.
    void OnCreated() override { PostMessage(kPlaceMessage); }

    virtual void fillTree();
    virtual void updateInfo();
    void setInfo(const std::string values[4]);
    void initToolTips(std::vector<Tool> tools);

    const SelectorLists* lists_;
    vkui::Dialog* notify_;
    SelectorTree tree_;

private:
    void onSelect();
    void onOptions();
    void storeResult();
    void placeBesideParent();

    std::string result_;
    bool toolTipsActive_ = false;
    std::vector<Tool> tools_;
};

class CAHMSelectDlg : public SourceSelectDialog {
public:
    // engine gives the sample rate the head maps must have; notify hears of the choice.
    CAHMSelectDlg(const SelectorLists* lists, vkui::Dialog* owner, vkui::Dialog* notify,
                  MixLaner* engine);

protected:
    bool OnInitDialog() override;
    void fillTree() override;
    void updateInfo() override;

private:
    MixLaner* engine_;
};
