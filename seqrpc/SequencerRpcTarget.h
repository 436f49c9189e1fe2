// The sequencer as the target of the launcher's remote procedures.
#pragma once

#include "Rpc3dServer.h"

class ML2Seq;

class SequencerRpcTarget : public Rpc3dServer {
public:
    explicit SequencerRpcTarget(ML2Seq* seq) : seq_(seq) {}
    // Unregisters before anything of the target goes, so no call reaches a freed sequencer.
    ~SequencerRpcTarget() override { StopServer(); }

    // Turns the listener (x, y, z ignored) on the engine itself, not recorded.
    bool SetListenerOrientation(int listener, const float pose[6]) override;
    // Seeks the current sequence to the time, then plays it.
    bool PlayFromTime(double seconds) override;
    bool PauseAtTime(double seconds) override;

private:
    ML2Seq* seq_;
};
