/*
 * Builds the main window and ties its controls, menu entries, tools and keys to handlers, which
 * pass the work on to the list view, the tree view or the document. The connection bar is filled
 * in OnInitDialog, preset from VANECOM, and read again by OnConnect and by ConnectionText, which
 * turns it into a VANECOM string. connected_, baud_ and style_ hold the window's state; enableBar
 * and updateCommands copy that state to the controls and must run after it changes. The combo
 * boxes' selections serve directly as interface and service numbers, so the order in which they
 * are filled matters.
 */
#include "MainFrame.h"

#include "Icons.h"

#include "Prompter.h"
#include "QsaVaneUni.h"

#include <cstdio>
#include <cstdlib>

namespace zorla {

namespace {

using vkui::Kind;

const char* const kProgram = "ZorlaTools";

// One row feeds three places: the menu entry in frameTemplate, the handler in the constructor and
// the check mark in updateCommands. The command id, not the rate, is what baud_ stores and what
// BuildConnectionText receives.
struct Baud {
    int command;
    const char* text;
};
const Baud kBauds[] = {{kBaud1152, "115.2k"}, {kBaud576, "57.6k"}, {kBaud384, "38.4k"},
                       {kBaud192, "19.2k"},   {kBaud96, "9.6k"},   {kBaud24, "2.4k"}};

// Tool bar 128: command, tip, image of ToolIcons, status help; id 0 a separator. The style
// buttons are check tools: the current style's shows as chosen.
const vkui::ToolSpec kToolbar[] = {
    {kCmdCopy, "Copy", 0, 0, "Copy the names of the selected files to the clipboard"},
    {0, ""},
    {kCmdPlay, "Play", 1, 0, "Play the selected waves or live channels"},
    {kCmdStop, "Stop", 2, 0, "Stop the playback"},
    {0, ""},
    {CMainFrame::CmdLargeIcons, "Large Icons", 3, vkui::CheckItem,
     "Display items by using large icons"},
    {CMainFrame::CmdSmallIcons, "Small Icons", 4, vkui::CheckItem,
     "Display items by using small icons"},
    {CMainFrame::CmdListStyle, "List", 5, vkui::CheckItem, "Display items in a list"},
    {CMainFrame::CmdReport, "Details", 6, vkui::CheckItem | vkui::Checked,
     "Display detailed information about each item in the window"},
    {0, ""},
    {CMainFrame::CmdAbout, "About", 7, 0,
     "Display program information, version number and copyright"},
};

// The list view's style commands.
struct ListStyleCommand {
    // Pairs a command with the view it selects. The constructor makes the handlers from these rows
    // and updateCommands the check marks, while the tool bar lists the same ids in kToolbar, so a
    // new style needs a row in both tables.
    int command;
    vkui::ListStyle style;
};
const ListStyleCommand kListStyles[] = {
    {CMainFrame::CmdLargeIcons, vkui::ListStyle::Icon},
    {CMainFrame::CmdSmallIcons, vkui::ListStyle::SmallIcon},
    {CMainFrame::CmdListStyle, vkui::ListStyle::List},
    {CMainFrame::CmdReport, vkui::ListStyle::Report},
};

vkui::DialogTemplate frameTemplate() {
    vkui::DialogTemplate t;
    t.id = 128;
    t.caption = "Disconnected - ZorlaTools";
    t.pixels = true;
    t.w = 960;
    t.h = 540;
    // The bar's controls share this top edge, with the labels 4 lower. The panes below use fixed
    // positions that leave a margin of 4: the list ends at 268 + 688 = 956 of 960 across and at 38
    // + 498 = 536 of 540 down.
    const int y = 4;
    t.controls.push_back({0, Kind::Static, "Interface:", 4, y + 4, 64, 20});
    t.controls.push_back({CMainFrame::IdInterface, Kind::Combo, "", 70, y, 100, 200});
    t.controls.push_back({0, Kind::Static, "Server name:", 180, y + 4, 84, 20});
    t.controls.push_back({CMainFrame::IdServer, Kind::Edit, "127.0.0.1", 266, y, 180, 26});
    t.controls.push_back({CMainFrame::IdRecent, Kind::Combo, "", 450, y, 150, 200});
    t.controls.push_back({0, Kind::Static, "Service #:", 610, y + 4, 70, 20});
    t.controls.push_back({CMainFrame::IdService, Kind::Combo, "", 682, y, 90, 200});
    t.controls.push_back(
        {CMainFrame::IdConnect, Kind::Button, "Connect", 782, y, 100, 26, vkui::DefaultButton});
    t.controls.push_back({CMainFrame::IdTree, Kind::Tree, "", 4, 38, 260, 498});
    t.controls.push_back(
        {CMainFrame::IdList, Kind::ListView, "", 268, 38, 688, 498, vkui::MultiSelect});
    t.menu = {
        {0, "&File", 0},
        {CMainFrame::CmdExit, "E&xit", 1, 0, "Quit the application"},
        {0, "&Edit", 0},
        {kCmdCopy, "&Copy\tCtrl+C", 1, 0, "Copy the names of the selected files to the clipboard"},
        {0, ""},
        {kCmdSelectAll, "Select &All\tCtrl+A", 1, 0, "Select every file in the list"},
        {0, "&Manage", 0},
        {CMainFrame::CmdSetMachine, "Set &system wide VANECOM", 1, 0,
         "Write the connection bar's choice as VANECOM for every user"},
        {CMainFrame::CmdSetUser, "Set &user VANECOM", 1, 0,
         "Write the connection bar's choice as VANECOM for this user"},
        {0, ""},
        {0, "RS232 baudrate"},
    };
    // The menu is a flat list in which order and level give the nesting. The rates, at level 2,
    // must therefore come directly after the "RS232 baudrate" entry, and Help can be added only
    // after them.
    for (const Baud& b : kBauds)
        t.menu.push_back(
            {b.command, b.text, 2, vkui::CheckItem, "Baud rate of the RS232 interface"});
    t.menu.push_back({0, "&Help", 0});
    t.menu.push_back({CMainFrame::CmdAbout, "&About ZorlaTools...", 1, 0,
                      "Display program information, version number and copyright"});
    return t;
}

} // namespace

void ShowAbout(vkui::Dialog* owner) {
    vkui::DialogTemplate t;
    t.id = 100;
    t.caption = "About ZorlaTools";
    t.w = 300;
    t.h = 190;
    t.controls = {
        {1000, Kind::Static, "ZorlaTools  version 1.140", 10, 8, 280, 9},
        {1001, Kind::Static, "Velkor3D remote management tool", 10, 20, 280, 9},
        {1002, Kind::Edit,
         "The default client-server connection is controlled by the VANECOM environment "
         "variable.  If it does not exist, the default interface is RS232 COM1 at 115200 baud.  "
         "\n\nThe VANECOM setting has a general form of\n\t \"INTERFACE [@ ADDRESS] [$ SERVICE]\" "
         "\nwith no spaces are allowed, but added here for clarity.  Items in square brackets "
         "are optional.  The first three letters of the interface are all that is necessary.  "
         "Valid interfaces include: RS232, COM, RPC, TCP, USB, and ENG.  Addresses are "
         "typically fully qualified numeric dotted IP addresses, but host names may also be "
         "used.  Service is an integer beginning with 1.  If no service is given, it chooses the "
         "first service of the given interface.  ",
         10, 34, 280, 128, vkui::ReadOnly},
        {vkui::IdOk, Kind::Button, "OK", 240, 168, 50, 14, vkui::DefaultButton},
    };
    vkui::Dialog about(t, owner);
    // The handler can hold a reference to the local dialog because DoModal runs before the dialog
    // goes out of scope.
    about.On(vkui::IdOk, vkui::Clicked, [&about] { about.EndDialog(vkui::IdOk); });
    about.DoModal();
}

// The document is kept by reference and must outlive the window. Both views are created before any
// handler is set, since the handlers and updateCommands use list_ and tree_ without a null check.
CMainFrame::CMainFrame(CZorlaToolsDoc& doc) : vkui::Dialog(frameTemplate()), doc_(doc) {
    // the list first: it then hears the tree's selection after every update of the document
    list_ = std::make_unique<CWaveListView>(doc_, *this, IdList);
    tree_ = std::make_unique<CWaveTreeView>(doc_, *this, IdTree);
    doc_.SetOwner(this);
    doc_.OnTitle([this](const std::string& title) { SetCaption(title + " - " + kProgram); });

    On(IdInterface, vkui::SelChange, [this] { OnInterfaceChange(); });
    // Choosing a recent name copies it to the server box, the only place OnConnect and
    // ConnectionText read the name from. A selection of -1 leaves the box alone.
    On(IdRecent, vkui::SelChange, [this] {
        const vkui::Control& r = At(IdRecent);
        if (r.Selection() >= 0) SetItemText(IdServer, r.ItemText(r.Selection()));
    });
    command(IdConnect, [this] { OnConnect(); });
    command(CmdSetMachine, [this] { SetVanecom(true); });
    command(CmdSetUser, [this] { SetVanecom(false); });
    // Only notes the choice. The rate has an effect when ConnectionText is next called, so an open
    // connection is not touched here.
    for (const Baud& b : kBauds) command(b.command, [this, id = b.command] { baud_ = id; });
    for (const ListStyleCommand& s : kListStyles)
        command(s.command, [this, s] {
            style_ = s.command;
            At(IdList).SetView(s.style);
        });
    // Arranging applies to the two icon styles; in the list and details styles the command does
    // nothing.
    command(CmdArrange, [this] {
        if (style_ == CmdLargeIcons || style_ == CmdSmallIcons) At(IdList).Arrange();
    });
    command(CmdAbout, [this] { ShowAbout(this); });
    command(CmdExit, [this] { OnCancel(); });
    command(kCmdCopy, [this] { list_->CopyNames(); });
    command(kCmdPutName, [this] { list_->CopyNames(); });
    command(kCmdSelectAll, [this] { list_->SelectAll(); });
    command(kCmdPlay, [this] { list_->Play(); });
    command(kCmdStop, [this] { list_->Stop(); });
    command(kCmdDelete, [this] { list_->Delete(); });
    SetAccelerator(vkui::KeyDelete, kCmdDelete);
    SetAccelerator(vkui::KeyCtrl | 'C', kCmdCopy);
    SetAccelerator(vkui::KeyCtrl | vkui::KeyInsert, kCmdCopy);
    SetAccelerator(vkui::KeyCtrl | 'A', kCmdSelectAll);
    SetToolBar({std::begin(kToolbar), std::end(kToolbar)}, ToolIcons());
    SetStatusPanes({-1, 100});
    SetStatusText(0, "Ready");

    On(IdTree, vkui::TreeSelChanged, [this] { tree_->OnSelectRow(CurrentNotify().item); });
    // The same notification reports opening and closing a branch; subItem tells which, and
    // anything but TreeExpand is passed on as false.
    On(IdTree, vkui::TreeItemExpanding, [this] {
        tree_->OnExpandRow(CurrentNotify().item, CurrentNotify().subItem == vkui::TreeExpand);
    });
    On(IdTree, vkui::NmRClick, [this] {
        tree_->ContextMenu(tree_->ItemOfRow(CurrentNotify().item));
        updateCommands();
    });
    // Handlers set with On directly, unlike those set through command, have to call updateCommands
    // themselves after changing the selection or the playback.
    On(IdList, vkui::NmClick, [this] {
        list_->TakeSelection();
        updateCommands();
    });
    On(IdList, vkui::NmDblClick, [this] {
        list_->DoubleClick(CurrentNotify().item);
        updateCommands();
    });
    On(IdList, vkui::NmRClick, [this] {
        list_->ContextMenu(CurrentNotify().item);
        updateCommands();
    });
    On(IdList, CWaveListView::kColumnClick, [this] { list_->SortBy(CurrentNotify().subItem); });
    // One callback serves both views, told apart by the timer id. The commands are refreshed on
    // every tick, so Play and Stop can change state without any user action.
    OnTimer([this](int id) {
        if (id == CWaveListView::kTimer) list_->OnTimer();
        if (id == CWaveTreeView::kTimer) tree_->OnTimer();
        updateCommands();
    });
}

// The document outlives the window and holds both a callback that captures this window and a
// pointer to it, so both are cleared before the members go.
CMainFrame::~CMainFrame() {
    doc_.OnTitle(nullptr);
    doc_.SetOwner(nullptr);
}

// Wraps the handler so that the tools and check marks are refreshed after it. This also happens
// after CmdExit, so updateCommands must still work once EndDialog has been called.
void CMainFrame::command(int id, std::function<void()> f) {
    On(id, vkui::Clicked, [this, f = std::move(f)] {
        f();
        updateCommands();
    });
}

void CMainFrame::updateCommands() {
    const bool canPlay = list_->CanPlay(), canStop = list_->CanStop();
    EnableTool(kCmdPlay, canPlay);
    EnableTool(kCmdStop, canStop);
    for (const ListStyleCommand& s : kListStyles) CheckTool(s.command, s.command == style_);
    for (const Baud& b : kBauds) CheckMenuItem(b.command, b.command == baud_);
}

bool CMainFrame::OnInitDialog() {
    SetCaption(doc_.Title() + " - " + kProgram);
    vkui::Control& iface = At(IdInterface);
    // The order must match kUsb, kRpc, kRs232, kTcp and kEngine, because the selected index is
    // compared with these constants as it is.
    for (const char* s : {"USB", "RPC", "RS232", "TCP", "Engine"}) iface.AddItem(s);
    At(IdTree).SetImageList(vkui::ImageSize::Small, TreeIcons());
    vkui::Control& list = At(IdList);
    list.SetImageList(vkui::ImageSize::Large, ListIcons(32));
    list.SetImageList(vkui::ImageSize::Small, ListIcons(16));
    vkui::Control& service = At(IdService);
    // With AUTO at index 0, the index equals the service number: choosing "3" gives 3, and 0 means
    // that no particular service was asked for.
    service.AddItem("AUTO");
    for (int i = 1; i <= 32; ++i) service.AddItem(std::to_string(i));
    // The names are read before the preset, because PresetFromEnvironment calls RememberServer,
    // which may write a whole list back. With the lists still empty, that would replace the stored
    // names with a single one.
    const std::string ini = SettingsPath();
    usbNames_ = ReadServerNames(ini, "USB");
    networkNames_ = ReadServerNames(ini, "Network");
    PresetFromEnvironment();
    // The small margin lets a version pass that differs from the required one only by float
    // rounding. A version that is too old brings up a warning, but the window still opens.
    if (QsaVaneUniVersion() < CZorlaToolsDoc::kRequiredVersion - 1e-6f) {
        char b[128];
        std::snprintf(b, sizeof b,
                      "Minimum required VkClient DLL must be v%.3f\nLinked DLL is v%.3f.",
                      double(CZorlaToolsDoc::kRequiredVersion), double(QsaVaneUniVersion()));
        vkui::MessageBox(this,
                         std::string(b) +
                             "\n\nClose the application, find the appropriate DLL, and ensure "
                             "that the appropriate DLL is first in the DLL search path.",
                         "VkClient DLL Incompatible");
    }
    tree_->OnInitialUpdate();
    updateCommands();
    return true;
}

void CMainFrame::OnCancel() {
    EndDialog(vkui::IdCancel);
}

// A missing combo box or one without a selection falls back to -1 for the interface and to 0,
// AUTO, for the service. The result can be empty, so callers test it before use.
std::optional<std::string> CMainFrame::ConnectionText() const {
    const vkui::Control* iface = Item(IdInterface);
    const vkui::Control* service = Item(IdService);
    return BuildConnectionText(iface ? iface->Selection() : -1, ItemText(IdServer),
                               service ? std::max(0, service->Selection()) : 0, baud_);
}

void CMainFrame::PresetFromEnvironment() {
    // getenv returns null when VANECOM is not set, so PresetFromVanecom has to accept null.
    const ConnectionPreset p = PresetFromVanecom(std::getenv("VANECOM"));
    baud_ = p.baudCommand;
    At(IdInterface).SetSelection(p.interfaceIndex);
    At(IdService).SetSelection(p.serviceIndex);
    SetItemText(IdServer, p.server);
    // Comes before OnInterfaceChange so that the recent list filled there already includes a name
    // added here.
    RememberServer(p.interfaceIndex, p.server);
    OnInterfaceChange();
}

// USB has its own list, RPC and TCP share the network list, and the other interfaces have no
// server name to keep. The settings file is written only when RememberName returns true.
void CMainFrame::RememberServer(int iface, const std::string& name) {
    const bool usb = iface == kUsb;
    if (!usb && iface != kRpc && iface != kTcp) return;
    std::vector<std::string>& names = usb ? usbNames_ : networkNames_;
    if (RememberName(names, name)) WriteServerNames(SettingsPath(), usb ? "USB" : "Network", names);
}

void CMainFrame::OnInterfaceChange() {
    const int iface = At(IdInterface).Selection();
    vkui::Control& recent = At(IdRecent);
    recent.Clear();
    const std::vector<std::string>* names = iface == kUsb                    ? &usbNames_
                                            : iface == kRpc || iface == kTcp ? &networkNames_
                                                                             : nullptr;
    if (names)
        for (const std::string& n : *names) recent.AddItem(n);
    recent.SetSelection(recent.Count() > 0 ? 0 : -1);
    // Overwrites whatever the server box holds with the first recent name. Callers that need their
    // own text there must set it again afterwards, as OnConnect does.
    if (recent.Count() > 0) SetItemText(IdServer, recent.ItemText(0));
    enableBar();
}

// While connected, all four fields are locked. Otherwise RS232 leaves the service open but locks
// the server fields, and Engine locks both.
void CMainFrame::enableBar() {
    const int iface = At(IdInterface).Selection();
    const bool server = !connected_ && iface != kRs232 && iface != kEngine;
    EnableItem(IdInterface, !connected_);
    EnableItem(IdServer, server);
    EnableItem(IdRecent, server);
    EnableItem(IdService, !connected_ && iface != kEngine);
}

void CMainFrame::OnConnect() {
    if (connected_) {
        SetItemText(IdConnect, "Connect");
        connected_ = false;
        doc_.DisconnectServer();
    } else {
        const int iface = At(IdInterface).Selection();
        const std::string server = ItemText(IdServer);
        const int service = std::max(0, At(IdService).Selection());
        // ConnectServer has no parameter for the baud rate, so for RS232 the choice is put into
        // this process's VANECOM first. The user's and the machine's stored settings stay as they
        // are.
        if (iface == kRs232)
            if (const auto text = ConnectionText()) ::setenv("VANECOM", text->c_str(), 1);
        doc_.ConnectServer(iface, server, service);
        // Success is read from the document after the call. On failure connected_ stays false, the
        // button keeps its text and the name is not remembered.
        if (doc_.IsConnected()) {
            SetItemText(IdConnect, "Disconnect");
            connected_ = true;
            RememberServer(iface, server);
            OnInterfaceChange();
            SetItemText(IdServer, server);
        }
    }
    enableBar();
}

// Writes the value to the environment file only; the VANECOM of the running process does not
// change. If the bar gives no valid text, nothing is written and no message appears.
void CMainFrame::SetVanecom(bool machine) {
    const auto text = ConnectionText();
    if (!text) return;
    // no broadcast here: programs read the environment.d files when a session starts
    if (WriteEnvironmentValue(EnvironmentFile(machine), "VANECOM", *text))
        vkui::MessageBox(this,
                         (machine ? "System wide VANECOM set to '" : "User VANECOM set to '") +
                             *text + "'",
                         kProgram);
    else
        vkui::MessageBox(
            this, machine ? "Unable to set system wide VANECOM" : "Unable to set user VANECOM",
            kProgram);
}

} // namespace zorla
