/*
 * Finds which tracking stations are publishing and reads one station's pose, scaled to the
 * caller's length unit. Readers are stored in device order, so a sensor's instrument number
 * indexes them directly, and both listing and reading switch a reader's current bin.
 */
#include "TrackerSet.h"

#include "ASyncTrakSlave.h"
#include "SourceRecord.h"

namespace quorvine {

TrackerSet::TrackerSet() {
    for (int i = 0; i < kInstruments; ++i)
        readers_.push_back(std::make_unique<ASyncTrakSlave>(0, 1));
}

// Defined here because destroying the unique_ptr elements needs the complete ASyncTrakSlave, which
// the header only forward-declares.
TrackerSet::~TrackerSet() = default;

void TrackerSet::EnumerateSensors() {
    sensors_.clear();
    for (int instrument = 0; instrument < kInstruments; ++instrument) {
        ASyncTrakSlave& reader = *readers_[size_t(instrument)];
        reader.Reset(instrument);
        if (!reader.Open()) continue;
        for (int bin = 0; bin < 16; ++bin) {
            if (reader.CurrentBin(bin) != bin) continue;
            const unsigned mask = unsigned(reader.StationMask());
            // Bit n stands for station n, so a mask of 5 lists stations 0 and 2.
            for (int station = 0; station < 32; ++station)
                if (mask & (1u << station)) sensors_.push_back({instrument, bin, station, false});
        }
    }
}

bool TrackerSet::ReadSensor(const SensorRef& sensor, float pose[6], int units) {
    if (sensor.instrument < 0 || sensor.instrument >= kInstruments) return false;
    ASyncTrakSlave& reader = *readers_[size_t(sensor.instrument)];
    if (reader.CurrentBin(sensor.bin) != sensor.bin || !reader.Secure(10)) return false;
    double meters;
    switch (reader.Units()) {
    case 0:
        meters = 0.0254;
        break;
    case 1:
        meters = 0.01;
        break;
    default:
        meters = 1.0;
        break;
    }
    // Goes through meters: a reader in inches and a document in feet give 0.0254 / 0.3048, so 12
    // becomes 1.
    double factor;
    switch (units) {
    case UnitInches:
        factor = meters / 0.0254;
        break;
    case UnitFeet:
        factor = meters / 0.3048;
        break;
    case UnitMillimeters:
        factor = meters * 1000;
        break;
    case UnitCentimeters:
        factor = meters * 100;
        break;
    default:
        factor = meters;
        break;
    }
    vctr6 v;
    const bool ok = reader.Get(sensor.station, v);
    // Released before ok is tested, so a failed Get does not leave the reader secured.
    reader.Release();
    if (!ok) return false;
    pose[0] = float(v.x * factor);
    pose[1] = float(v.y * factor);
    pose[2] = float(v.z * factor);
    pose[3] = v.yaw;
    pose[4] = v.pitch;
    pose[5] = v.roll;
    return true;
}

} // namespace quorvine
