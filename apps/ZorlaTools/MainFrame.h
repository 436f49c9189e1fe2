// The main window: toolbar, connection bar (interface, server, service, Connect), the tree and
// list panes, and the status line. It keeps the recent server names, presets the bar from
// VANECOM at start and writes the bar's choice as VANECOM for the user or the machine.
#pragma once

#include "ConnectionSettings.h"
#include "Dialog.h"
#include "WaveListView.h"
#include "WaveTreeView.h"
#include "ZorlaToolsDoc.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorla {

class CMainFrame : public vkui::Dialog {
public:
    enum : int {
        IdInterface = 1000,
        IdServer = 1001,
        IdService = 1002,
        IdConnect = 1003,
        IdRecent = 1004, // the recent names of the interface's family
        IdTree = 59648,
        IdList = 59649,
        IdStatus = 59393,
        CmdSetMachine = 32787,
        CmdSetUser = 32788,
        CmdAbout = 57664,
        CmdExit = 57665,
        CmdSmallIcons = 59408,
        CmdLargeIcons = 59409,
        CmdListStyle = 59410,
        CmdReport = 59411,
        CmdArrange = 59412,
    };

    explicit CMainFrame(CZorlaToolsDoc& doc);
    ~CMainFrame() override;

    CWaveTreeView& Tree() { return *tree_; }
    CWaveListView& List() { return *list_; }
    bool Connected() const { return connected_; }
    int BaudCommand() const { return baud_; }
    const std::vector<std::string>& UsbNames() const { return usbNames_; }
    const std::vector<std::string>& NetworkNames() const { return networkNames_; }
    int ListStyle() const { return style_; }

    std::optional<std::string> ConnectionText() const;
    void PresetFromEnvironment();
    void RememberServer(int interfaceIndex, const std::string& name);
    void OnInterfaceChange();
    void OnConnect();
    // machine: the machine's environment, else the user's.
    void SetVanecom(bool machine);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void command(int id, std::function<void()> f);
    void updateCommands();
    void enableBar();

    CZorlaToolsDoc& doc_;
    std::unique_ptr<CWaveListView> list_;
    std::unique_ptr<CWaveTreeView> tree_;
    int baud_ = kBaud1152;
    std::vector<std::string> networkNames_, usbNames_;
    bool connected_ = false;
    int style_ = CmdReport;
};

// The About box's texts.
void ShowAbout(vkui::Dialog* owner);

} // namespace zorla
