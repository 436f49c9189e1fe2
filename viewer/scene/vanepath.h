// One path from a sound source to a listener with its per-ear gain estimate and levels.
#pragma once

#include <cstdint>

class soundsrc;
class listener;

class vanepath {
public:
    vanepath(soundsrc* source, listener* head) : source(source), head(head) {}

    // Recomputes the geometry when either pose moved, then the gains; the new update count.
    int Update();
    // The per-ear levels 0..32767 from the gains; 0 (nothing) before the first update.
    int Levels();

    int updateCount = -1;
    float leftBase = 1, leftRadiation = 1, leftDistance = 1, leftGain = 0;
    float rightBase = 1, rightRadiation = 1, rightDistance = 1, rightGain = 0;
    double pathGain = 1.0;
    float distance = 0;
    float vector[3] = {0, 0, 0}, unit[3] = {1, 0, 0};
    float leftVector[3] = {0, 0, 0}, rightVector[3] = {0, 0, 0};
    // azimuth, elevation, range of the centre, left-ear and right-ear vectors
    float spherical[3] = {0, 0, 0}, leftSpherical[3] = {0, 0, 0}, rightSpherical[3] = {0, 0, 0};
    int16_t leftLevel = 0, rightLevel = 0;
    float sourcePose[6] = {-1, 0, 0, 0, 0, 0};
    float headPose[6] = {0, 0, 0, 0, 0, 0};
    soundsrc* source;
    listener* head;
};
