// Shapes compiled once into display lists: the base OglModel draws by kind, the built-in
// shapes override Draw. Everything here runs on the thread that owns the GL context.
#pragma once

#include <string>

class OglModel {
public:
    OglModel(int slices, int stacks, int count, float sx, float sy, float sz, int kind = 0);
    virtual ~OglModel();
    OglModel(const OglModel&) = delete;
    OglModel& operator=(const OglModel&) = delete;

    // Emits the shape in model coordinates.
    virtual void Draw();
    // Records Draw into a new display list (and runs it while recording with execute).
    void Compile(bool execute);
    // Calls the display list, compiling it first when there is none.
    void Call();
    void DeleteList();
    // The flat shadow under the shape: a translucent rectangle of the model's x and y scale.
    void DrawShadowRect();

    // Shared primitives, in the model's scale.
    void DrawBox();
    void DrawAxes(bool arrowheads);
    void DrawCone(float slant, float halfAngle);
    // outline: n points (x, y, z) raised by height; smoothing: corners nearer than it to
    // straight are shaded smoothly.
    static void DrawPrism(const float (*outline)[3], int n, float height, float smoothing, bool top,
                          bool bottom);
    // Four corners (x, y, z) and a height.
    static void DrawBlock(const float (*corners)[3], float height);

    int slices, stacks, count;
    float scale[3];
    unsigned list = 0;
    int kind;
};

class OglLineGrid : public OglModel {
public:
    OglLineGrid() : OglModel(10, 10, 1, 1, 1, 1) {}
    void Draw() override;
};

class OglViewFrame : public OglModel {
public:
    OglViewFrame() : OglModel(1, 1, 1, 1, 1, 1) {}
    void Draw() override;
};

class OglListener : public OglModel {
public:
    OglListener() : OglModel(6, 8, 1, 1.4f, 1.0f, 1.8f) {}
    void Draw() override;
};

class OglSoundSrc : public OglModel {
public:
    OglSoundSrc(float sx = 0.5f, float sy = 0.5f, float sz = 0.5f)
        : OglModel(14, 7, 0, sx, sy, sz) {}
    void Draw() override;
};

class OglRadiator : public OglModel {
public:
    OglRadiator() : OglModel(25, 4, 40, 0.4f, 1.0f, 1.2f) {}
    void Draw() override;
    float backAngle = 1.0f;
};

class OglObstacle : public OglModel {
public:
    OglObstacle() : OglModel(1, 1, 1, 0.1f, 1, 1, 1) {}
    void Draw() override { DrawBox(); }
};

class OglAlertSrc : public OglSoundSrc {
public:
    void Draw() override;
};

class OglRadioSrc : public OglSoundSrc {
public:
    void Draw() override;
};

class OglTapeMsgSrc : public OglSoundSrc {
public:
    OglTapeMsgSrc() : OglSoundSrc(0.5f, 2, 1) {}
    void Draw() override;
};

class OglLaserGun : public OglSoundSrc {
public:
    void Draw() override;
};

class OglChair : public OglSoundSrc {
public:
    void Draw() override;
};
