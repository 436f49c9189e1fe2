/*
 * Turns the choices in one dialog into a server command line and starts that program without
 * waiting for it. The constructor wires control events to small rule methods, each of which brings
 * dependent controls into line with the one that changed; OnInitDialog fills the lists and runs
 * the same rules to reach a consistent start state. The check boxes and lists themselves hold the
 * choices, and CommandLine reads them afresh at each launch. Device and port lists carry the
 * server's number as item data, so a list position must not be taken for that number.
 */
#include "ZetLiteLaunchDlg.h"

#include "Backend.h"
#include "Prompter.h"
#include "UiLoop.h"
#include "ZetLiteLaunchTemplates.h"
#include "platform/SerialDevice.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/joystick.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern char** environ;

namespace zetlitelaunch {

using namespace vkui;

const char* const CZetLiteLaunchDlg::kDefaultServer = "VkZET_LT";

namespace {

constexpr int kUsbData = 0;
constexpr int kEthernetData = 65537;
constexpr float kLaunchVersion = 0.702f;
constexpr float kServerVersion = 1.44f;

// Output beyond 511 characters is cut off, so launch joins its command line with std::string
// instead.
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// The device rule's reset values of the contingent edits.
struct EditValue {
    int id;
    const char* text;
};
constexpr EditValue kResetEdits[] = {
    {1041, "0"}, {1042, "0"}, {1043, "0"}, {2021, "1"}, {2022, "0"}, {2023, "0"},
    {2011, "1"}, {2012, "0"}, {2013, "0"}, {2014, "0"}, {2015, "1"}, {2016, "0"},
};

} // namespace

// Nodes that cannot be opened are skipped, so ids in the result can have gaps. Manufacturer and
// product stay 0 here, so js0 with 12 buttons is listed as " 1: 12 Btns (0/0)".
std::vector<GameController> JoystickControllers() {
    std::vector<GameController> found;
    const char* dir = std::getenv("VK_JOYSTICK_DIR");
    const std::string base = dir && *dir ? dir : "/dev/input";
    for (int id = 0; id < 16; ++id) {
        const std::string path = base + "/js" + std::to_string(id);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        char buttons = 0, axes = 0;
        const bool ok =
            ioctl(fd, JSIOCGBUTTONS, &buttons) == 0 && ioctl(fd, JSIOCGAXES, &axes) == 0;
        ::close(fd);
        if (ok) found.push_back(GameController{id, int(buttons), 0, 0});
    }
    return found;
}

// posix_spawnp returns its error number directly rather than through errno, and 0 only says that
// the process was started. The pid is dropped, so the caller cannot wait for the child.
int SpawnProgram(const std::vector<std::string>& args) {
    if (args.empty()) return EINVAL;
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the call; the closing null marks the end of
    // the array.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child starts with the default signal handling, whatever this process ignores.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

CZetLiteLaunchDlg::CZetLiteLaunchDlg(LaunchSettings settings)
    : Dialog(LaunchTemplate()), settings_(std::move(settings)) {
    AddSysMenuItem(IdmAbout, "&About ZetLiteLaunch...");
    OnSysCommand(IdmAbout, [this] { about(); });
    // The box has already changed when this runs, so stationMask reads the new state. Writing it
    // back with enable 0 refreshes the hex field without altering which boxes are enabled.
    OnRange(IdcStationFirst, IdcStationFirst + 31, Clicked, [this](int id) {
        status(format("Clicked StationMask %d", id));
        stationRule(stationMask(), 0);
    });
    OnRange(IdcCompFirst, IdcCompFirst + 2, Clicked, [this](int id) {
        status(format("Clicked Component %d", id));
        componentRule(componentMask());
    });
    On(IdcCartOffsets, Clicked, [this] {
        status(format("Clicked CartOffset %d", IdcCartOffsets));
        cartOffsetRule();
    });
    On(IdcGameCtrl, Clicked, [this] { gameRule(); });
    On(IdcDevice, SelEndOk, [this] { deviceRule(); });
    On(IdcPort, SelEndOk, [this] { portRule(); });
    On(IdcMonitor, Clicked, [this] { monitor(); });
}

void CZetLiteLaunchDlg::status(const std::string& text) {
    SetItemText(IdcStatus, text);
}

bool CZetLiteLaunchDlg::OnInitDialog() {
    Control& devices = At(IdcDevice);
    for (int type = 0; type < 15; ++type) devices.AddItem(kDeviceTypes[type].text, type);
    // Removing from the highest position down keeps the lower positions equal to type numbers.
    // Nine items stay and type 6 ends at position 3, which is why the search below goes by item
    // data.
    for (int position : {13, 11, 7, 5, 3, 0}) devices.DeleteItem(position);
    int preferred = 0;
    for (int i = 0; i < devices.Count(); ++i)
        if (devices.ItemData(i) == 6) preferred = i;
    devices.SetSelection(preferred);
    deviceIndex_ = preferred;

    fillPorts();
    fillShMem();
    fillControllers();

    SetItemText(IdcPortEx, "PortEx");
    CheckRadio(IdcSyncNone, IdcSyncNone + 2, IdcSyncNone);
    cartOffsetRule();
    // Needs the filled device list and its selection. Its status text is then replaced by the item
    // count.
    deviceRule();
    status(format("DeviceType items = %d", devices.Count()));
    EnableItem(IdcMonitor, true);
    SetItemText(IdcMonitor, "Monitor");
    return true;
}

void CZetLiteLaunchDlg::fillPorts() {
    Control& ports = At(IdcPort);
    ports.Clear();
    for (int i = 1; i <= 255; ++i)
        if (vkplatform::SerialPortPresent(i)) ports.AddItem(format("Com %d", i), i);
    if (offerUsb_) ports.AddItem("USB", kUsbData);
    if (offerEthernet_) ports.AddItem("Ethernet", kEthernetData);
    ports.SetSelection(portIndex_);
    portRule();
}

void CZetLiteLaunchDlg::fillShMem() {
    Control& list = At(IdcShMem);
    list.Clear();
    // Inserting at the top reverses the order: ShMem 16 lands in row 0 and ShMem 01 in row 15.
    // CommandLine undoes this with 16 minus the row, so the row 15 chosen here gives -w1.
    for (int n = 1; n <= 16; ++n) list.InsertItem(0, format("ShMem %02d", n), n - 1);
    list.SetSelection(15);
}

// Also run by deviceRule, so a device change lists the controllers again and a chosen one falls
// back to the first. An empty list, or no listControllers function, unchecks and disables the
// choice.
void CZetLiteLaunchDlg::fillControllers() {
    Control& list = At(IdcGameList);
    list.Clear();
    for (const GameController& g :
         listControllers ? listControllers() : std::vector<GameController>{}) {
        const std::string text =
            g.manufacturer == 1133
                ? format("%2d: %d Btns (Logitech %d)", g.id + 1, g.buttons, g.product)
                : format("%2d: %d Btns (%d/%d)", g.id + 1, g.buttons, g.manufacturer, g.product);
        list.AddItem(text, g.id);
    }
    if (list.Count() > 0) {
        gameRule();
        EnableItem(IdcGameCtrl, true);
    } else {
        CheckButton(IdcGameCtrl, 0);
        EnableItem(IdcGameCtrl, false);
        list.Enable(false);
    }
}

void CZetLiteLaunchDlg::portRule() {
    Control& ports = At(IdcPort);
    const int index = ports.Selection();
    const int d = int(ports.ItemData(index));
    status(format("Port Selected %d = %d", index, d));
    // USB (0) and Ethernet (65537) are extended, Com 1 to 255 are not. The text is cleared only
    // when the field goes from disabled to enabled, so switching between USB and Ethernet keeps
    // what was typed.
    const bool extended = d < 1 || d > 256;
    Control& edit = At(IdcPortEx);
    if (extended && !edit.Enabled()) SetItemText(IdcPortEx, "");
    edit.Enable(extended);
    // The double modulo keeps the row within 0 to 15 even for 0, where -1 % 16 is -1 in C++: USB
    // gives 15, Com 3 gives 2 and Ethernet, 65536 % 16, gives 0. This asks for a scroll position,
    // not a new slot.
    At(IdcShMem).SetTopIndex(((d - 1) % 16 + 16) % 16);
    portIndex_ = index;
}

void CZetLiteLaunchDlg::gameRule() {
    status(format("Clicked GameCtrl %d", IdcGameCtrl));
    Control& list = At(IdcGameList);
    if (list.Count() == 0) CheckButton(IdcGameCtrl, 0);
    const bool on = IsChecked(IdcGameCtrl) == 1;
    list.Enable(on);
    list.SetSelection(on ? 0 : -1);
    status(format("GCtrl=%d (%d)", on ? 1 : 0, list.Count()));
}

// A click passes the current mask, a device rule a fixed one. Losing bit 0 also clears the cart
// offsets box, so that cartOffsetRule then disables its three fields.
void CZetLiteLaunchDlg::componentRule(unsigned m) {
    for (int bit = 0; bit < 3; ++bit) CheckButton(IdcCompFirst + bit, (m >> bit) & 1u);
    SetItemText(IdcCompHex, format("0x%02X", componentMask()));
    if (m & 1u) {
        EnableItem(IdcCartOffsets, true);
    } else {
        CheckButton(IdcCartOffsets, 0);
        EnableItem(IdcCartOffsets, false);
    }
    cartOffsetRule();
}

void CZetLiteLaunchDlg::cartOffsetRule() {
    const bool on = IsChecked(IdcCartOffsets) == 1;
    for (int i = 0; i < 3; ++i) EnableItem(IdcOffsetFirst + i, on);
}

// An enable of 0 means leave the enabled state alone, not disable everything. Otherwise each box
// follows its bit: 0xFFFF enables stations 1 to 16 and disables 17 to 32.
void CZetLiteLaunchDlg::stationRule(unsigned checks, unsigned enable) {
    for (int n = 0; n < 32; ++n) {
        CheckButton(IdcStationFirst + n, (checks >> n) & 1u);
        if (enable) EnableItem(IdcStationFirst + n, (enable >> n) & 1u);
    }
    SetItemText(IdcStationHex, format("0x%08X", stationMask()));
}

unsigned CZetLiteLaunchDlg::stationMask() const {
    unsigned m = 0;
    for (int n = 0; n < 32; ++n)
        if (IsChecked(IdcStationFirst + n) == 1) m |= 1u << n;
    return m;
}

unsigned CZetLiteLaunchDlg::componentMask() const {
    unsigned m = 0;
    for (int bit = 0; bit < 3; ++bit)
        if (IsChecked(IdcCompFirst + bit) == 1) m |= 1u << bit;
    return m;
}

void CZetLiteLaunchDlg::deviceRule() {
    Control& devices = At(IdcDevice);
    const int position = devices.Selection();
    const int t = int(devices.ItemData(position));

    // Common starting point for each device: position and Euler orientation on, station 1 checked,
    // optional groups off. The switch only applies what differs, so it must come after these
    // resets.
    componentRule(3);
    stationRule(0x1, 0xFFFF);
    CheckButton(IdcCartOffsets, 0);
    CheckButton(IdcHemisphere, 0);
    CheckButton(IdcAlignment, 0);
    for (const EditValue& e : kResetEdits) SetItemText(e.id, e.text);
    cartOffsetRule();
    auto enableGroup = [this](int first, int last, bool on) {
        for (int id = first; id <= last; ++id) EnableItem(id, on);
    };
    enableGroup(IdcSyncGroup, IdcSyncGroup + 3, false);
    enableGroup(IdcHemisphere, IdcHemisphere + 3, false);
    enableGroup(IdcAlignment, IdcAlignment + 6, false);

    bool valid = true;
    switch (t) {
    case 1:
    case 4:
    case 8:
        // Only these types take their station mask from the table; for type 8, 0xF leaves stations
        // 1 to 4 enabled.
        stationRule(0x1, kDeviceTypes[t].stationEnable);
        break;
    case 2:
    case 10:
        enableGroup(IdcSyncGroup, IdcSyncGroup + 3, true);
        enableGroup(IdcHemisphere, IdcHemisphere + 3, true);
        enableGroup(IdcAlignment, IdcAlignment + 6, true);
        break;
    case 6:
        enableGroup(IdcSyncGroup, IdcSyncGroup + 3, true);
        break;
    case 9:
    case 14:
        stationRule(0x1, 0x1);
        componentRule(2);
        break;
    case 12:
        stationRule(0x1, 0x1);
        componentRule(1);
        break;
    default:
        valid = false;
    }
    status(format("DeviceType Selected %d = %s", position,
                  valid ? kDeviceTypes[t].text : kDeviceTypes[0].text));
    // Remembers the list position, not the type number, so that choosing a type without a case
    // above puts the selection back on the last accepted one.
    if (valid)
        deviceIndex_ = position;
    else
        devices.SetSelection(deviceIndex_);
    fillControllers();
}

std::vector<std::string> CZetLiteLaunchDlg::CommandLine() {
    std::vector<std::string> argv;
    argv.push_back(settings_.serverPath.empty() ? kDefaultServer : settings_.serverPath);
    const Control& devices = At(IdcDevice);
    const Control& ports = At(IdcPort);
    argv.push_back(format("-d%d", int(devices.ItemData(devices.Selection()))));
    const int port = int(ports.ItemData(ports.Selection()));
    // The server takes "U" for USB; a 0 would be no port at all.
    argv.push_back(port == kUsbData ? std::string("-pU") : format("-p%d", port));
    argv.push_back(format("-w%d", 16 - At(IdcShMem).Selection()));
    const unsigned stations = stationMask();
    // With station 32 the mask goes in hexadecimal: as a negative number the server refuses it.
    argv.push_back((stations >> 31) ? format("-s0x%08X", stations) : format("-s%d", int(stations)));
    argv.push_back(format("-c%d", int(componentMask())));
    if (IsChecked(IdcCartOffsets) == 1) {
        double v[3];
        // Empty or non-numeric text becomes 0 through atof: 1.5 and two empty fields yield
        // -o1.500000,0.000000,0.000000.
        for (int i = 0; i < 3; ++i) v[i] = std::atof(ItemText(IdcOffsetFirst + i).c_str());
        argv.push_back(format("-o%f,%f,%f", v[0], v[1], v[2]));
    }
    if (IsChecked(IdcGameCtrl) == 1)
        argv.push_back(format("-j%d", At(IdcGameList).Selection() + 1));
    return argv;
}

void CZetLiteLaunchDlg::OnOK() {
    launch(); // Enter and "Launch" start a server; the dialog stays open
}

void CZetLiteLaunchDlg::launch() {
    status("Launch");
    const std::vector<std::string> argv = CommandLine();
    const int error = spawn ? spawn(argv) : ENOSYS;
    if (error != 0) {
        MessageBox(this, format("Error %d", error), Caption(), BoxOk);
        return;
    }
    std::string line;
    // The joined line is for display only; spawn received the arguments as separate strings, so
    // spaces in a path need no quoting.
    for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
    status(line);
}

void CZetLiteLaunchDlg::monitor() {
    int x = 0, y = 0, w = 0, h = 0;
    // Without a loop the rectangle stays zero and the target is 0,0. Otherwise it is the top right
    // corner: x 20 and width 330 give 350.
    if (Loop()) Loop()->GetBackend().ScreenRect(*this, x, y, w, h);
    const int right = x + w;
    if (placeMonitor && placeMonitor(right, y)) return;
    const int error =
        spawn ? spawn({settings_.monitorPath, "--ui-pos", format("%d,%d", right, y)}) : ENOSYS;
    status(error == 0 ? "Monitoring" : "Monitor failed to launch");
}

void CZetLiteLaunchDlg::about() {
    Dialog about(AboutTemplate(), this);
    std::string path = settings_.serverPath;
    auto showPath = [&about, &path] {
        about.SetItemText(IdcAboutPath, path.empty() ? "Using Windows search path." : path);
    };
    about.SetItemText(IdcAboutVersion, format("ZetLiteLaunch Version %6.3f", kLaunchVersion));
    about.SetItemText(IdcAboutServer, format("VkZET Version %6.3f", kServerVersion));
    showPath();
    about.On(IdcAboutBrowse, Clicked, [&] {
        FileDialogSpec spec;
        spec.title = "New Path";
        spec.fileName = kDefaultServer;
        spec.mustExist = true;
        if (!FileDialog(&about, spec)) return;
        // A chosen name containing "default" clears the setting, and CommandLine then falls back
        // to kDefaultServer.
        path = spec.fileName.find("default") != std::string::npos ? std::string() : spec.fileName;
        showPath();
    });
    about.DoModal();
    // Stored however the box was closed, since the result of DoModal is not looked at.
    settings_.serverPath = path;
}

} // namespace zetlitelaunch
