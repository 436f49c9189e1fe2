/*
 * Holds one server connection, the lists fetched through it and the views that show them.
 * ConnectServer selects a transport, checks the library version, initializes the server and then
 * fetches the lists; each fetch ends with an update of the views, which read the lists back
 * through the document. A held wave list is what counts as connected, while a separate flag
 * decides whether GetConnection hands out the transport. DisconnectServer gives the lists back
 * before it closes that transport.
 */
#include "ZorlaToolsDoc.h"

#include "Prompter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zorla {

namespace {

const char* const kProgram = "ZorlaTools";

} // namespace

bool LibraryVersionAccepted(const char* text, std::string* refusal) {
    if (std::strncmp(text, "QSA_VANE Wrapper", 16) == 0) return true;
    float version = 0;
    // The longer form is tried first: in "VkClient Pro v2.9" the three skipped characters are
    // "Pro" and 2.9 is read. "VkClient v2.9" fails there, because "v2." is skipped and no v
    // follows, and is read by the second form. Text that fits neither counts as version 0 and is
    // refused.
    if (std::sscanf(text, "VkClient %*3c v%f", &version) != 1 &&
        std::sscanf(text, "VkClient v%f", &version) != 1)
        version = 0;
    // The small margin keeps float rounding from refusing a library at exactly the required
    // version.
    if (version >= CZorlaToolsDoc::kRequiredVersion - 1e-6f) return true;
    if (refusal) {
        char b[256];
        std::snprintf(b, sizeof b, "%s %.1fxx %s. \rRetrieved: %s",
                      "Application requires client library \"VkClient.dll\" in version",
                      double(CZorlaToolsDoc::kRequiredVersion), "or higher.", text);
        *refusal = b;
    }
    return false;
}

