/*
 * Turns device-type numbers and model indexes into fixed texts. Both lookups check the number
 * first, so an unknown one gives a fallback text instead of a read outside the table. The results
 * point at string literals, which stay valid for the whole run.
 */
#include "TrackerTexts.h"

namespace {
// The order follows DeviceType, and the last entry must stay the fallback.
constexpr const char* kTypeTexts[kDeviceTypeCount] = {
    "No Device Specified", "Fakespace Labs",    "Polhemus RS232",     "AscensionTech RS232",
    "Logitech RS232",      "Spatial Systems",   "InterSense DLL",     "VkASyncTrak Client",
    "VkTraject Simulator", "InterTrax RS232",   "Polhemus DLL",       "VkTrak ZET Relay",
    "GPS Trimble TSIP",    "GPS NMEA Standard", "US Digital Encoder", "Hillcrest Freespace",
    "Invalid VkTrak Type",
};

// Drivers pick entries by position, as FreespaceTrak does with 37, so inserting a name in the
// middle shifts the names after it.
constexpr const char* kModelNames[kModelNameCount] = {
    "No Device",
    "FSL BOOM",
    "IsoTRAK",
    "Ascension Bird",
    "Logitech",
    "3space Tracker",
    "Ascension Flock",
    "SpaceBall",
    "FasTRAK",
    "InsideTRAK",
    "IsoTRAK2",
    "Polhemus",
    "Ascension",
    "InterSense 600",
    "InterSense 300",
    "InterSense InterTrax",
    "VkTrakTraject",
    "VkTraj Orbiter",
    "InterSense DLL",
    "InterSense IC2",
    "Fakespace PanTiltHead",
    "Polhemus Liberty",
    "Zet Relay",
    "InterSense IC3",
    "GPS TSIP",
    "Trimble Lassen SQ",
    "Trimble Lassen iQ",
    "GPS NMEA",
    "Polhemus LATUS",
    "Polhemus Patriot",
    "Polhemus Minuteman",
    "Polhemus DLL Unknown",
    "InterSense ITrax2",
    "InterSense IC2 Plus",
    "InterSense IS1200",
    "InterSense IC4",
    "US Digital AD4",
    "Freespace DLL Unknown",
    "Polhemus Patriot Wireless",
    "Unknown 2",
    "Unknown 1",
    "Unknown Last",
};
} // namespace

const char* DeviceTypeText(int type) {
    // Both -1 and 40 give entry 16.
    return kTypeTexts[type >= 0 && type < kDeviceTypeCount - 1 ? type : kDeviceTypeCount - 1];
}

const char* ModelName(int index) {
    return kModelNames[index >= 0 && index < kModelNameCount ? index : 0];
}
