// The tool's one document: the connection to one rendering server at a time, the server's
// lists, and what is playing on it. Views read the lists through it and are told of changes.
#pragma once

#include "QsaVaneSelectInterface.h"
#include "ZSDBList.h"

#include <functional>
#include <string>
#include <vector>

namespace vkui {
class Dialog;
}

namespace zorla {

// The server's list kinds, numbered as the client library numbers them.
enum ListKind : int {
    kWaveKind = 0,
    kHeadMapKind = 1,
    kChannelKind = 2,
    kFilterKind = 3,
    kSystemKind = 4,
    kFilterMapKind = 5,
    kEventListKind = 6,
    kPluginKind = 7,
};

// Interface index of the connection bar.
enum Interface : int { kUsb = 0, kRpc = 1, kRs232 = 2, kTcp = 3, kEngine = 4 };

class CDocView {
public:
    virtual ~CDocView() = default;
    // hint: a list kind (0..7) or 0 for "everything"; text: a folder path, or null.
    virtual void OnUpdate(CDocView* sender, int hint, const std::string* text) = 0;
};

// One server source in use by the current playback.
struct PlaybackEntry {
    int source = -1;               // -1 for a wave entry (its place is its source)
    QsaWaveHandle* wave = nullptr; // none for a live channel
    int channel = 0;               // live channel id; 0 for a wave entry
};

class CZorlaToolsDoc {
public:
    static constexpr float kRequiredVersion = 2.8f;

    CZorlaToolsDoc();
    ~CZorlaToolsDoc();
    CZorlaToolsDoc(const CZorlaToolsDoc&) = delete;
    CZorlaToolsDoc& operator=(const CZorlaToolsDoc&) = delete;

    // The window that owns the document's message boxes (may be null).
    void SetOwner(vkui::Dialog* owner) { owner_ = owner; }
    vkui::Dialog* Owner() const { return owner_; }
    // Waits between server calls (tests replace it).
    void SetNap(std::function<void(int ms)> nap) { nap_ = std::move(nap); }
    // Called whenever the title changes.
    void OnTitle(std::function<void(const std::string&)> f) { onTitle_ = std::move(f); }

    void AddView(CDocView* view);
    void RemoveView(CDocView* view);
    void UpdateAllViews(CDocView* sender, int hint, const std::string* text);

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);
    void OnNewDocument() { SetTitle("Disconnected"); }

    void ConnectServer(int interfaceIndex, const std::string& server, int serviceIndex);
    void DisconnectServer();
    bool IsConnected() const { return waves_ != nullptr; }
    bool IsPlaying() const { return playing_; }

    // The selected transport; none before the first connect and after a disconnect, so that
    // nothing here opens a connection of its own accord.
    QsaVaneUni* GetConnection();
    void ReleaseConnection() {}

    void RefreshWaveList();
    void RefreshHeadMapList();
    void RefreshChannelList();
    void RefreshFilterList();
    void RefreshSystemList();
    // By list kind: 0 waves, 1 head maps, 2 channels, 3 filters, 4 system; others nothing.
    void RefreshList(int kind);

    bool GetWaveList(WAVList*& out) const { return give(waves_, out); }
    bool GetHeadMapList(AHMList*& out) const { return give(headMaps_, out); }
    bool GetChannelList(CHLList*& out) const { return give(channels_, out); }
    bool GetFilterList(EQFList*& out) const { return give(filters_, out); }
    bool GetSystemList(SYSList*& out) const { return give(system_, out); }
    bool GetFilterMapList(AFMList*& out) const { return give(filterMaps_, out); }
    bool GetEventList(EVLList*& out) const { return give(eventLists_, out); }
    bool GetPluginList(OKMList*& out) const { return give(plugins_, out); }

    // Playback.
    void StopPlayback();
    bool StartSources(int count);
    void PlayWaveFiles(const std::vector<std::string>& names);
    void PlayLiveChannels(const std::vector<int>& ids);
    void PollPlayback();
    const std::vector<PlaybackEntry>& Entries() const { return entries_; }

private:
    template <class L> static bool give(L* held, L*& out) {
        if (!held) return false;
        out = held;
        return true;
    }
    template <class L>
    void refresh(L*& held, L* (QsaVaneUni::*get)(), void (QsaVaneUni::*release)(L*));
    void box(const std::string& text);
    void nap(int ms) {
        if (nap_) nap_(ms);
    }

    WAVList* waves_ = nullptr;
    AHMList* headMaps_ = nullptr;
    CHLList* channels_ = nullptr;
    EQFList* filters_ = nullptr;
    SYSList* system_ = nullptr;
    AFMList* filterMaps_ = nullptr;
    EVLList* eventLists_ = nullptr;
    OKMList* plugins_ = nullptr;
    bool playing_ = false;
    QsaVaneSelectInterface selector_;
    bool selected_ = false;
    std::vector<PlaybackEntry> entries_;

    std::string title_ = "Disconnected";
    vkui::Dialog* owner_ = nullptr;
    std::vector<CDocView*> views_;
    std::function<void(int)> nap_;
    std::function<void(const std::string&)> onTitle_;
};

// The client library's version from its version text: true with the version for "VkClient
// <word> v<n>" and "VkClient v<n>"; a wrapper library ("QSA_VANE Wrapper...") passes.
bool LibraryVersionAccepted(const char* text, std::string* refusal);

} // namespace zorla
