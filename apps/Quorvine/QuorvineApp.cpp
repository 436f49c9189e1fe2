/*
 * Builds the render session on the given server and clock with one default listener, and stops it
 * on destruction.
 */
#include "QuorvineApp.h"

namespace quorvine {

CQuorvineApp::CQuorvineApp(QsaVaneSelectInterface& server, const vk::MonotonicClock& clock)
    : server_(server), session_(std::make_unique<RenderSession>(server, clock)),
      trackers_(std::make_unique<TrackerSet>()), listeners_(1) {
    session_->SetListeners(listeners_, 20);
}

CQuorvineApp::~CQuorvineApp() {
    session_->Stop();
}

} // namespace quorvine
