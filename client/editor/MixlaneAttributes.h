// The engine attributes the main window reads and writes, by their names in AttributeIds.h.
#pragma once

#include "AttributeIds.h"

namespace editor {

// The main window's files name them bare or as Attr::NAME; the ids are vkattr's.
using Attr = vkattr::Id;
using vkattr::Amplitude;
using vkattr::CtrlStart;
using vkattr::CtrlStop;
using vkattr::CtrlTrackerInitialize;
using vkattr::CtrlTrackerReset;
using vkattr::CurrentSoundSrc;
using vkattr::Driver;
using vkattr::GlobalSpatialize;
using vkattr::HeadOrientationTracked;
using vkattr::HeadPositionTracked;
using vkattr::HoldAudio;
using vkattr::InitAHMID;
using vkattr::InputChannel;
using vkattr::ListenerAHMFile;
using vkattr::ListenerLocation;
using vkattr::ListenerLocationDeg;
using vkattr::ListenerOrientationDeg;
using vkattr::Mute;
using vkattr::NumListeners;
using vkattr::NumSources;
using vkattr::NumTrackers;
using vkattr::OrbitDirection;
using vkattr::OrbitOrigin;
using vkattr::OrbitParamsDeg;
using vkattr::OrbitSpeed;
using vkattr::OrientationDeg;
using vkattr::SourceName;
using vkattr::Spatialize;
using vkattr::SrcAmplitude;
using vkattr::SrcLocation;
using vkattr::SrcLocationDeg;
using vkattr::SrcOrientationTracked;
using vkattr::SrcPositionTracked;
using vkattr::SrcTrackerSensor;
using vkattr::Status;
using vkattr::TrackerSensor;
using vkattr::Units;
using vkattr::WavefileName;

// Tracker sensor codes of the combo boxes.
enum SensorCode : int {
    SensorNone = -1,
    SensorAddServerSide = 4095,
    SensorServerSide = 4096,
};

} // namespace editor