CZorlaToolsDoc::CZorlaToolsDoc()
    : nap_([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

// Disconnecting updates the views and sets the title, so views still registered, and whatever the
// title callback uses, must outlive the document.
CZorlaToolsDoc::~CZorlaToolsDoc() {
    StopPlayback();
    if (IsConnected()) DisconnectServer();
}

void CZorlaToolsDoc::AddView(CDocView* view) {
    views_.push_back(view);
}

void CZorlaToolsDoc::RemoveView(CDocView* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void CZorlaToolsDoc::UpdateAllViews(CDocView* sender, int hint, const std::string* text) {
    const std::vector<CDocView*> views = views_; // a view may go away while it is told
    // A null sender matches no registered view, so every one is told.
    for (CDocView* v : views)
        if (v != sender) v->OnUpdate(sender, hint, text);
}

void CZorlaToolsDoc::SetTitle(const std::string& title) {
    title_ = title;
    if (onTitle_) onTitle_(title_);
}

void CZorlaToolsDoc::box(const std::string& text) {
    vkui::MessageBox(owner_, text, kProgram);
}

QsaVaneUni* CZorlaToolsDoc::GetConnection() {
    return selected_ ? selector_.Ptr() : nullptr;
}

// The old list is released before the new one is fetched, so a pointer taken earlier from a
// Get...List call is dead after a refresh. Without a connection the held list stays as it is, but
// the views are still updated.
template <class L>
void CZorlaToolsDoc::refresh(L*& held, L* (QsaVaneUni::*get)(), void (QsaVaneUni::*release)(L*)) {
    if (QsaVaneUni* c = GetConnection()) {
        if (held) (c->*release)(held);
        held = (c->*get)();
        ReleaseConnection();
    }
    UpdateAllViews(nullptr, 0, nullptr);
}

void CZorlaToolsDoc::RefreshWaveList() {
    refresh(waves_, &QsaVaneUni::GetWAVList, &QsaVaneUni::ReleaseWAVList);
}
void CZorlaToolsDoc::RefreshHeadMapList() {
    refresh(headMaps_, &QsaVaneUni::GetAHMList, &QsaVaneUni::ReleaseAHMList);
}
void CZorlaToolsDoc::RefreshChannelList() {
    refresh(channels_, &QsaVaneUni::GetCHLList, &QsaVaneUni::ReleaseCHLList);
}
void CZorlaToolsDoc::RefreshFilterList() {
    refresh(filters_, &QsaVaneUni::GetEQFList, &QsaVaneUni::ReleaseEQFList);
}
void CZorlaToolsDoc::RefreshSystemList() {
    refresh(system_, &QsaVaneUni::GetSYSList, &QsaVaneUni::ReleaseSYSList);
}

void CZorlaToolsDoc::RefreshList(int kind) {
    switch (kind) {
    case kWaveKind:
        return RefreshWaveList();
    case kHeadMapKind:
        return RefreshHeadMapList();
    case kChannelKind:
        return RefreshChannelList();
    case kFilterKind:
        return RefreshFilterList();
    case kSystemKind:
        return RefreshSystemList();
    default:
        return;
    }
}

void CZorlaToolsDoc::ConnectServer(int iface, const std::string& server, int service) {
    using SI = QsaVaneSelectInterface;
    if (IsConnected()) DisconnectServer();
    const char* name = server.c_str();
    // Service index 0 stands for the default: -1 for USB, 1 for RPC and TCP. Other indexes pass
    // unchanged. Serial and engine connections use neither the name nor the index.
    switch (iface) {
    case kUsb:
        selector_.SelectNewInteface(SI::USB, name, service == 0 ? -1 : service);
        break;
    case kRpc:
        selector_.SelectNewInteface(SI::RPC, name, service == 0 ? 1 : service);
        break;
    case kRs232:
        selector_.SelectNewInteface(SI::COM, nullptr, 1);
        break;
    case kTcp:
        selector_.SelectNewInteface(SI::TCP, name, service == 0 ? 1 : service);
        break;
    case kEngine:
        selector_.SelectNewInteface(SI::Engine, nullptr, 1);
        break;
    default:
        break;
    }
    if (iface >= kUsb && iface <= kEngine) selected_ = true;
    QsaVaneUni* c = GetConnection();
    if (!c) {
        box("Unable to initialize an interface to server");
        return;
    }
    char version[128] = {};
    // The buffer is zeroed and one byte larger than the length passed, which leaves room for the
    // ending null.
    c->fetch_version(0, version, 127);
    std::string refusal;
    if (!LibraryVersionAccepted(version, &refusal)) {
        box(refusal);
        return;
    }
    const int r = c->init(12, 0, 2, 0);
    if (r < 1) {
        // With -1000 the port did not open, so there is nothing to close; other failures are
        // closed before their text is shown.
        if (r != -1000) c->close(12, 0);
        const char* text = c->ErrorText(r);
        box(text ? text
            : r == -1000
                ? "Port failed to open.\nCheck to see if another program is using it."
                : "Unrecognized failure to initialize an Velkor3D server! \nPlease CHECK: \n    * "
                  "Connections\n    * Server Status - The server should be running.");
        return;
    }
    std::string serverName;
    if (iface != kRs232) {
        char b[100] = {};
        // the transports answer the count of characters or just 1: the text ends at its null
        if (c->fetch_message(1000, b, 99) > 0) serverName = b;
    }
    SetTitle("Connected to '" + serverName + "'");
    RefreshSystemList();
    RefreshWaveList();
    RefreshHeadMapList();
    RefreshChannelList();
    RefreshFilterList();
    UpdateAllViews(nullptr, 0, nullptr);
}

void CZorlaToolsDoc::DisconnectServer() {
    StopPlayback();
    // The lists go back through the connection that supplied them, so this comes before close and
    // before the selector is reset. Each member is nulled, so the views updated below find no
    // list.
    if (QsaVaneUni* c = GetConnection()) {
        auto give = [c](auto*& list) {
            if (list) c->ReleaseList(list);
            list = nullptr;
        };
        give(headMaps_);
        give(waves_);
        give(channels_);
        give(filters_);
        give(system_);
        c->close(0, 0);
    }
    UpdateAllViews(nullptr, 0, nullptr);
    selector_.SelectNewInteface(QsaVaneSelectInterface::Undefined, nullptr, 0);
    selected_ = false;
    SetTitle("Disconnected");
}

} // namespace zorla
