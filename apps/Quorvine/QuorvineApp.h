// The program's one render session, its tracking readers and the listener list that every
// window reaches.
#pragma once

#include "RenderSession.h"
#include "TrackerSet.h"

#include <memory>
#include <vector>

class QsaVaneSelectInterface;

namespace quorvine {

class CQuorvineApp {
public:
    // server: the selector every server call goes through (the library's global one in the
    // program).
    explicit CQuorvineApp(QsaVaneSelectInterface& server,
                          const vk::MonotonicClock& clock = vk::SystemMonotonicClock());
    ~CQuorvineApp();
    CQuorvineApp(const CQuorvineApp&) = delete;
    CQuorvineApp& operator=(const CQuorvineApp&) = delete;

    RenderSession& Session() { return *session_; }
    TrackerSet& Trackers() { return *trackers_; }
    std::vector<ListenerEntry>& Listeners() { return listeners_; }
    QsaVaneSelectInterface& Server() { return server_; }

private:
    QsaVaneSelectInterface& server_;
    std::unique_ptr<RenderSession> session_;
    std::unique_ptr<TrackerSet> trackers_;
    std::vector<ListenerEntry> listeners_;
};

} // namespace quorvine
