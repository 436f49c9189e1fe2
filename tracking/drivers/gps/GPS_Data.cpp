/*
 * Keeps a receiver's latest fix, time and satellites, and derives degrees, minutes and seconds,
 * feet, and metre distances from a reference point. The Set methods store decoded values in public
 * fields, and SetPosition also takes the first fix as the reference. Levels and satellite
 * positions find their slot by PRN through slotFor, so they need not come in the order of the
 * satellite list.
 */
#include "GPS_Data.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;

void degrees(double radians, char positive, char negative, double* d, double* m, double* s,
             int32_t* hemisphere) {
    double v = radians * 180 / kPi;
    *hemisphere = v < 0 ? negative : positive;
    if (v < 0) v = -v;
    *d = v;
    *m = (v - std::floor(v)) * 60;
    *s = (*m - std::floor(*m)) * 60;
}
} // namespace

void GPS_Data::SetTime(double tow, double offset, int w) {
    timeOfWeek = tow, utcOffset = offset, week = w;
    year = w / 52 + 1980;
    const double part = (w % 52) / 52.0 * 12;
    month = int(part);
    dayOfMonth = int((part - month) * 31);
    const double f = tow - offset * 3600;
    dayOfWeek = int(f / 86400);
    hour = int(std::fmod(f / 3600, 24));
    minute = int(std::fmod(f / 60, 60));
    seconds = std::fmod(f, 60);
}

void GPS_Data::SetPosition(double lat, double lon, double alt, double fixTime) {
    const double previous = latitude;
    latitude = lat, longitude = lon, altitude = alt, timeOfFix = fixTime;
    // Rereference copies the fields, so they must be stored before this. A firstLatitude of 0
    // counts as no reference yet: the first fix becomes the origin and its displacement comes out
    // as 0.
    if (lat != previous && firstLatitude == 0) Rereference();
    degrees(lat, 'N', 'S', &latitudeDegrees, &latitudeMinutes, &latitudeSeconds,
            &latitudeHemisphere);
    degrees(lon, 'E', 'W', &longitudeDegrees, &longitudeMinutes, &longitudeSeconds,
            &longitudeHemisphere);
    altitudeFeet = alt / 0.3048;
    northDistance = lat * latitudeRadius * 1000;
    eastDistance = lon * longitudeRadius * 1000;
    displacement = {float(latitudeRadius * (lat - firstLatitude) * 1000),
                    float(longitudeRadius * (lon - firstLongitude) * 1000),
                    float(alt - firstAltitude)};
}

void GPS_Data::Rereference() {
    firstLatitude = latitude, firstLongitude = longitude, firstAltitude = altitude;
}

void GPS_Data::SetSatelliteList(int mode, int count, const unsigned char* prns) {
    // The mode is kept even when the list itself is refused below.
    fixMode = mode;
    if (count < 1 || count > kSatellites || !prns) return;
    satelliteCount = count;
    // A satellite that stays in its slot keeps its level and angles; a changed PRN clears them, so
    // none of the former satellite's values remain.
    for (int i = 0; i < count; ++i)
        if (satellites[i].prn != prns[i]) satellites[i] = {prns[i], 0, 0, 0};
}

GpsSatellite* GPS_Data::slotFor(int prn) {
    const int n = satelliteCount < kSatellites ? satelliteCount : kSatellites;
    for (int i = 0; i < n; ++i)
        if (satellites[i].prn == prn) return &satellites[i];
    for (int i = 0; i < n; ++i)
        if (satellites[i].prn == 0) return &satellites[i];
    // a full list takes no new satellite
    if (satelliteCount >= kSatellites) return nullptr;
    // The slot just past the list; the count is left as it is, because SetSatelliteList sets it.
    return &satellites[satelliteCount];
}

void GPS_Data::SetSignalLevel(int prn, float level) {
    GpsSatellite* s = slotFor(prn);
    if (!s) return;
    s->prn = prn, s->level = level;
}

void GPS_Data::SetSatellitePosition(int prn, float elevation, float azimuth) {
    GpsSatellite* s = slotFor(prn);
    if (!s) return;
    s->prn = prn, s->elevation = elevation, s->azimuth = azimuth;
}

void GPS_Data::SetDop(float pdop, float hdop, float vdop, float tdop) {
    dop[0] = pdop + tdop, dop[1] = tdop, dop[2] = pdop, dop[3] = hdop, dop[4] = vdop;
}

float GPS_Data::Dop(int index) const {
    // WriteStations passes a satellite's index here, so an index past the five values must give 0.
    return index >= 0 && index < 5 ? dop[index] : 0.0f;
}
