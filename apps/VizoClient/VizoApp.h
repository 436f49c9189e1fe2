// VizoClient's view: a few objects on a ground grid, moved (and the eye with them) by tracker
// sensors read from the tracking shared memory. trakMapping ties each sensor found by the scan
// to what it moves: tag 0 nothing, 1 the eye, 2 and above the pickable object of that user value.
#pragma once

#include "OglBase.h"
#include "VizoConfig.h"

#include <memory>
#include <string>

class ASyncTrakSlave;

class VizoApp : public OglBase {
public:
    static constexpr int kMappings = 32;
    // How long one idle call waits for the next frame: keys and the mouse are served between.
    static constexpr int kFrameWaitMs = 20;

    struct Mapping {
        int instrument = 0, bin = 0, station = 0;
        int tag = 0;
        bool active = false;
        float scale = 1.0f;     // sensor units to centimetres
        unsigned lastCount = 0; // the bin's frame count this entry last took
    };

    explicit VizoApp(const VizoSettings& settings);
    ~VizoApp() override;

    bool Ignite(const char* title, unsigned long parent) override;
    void Exit() override;
    bool AddGrid(const float size[3]) override;
    bool CreateDefaultObjects(float size) override;
    int Display() override;
    bool Keyboard(unsigned char key) override;
    bool Help(int level) override;
    void ToggleTracking() override;

    // The header test of a configuration file.
    static bool CheckConfigFile(const char* path) { return ::CheckConfigFile(path); }
    // Adds the objects of a configuration file (none: the kept path); true when it was read.
    bool ReadConfigFile(const char* path = nullptr);
    void ParseConfigLines(std::FILE* file);
    bool InitTracking();
    bool ScanSensors(int level);
    bool UpdateTracking();
    // Waits, at most kFrameWaitMs, for a frame newer than the one the first tracked entry
    // took; true when one came.
    bool WaitForFrame();
    void MapSensor(int index);
    int AttachAllSensors();
    int FindMapping(int tag) const;
    OglInst* FindByTag(int tag) const;
    bool TrackingActive() const;

    const VizoSettings& Settings() const { return settings_; }
    bool HasConfigPath() const { return hasConfig_; }

    Mapping trakMapping[kMappings];
    int entryCount = 0;
    std::unique_ptr<ASyncTrakSlave> reader;
    int frameCounter = 0;

private:
    // Makes the reader's current bin that of device instrument; false when it cannot be
    // selected.
    bool selectBin(int instrument, int bin);
    // The user value of the picked object, 1 (the eye) without one.
    int currentTag() const;

    VizoSettings settings_;
    bool hasConfig_ = false;
    std::string configPath_;
};
