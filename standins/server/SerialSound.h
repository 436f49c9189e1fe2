// The sound of the legacy serial face: its calls carried to the renderer through the typed
// operations every face uses.
#pragma once

#include "LegacySound.h"
#include "ServerState.h"

namespace vkserver {

// An adapter without sound state of its own: it holds only a reference to the server state, so
// calls made here act on the same renderer as those of the other faces.
class SerialSound : public vkstandin::LegacySound {
public:
    explicit SerialSound(ServerState& state) : s_(state) {}

    int Init(int driver, int head, int sources, int flags) override;
    int SelectSource(int source, int channel) override;
    bool DefineHead(int head, int type, const vkstandin::LegacyValue& value) override;
    void DefineSource(int source, int type, const vkstandin::LegacyValue& value) override;
    void DefineMedium(int medium, int type, const vkstandin::LegacyValue& value) override;
    void Closed(int head) override;
    void LocateHead(int head, const vkstandin::Pose& pose) override;
    void LocateSource(int source, const vkstandin::Pose& pose) override;
    void Amplify(int source, float db) override;
    void Update() override;
    void Hold(bool on) override;
    bool Level(int source, float* db) const override;
    int SinkCount() const override;
    bool SinkLevels(int head, int count, std::vector<float>& levels) const override;
    int OpenWave(const std::string& name) override;
    int ControlWave(int source, int wave, int command, const int32_t* value,
                    vkstandin::LegacyWaveStatus* status) override;
    void CloseWave(int wave) override;

private:
    // The defaults let an operation carry only what it needs: Update passes just the operation,
    // Closed adds the head, and the Define calls for sources and media give all four.
    void apply(int op, int object = 0, int type = 0, const vkstandin::LegacyValue* value = nullptr);
    // Borrowed, not owned: the server state must outlive this object.
    ServerState& s_;
};

} // namespace vkserver
