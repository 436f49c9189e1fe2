// The objects of the acoustic scene: the common base QSAobj and its listener, sound source and
// wall, and a source's radiation (directivity) pattern. Plain data and arithmetic, no drawing.
#pragma once

#include <string>
#include <vector>

enum QSAkind { kQSAListener = 0, kQSASource = 1, kQSAWall = 2 };

class QSAobj {
public:
    QSAobj(int kind, const char* name);
    virtual ~QSAobj() = default;
    QSAobj(const QSAobj&) = delete;
    QSAobj& operator=(const QSAobj&) = delete;

    // Reads the pose parameters (LOC, NRM) of a scene line; the number of values found, or
    // kBadNumber for a number that is not finite (the object is then not to be used).
    virtual int ParseParams(const char* line);
    virtual int PoseChanged() { return 0; }
    virtual int DirectionChanged() { return 0; }

    // Copies the pose (x, y, z, yaw, pitch, roll); the direction follows yaw and pitch.
    void SetPose(const float pose[6]);
    // Faces along v: the direction becomes v's unit vector, yaw and pitch follow, roll 0.
    int SetDirection(const float v[3]);
    // No text leaves the name unchanged.
    void SetName(const char* name);

    int kind;
    int id = 0;
    float pose[6] = {0, 0, 0, 0, 0, 0};
    float direction[3] = {1, 0, 0};
    std::string name;
    int changeMark = -1;
};

class radiation {
public:
    // False, and the old pattern kept, when no memory can be had; a count of 0 empties it.
    bool SetPattern(int count, const float* linear);
    bool SetPatternDb(int count, const float* dB);
    // Linear gain at an angle from the facing direction (0) to the back (pi); angles outside are
    // limited to that range, and NaN reads as 0.
    double Gain(double angle) const;
    int Count() const { return int(values.size()); }

    std::vector<float> values;
    float step = 0;
};

class listener : public QSAobj {
public:
    explicit listener(const char* name);
    int ParseParams(const char* line) override;
    int PoseChanged() override { return UpdateEars(); }
    int UpdateEars();

    float SIZ = 0.0762f;
    int RSR = -1;
    float leftEar[3] = {0, 0, 0};
    float rightEar[3] = {0, 0, 0};
};

class soundsrc : public QSAobj {
public:
    explicit soundsrc(const char* name);
    int ParseParams(const char* line) override;
    int DirectionChanged() override { return UpdateDirection(); }
    int UpdateDirection();

    radiation pattern;
    float amplitude = 1.0f;
    float radiationDirection[3] = {1, 0, 0};
};

class barrier : public QSAobj {
public:
    explicit barrier(const char* name) : QSAobj(kQSAWall, name) {}
};
