// The connection made by the local engine library: an in-process server over a SceneState.
#pragma once

#include "JackOutput.h"
#include "QsaVaneUniInternal.h"
#include "RenderThread.h"
#include "Renderer.h"
#include "SceneOperations.h"
#include "SceneState.h"

#include <map>
#include <memory>
#include <mutex>

// Each object has its own scene, renderer and render thread, so two connections share no poses,
// waves or parameters. The thread runs alongside the calls from the end of construction, and what
// the calls and the thread both touch must allow for that. Calls with a fixed answer in their
// declaration do no work.
class EngineConnection : public QsaVaneUniInternal {
public:
    // Given out by query_system type 5, fetch_message 1000 and ServerDescription, so a client sees
    // the same name by each route.
    static constexpr const char* kServerName = "Velkor3D Engine";
    static constexpr float kEngineVersion = 2.0f;
    // Goes into both the renderer's configuration and the JACK options; the two must agree, so
    // change the rate here only.
    static constexpr float kSampleRate = 48000.0f;

    // Renders in real time; `VELKOR3D_OUT` names the folder of the listeners' mixes and
    // `VELKOR3D_STORE` the store (else the user's cache folder). `VELKOR3D_JACK` ("1" or a
    // server name) sends the mixes to a running JACK server too, which then paces rendering.
    EngineConnection();
    // The same, paced by `clock`, with the store and output folder given (tests); `jack`, when
    // given, takes every rendered block.
    EngineConnection(std::shared_ptr<vkrender::RenderClock> clock, const std::string& store,
                     const std::string& outDir, std::shared_ptr<vkrender::JackOutput> jack = {});
    ~EngineConnection() override;

    // The live scene, not a copy. Changes made through it bypass ops_, so ops_ passes none of them
    // on to the renderer.
    vkstandin::SceneState& Scene() { return scene_; }
    // The render thread uses this same object at the same time. The method hides the type's name
    // inside the class, which is why renderer_ spells out vkrender::Renderer.
    vkrender::Renderer& Renderer() { return *renderer_; }

    int init(int driver, int head, int sources, int flags) override;
    int update_audio() override;
    int hold_audio(int flag) override;
    int close(int driver, int head) override;
    void close_all() override;
    int define_head(int head, int type, int count, void* values) override;
    int locate_head(int head, const float* pose) override;
    int select_source(int source, int channel) override;
    int direct_source(int source, float a, float b) override;
    int define_source(int source, int type, int count, void* values) override;
    int locate_source(int source, const float* pose) override;
    int amplfy_source(int source, float gain) override;
    int pmeter_source(int source, float* level) override;
    int define_medium(int medium, int type, int count, void* values) override;
    int define_router(int router, int type, int count, void* values) override;
    // Answers 1 but moves nothing.
    int set_rel_pos(int, int, float, float, float) override { return 1; }
    int get_polar(int, int, int) override { return 0; }
    // The property queries share their results: 1 when the property is defined, 0 when it never
    // was, and a negative code when the request itself is refused.
    int query_head(int head, int type, int count, void* out) override;
    int query_source(int source, int type, int count, void* out) override;
    int query_medium(int medium, int type, int count, void* out) override;
    int query_router(int router, int type, int count, void* out) override;
    int query_system(int system, int type, int count, void* out) override;
    int test_avane(int) override { return 1; }
    int reset_avane(int) override;
    int fetch_message(int index, char* buffer, int length) override;
    int fetch_error(int index, char* buffer, int length) override;
    int fetch_value(int) override { return 0; }
    // The handle belongs to the connection: the client gives it back through close_wave and must
    // not free it. It becomes invalid when the connection is destroyed.
    QsaWaveHandle* open_wave(const char* name, int mode) override;
    QsaWaveHandle* open_wave_ex(const char* name, const QsaWaveOpenDesc* desc, int size) override;
    // On success the client's handle is updated in place, so its position and status fields are as
    // fresh as the last control call.
    int ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) override;
    int close_wave(QsaWaveHandle* wave) override;
    int set_clock(int, double time) override;
    int get_clock(int, double* out) override;
    int sync_clock(int, int, double) override { return 1; }
    // Reports success although no event is kept; of the clock and event calls, only set_clock and
    // get_clock have an effect.
    int queue_events(int, double, int) override { return 1; }
    int set_events() override { return 1; }
    int clear_events(int, double, double) override { return 1; }
    // Checks just that a name was given; the file is not opened, so a name that doesn't exist also
    // gives 1.
    int load_events(int, const char* file) override { return file ? 1 : 0; }
    int save_events(int, const char* file) override { return file ? 1 : 0; }
    int send_midi(int, const unsigned char*) override { return 0; }
    int set_midi(int, int, const char*) override { return 0; }
    int msg_midi(int, int, int, int, int) override { return 0; }
    int define_dplr(int, int, float) override { return 0; }
    int set_dplr(int, float) override { return 0; }
    // The file calls return 8 whatever their arguments and touch no file; QueryFile leaves its
    // output arguments as they were.
    int WriteFileChunk(const char*, int, int, int, const unsigned char*) override { return 8; }
    int QueryFile(const char*, int, int, unsigned*, unsigned char*) override { return 8; }
    int RenameFile(const char*, int, const char*, int) override { return 8; }
    int RemoveFile(const char*, int) override { return 8; }
    void UpdateDatabaseEntry(const char*, int) override {}
    int locate_head_ex(int head, const QsaPoseEx* pose) override;
    int locate_source_ex(int source, const QsaPoseEx* pose) override;
    bool ServerDescription(int kind, QsaServerDescription* desc) override;
    bool ConnectionDescription(QsaConnectionDescription* desc) override;
    bool Execute(const ServerAddress* addr, int cls, int command, bool flag, const char* textIn,
                 const double* realsIn, int realsInCount, const int* intsIn, int intsInCount,
                 char* textOut, int textCapacity, int* textLengthOut, double* realsOut,
                 int realsCapacity, int* realsCountOut, int* intsOut, int intsCapacity,
                 int* intsCountOut) override;

private:
    // Middle step of the default constructor: takes the opened output, or null, and derives the
    // clock from it.
    explicit EngineConnection(std::shared_ptr<vkrender::JackOutput> jack);
    // Overwrites the state fields of a client's handle and leaves its name alone.
    void refresh(QsaWaveHandle* h, const vkrender::WaveAnswer& w);
    // A handle for a wave opened on `channel` (-1: without an open descriptor).
    QsaWaveHandle* openWave(const char* name, int channel);
    bool recorderCall(const ServerAddress* addr, int command, const char* textIn, const int* intsIn,
                      int intsInCount, int* intsOut, int intsCapacity, int* intsCountOut);

    // Declared before ops_, which is constructed from it; the order of these members is also their
    // order of construction.
    vkstandin::SceneState scene_;
    // Null when rendering goes to files only.
    std::shared_ptr<vkrender::JackOutput> jack_;
    std::unique_ptr<vkrender::Renderer> renderer_;
    vkstandin::SceneOperations ops_; // every call's way to the scene and the renderer
    // Declared after the renderer it refers to, so that it would be destroyed first even without
    // the explicit reset in the destructor.
    std::unique_ptr<vkrender::RenderThread> thread_;
    // Guards the map alone; it is not held during calls into ops_.
    std::mutex wavesMutex_;
    // Also the list of handles still valid: ctrl_wave and close_wave answer -1 for a pointer not
    // found here.
    std::map<QsaWaveHandle*, int> waves_; // handle -> the renderer's wave id
};
