// The engine attributes the main window reads and writes, by id.
#pragma once

namespace editor {

enum Attr : int {
    NumListeners = 129,
    NumSources = 130,
    Driver = 131,
    Units = 132,
    InitAHMID = 133,
    Status = 134,
    CtrlStop = 135,
    CtrlStart = 136,
    HoldAudio = 140,
    CtrlTrackerInitialize = 142,
    CtrlTrackerReset = 143,
    NumTrackers = 144,
    GlobalSpatialize = 147,
    CurrentSoundSrc = 165,
    TrackerSensor = 259,
    ListenerLocation = 260,
    ListenerLocationDeg = 261,
    ListenerOrientationDeg = 263,
    Amplitude = 265,
    ListenerAHMFile = 266,
    HeadPositionTracked = 282,
    HeadOrientationTracked = 283,
    SourceName = 386,
    SrcLocation = 387,
    SrcLocationDeg = 388,
    OrientationDeg = 390,
    OrbitParamsDeg = 392,
    OrbitSpeed = 394,
    OrbitDirection = 395,
    OrbitOrigin = 396,
    SrcAmplitude = 406,
    Mute = 407,
    Spatialize = 408,
    InputChannel = 409,
    WavefileName = 410,
    SrcTrackerSensor = 413,
    SrcPositionTracked = 432,
    SrcOrientationTracked = 433,
};

// Tracker sensor codes of the combo boxes.
enum SensorCode : int {
    SensorNone = -1,
    SensorAddServerSide = 4095,
    SensorServerSide = 4096,
};

} // namespace editor
