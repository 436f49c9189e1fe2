// The last fix, time, health and satellites of a GPS receiver.
#pragma once

#include "TrakTypes.h"

#include <cstdint>

struct GpsSatellite {
    int32_t prn = 0;
    float elevation = 0, azimuth = 0, level = 0;
};

class GPS_Data {
public:
    static constexpr int kSatellites = 32;

    void SetTime(double timeOfWeek, double utcOffset, int week);
    void SetPosition(double lat, double lon, double alt, double timeOfFix);
    void Rereference();
    void SetSatelliteList(int mode, int count, const unsigned char* prns);
    void SetSignalLevel(int prn, float level);
    void SetSatellitePosition(int prn, float elevation, float azimuth);
    void SetDop(float pdop, float hdop, float vdop, float tdop);
    float Dop(int index) const;

    // time
    int32_t week = 0;
    double utcOffset = 0, timeOfWeek = 0;
    int32_t year = 0, month = 0, dayOfWeek = 0, dayOfMonth = 0, hour = 0, minute = 0;
    double seconds = 0;
    // position
    double firstAltitude = 0, altitude = 0, timeOfFix = 0, altitudeFeet = 0;
    double northDistance = 0, eastDistance = 0;
    vctr3 displacement;
    double latitudeRadius = 6371.3, longitudeRadius = -6378.137;
    // satellites
    int32_t satelliteCount = 0;
    GpsSatellite satellites[kSatellites];
    int32_t fixMode = 0, differentialMode = 0, healthCode = 0, healthBits01 = 0, healthBits45 = 0,
            machineId = 0, status1 = 0, status2 = 0;
    float dop[5] = {}; // PDOP + TDOP, TDOP, PDOP, HDOP, VDOP
    double firstLatitude = 0, latitude = 0, latitudeDegrees = 0, latitudeMinutes = 0,
           latitudeSeconds = 0;
    int32_t latitudeHemisphere = ' ';
    double firstLongitude = 0, longitude = 0, longitudeDegrees = 0, longitudeMinutes = 0,
           longitudeSeconds = 0;
    int32_t longitudeHemisphere = ' ';

private:
    // The slot of a PRN, or a free one; null when the list is full.
    GpsSatellite* slotFor(int prn);
};
