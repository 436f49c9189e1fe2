// The tracking readers of the program, one per tracking device, and the sensors they offer.
#pragma once

#include <memory>
#include <vector>

class ASyncTrakSlave;

namespace quorvine {

struct SensorRef {
    int instrument = 0; // tracking device 0..15
    int bin = 0;
    int station = 0; // 0..31
    bool flag = false;
    bool operator==(const SensorRef&) const = default;
};

class TrackerSet {
public:
    static constexpr int kInstruments = 16;
    TrackerSet();
    ~TrackerSet();
    TrackerSet(const TrackerSet&) = delete;
    TrackerSet& operator=(const TrackerSet&) = delete;

    // Lists every publishing station of every bin of every device.
    void EnumerateSensors();
    const std::vector<SensorRef>& Sensors() const { return sensors_; }
    // The sensor's pose with x, y, z in the document units; false (pose untouched) when the
    // device, bin or station cannot be read.
    bool ReadSensor(const SensorRef& sensor, float pose[6], int units);

private:
    std::vector<std::unique_ptr<ASyncTrakSlave>> readers_;
    std::vector<SensorRef> sensors_;
};

} // namespace quorvine
