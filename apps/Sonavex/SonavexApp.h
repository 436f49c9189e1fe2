// The Sonavex application: at once the obscuration scene and its view. It builds the scene from
// an "ASv1" file or a small default one, keeps one instance per listener, source, surface and
// image source, draws the sound paths, and lets the user move objects with the mouse.
#pragma once

#include "ObscurationModel.h"
#include "OglBase.h"
#include "PathLine.h"
#include "SonavexOptions.h"

#include <memory>
#include <string>
#include <vector>

class SonavexApp : public ObscurationModel, public OglBase {
public:
    // scenePath: kept only when it opens and begins with "ASv1".
    SonavexApp(const char* scenePath, const SonavexOptions& options);
    ~SonavexApp() override;

    bool Ignite(const char* title, unsigned long parent) override;
    void Exit() override;
    // Ground grid, then the scene from the file or the default one, instances and path lines.
    void BuildEnvironment();
    // Surface and image-source instances; the number of image-source instances.
    int CreateImplicitInstances();
    // One line per direct path and, unless the virtual-source level is 0, per reflection; the
    // number of lines.
    int ConnectAudioPaths();
    int AddHead(listener* head, int index) override;
    int AddSource(soundsrc* source, int index) override;
    int ReadConfig(const char* path) override;

    // The view.
    bool RegisterCallbacks() override;
    bool CreateMenus() override;
    void DrawInstances() override;
    void DrawOverlay() override;
    int Display() override;
    void ReleaseButton(int button) override;
    void Timer(int value) override;
    void ToggleTracking() override {}
    bool Keyboard(unsigned char key) override;
    bool MenuSelect(int item) override;
    void MoveWindow(int x, int y) override;
    void SetViewType(int type) override;

    // The 50 ms step: drag or edge scroll, the scene, the path opacities, then a frame.
    void UpdateStep();
    // One frame: the view's move, clear, scene, overlay, swap.
    void DrawFrame();
    // One step of scrolling the view by the pointer's window edge.
    void EdgeMove() override;
    // The preset views stand 20 units from the centre.
    double ViewDistance() const override { return 20; }
    // Picking: a second hit deselects; drags turn from the scene object's direction.
    bool TakeHit(int hit, int previous, OglInst* previousInst) override;
    bool DragDirection(const OglInst& inst, float dir[3]) const override;
    // The help lists the timing toggle and no view keys.
    HelpRows ExtraToggleHelp() const override;
    bool ViewKeysInHelp() const override { return false; }
    // Ends the process; replaced where the program must go on.
    virtual void EndProcess(int status);

    float version = 1.501f;
    std::string scenePath;
    SonavexOptions options;
    std::vector<std::unique_ptr<PathLine>> lines; // newest first
    std::vector<std::unique_ptr<OglModel>> surfaceModels;
    bool pathDisplay = true;
    bool sourceLabels = true;
    int stationCount = 0; // no trackers are read
    int explicitCount = 0, implicitCount = 0;

private:
    void DropInstancesOf(const QSAobj* object);
    void BuildDefaultEnvironment(int& count);
    bool LoadGroundTexture();
};
