/*
 * Carries out the remote procedures on the sequencer: orientation goes to its engine, the times to
 * its seek.
 */
#include "SequencerRpcTarget.h"

#include "AttributeIds.h"
#include "ML2Seq.h"
#include "MLEngine.h"

bool SequencerRpcTarget::SetListenerOrientation(int listener, const float pose[6]) {
    MLEngine* engine = seq_->Engine();
    // Without a started engine the turn is dropped, yet the answer is still true.
    if (engine && engine->IsStarted())
        engine->SetVector(listener, vkattr::ListenerOrientationRad, pose[3], pose[4], pose[5]);
    return true;
}

bool SequencerRpcTarget::PlayFromTime(double seconds) {
    if (!seq_->GetCurrentRef() || seq_->GetEventCount() == 0) return false;
    if (!seq_->Seek(seconds)) return false;
    if (!seq_->IsPlaying()) seq_->Play();
    return true;
}

bool SequencerRpcTarget::PauseAtTime(double seconds) {
    seq_->Pause();
    seq_->Seek(seconds);
    return true;
}
