/*
 * Fills, copies and resizes the configuration record, which owns its listener and source records
 * through unique pointers. SetNumSources makes the records; the head map and source lookups work
 * on what it made and fail or give null before that. Copies are deep, so a copied configuration
 * can be edited without touching the first.
 */
#include "SourceConfig.h"

#include <limits>
#include <new>

SignalOptions DefaultSignalOptions() {
    // The braces zero the fields that are not set below.
    SignalOptions o{};
    o.channel = 0;
    o.persistent = 0;
    o.interpolator_quality = -1;
    o.memory = 1;
    o.memory_sample_type = 0;
    o.memory_interpolator_quality = -1;
    o.memory_sample_rate = 0;
    o.memory_loop_count = 0;
    o.memory_loop_start_us = 0;
    o.memory_loop_end_us = std::numeric_limits<int64_t>::max();
    return o;
}

SourceConfig::SourceConfig(const SourceConfig& other) {
    *this = other;
}

SourceConfig& SourceConfig::operator=(const SourceConfig& o) {
    // Without this test a self-assignment would clear the sources before copying them.
    if (this == &o) return *this;
    globalSpatialize = o.globalSpatialize;
    spreadingRollOff = o.spreadingRollOff;
    groundReflection = o.groundReflection;
    groundReflectionGain = o.groundReflectionGain;
    absorptionFilter = o.absorptionFilter;
    dopplerFactor = o.dopplerFactor;
    zeroTimeDelayDistance = o.zeroTimeDelayDistance;
    absorptionDistance = o.absorptionDistance;
    speedOfSound = o.speedOfSound;
    manualSpeedOfSound = o.manualSpeedOfSound;
    humidity = o.humidity;
    pressure = o.pressure;
    temperature = o.temperature;
    numSources = o.numSources;
    units = o.units;
    headMapId = o.headMapId;
    driver = o.driver;
    trackingMode = o.trackingMode;
    useTrackingSettings = o.useTrackingSettings;
    listener = o.listener ? std::make_unique<SourceConfigListener>(*o.listener) : nullptr;
    sources.clear();
    // The entries are dereferenced untested, so sources must hold no null pointers when a
    // configuration is copied.
    for (const auto& s : o.sources) sources.push_back(std::make_unique<SourceConfigSource>(*s));
    return *this;
}

bool SourceConfig::SetNumSources(int n) {
    if (n < 0 || n > kMaxSources) return false;
    // The records keep their edited values here. The listener and size tests matter because Clear
    // leaves numSources as it was: after a Clear, the same n has to build new records.
    if (n == numSources && listener && int(sources.size()) == n) return true;
    Clear();
    try {
        listener = std::make_unique<SourceConfigListener>();
        sources.reserve(size_t(n));
        for (int i = 0; i < n; ++i) sources.push_back(std::make_unique<SourceConfigSource>());
    } catch (const std::bad_alloc&) {
        // Drops the records made before memory ran out, so no half-filled set remains.
        Clear();
        numSources = 0;
        return false;
    }
    numSources = n;
    return true;
}

// Sensor numbers start at 0; the default of -1 means no tracker.
bool SourceConfig::HasTracking() const {
    if (listener && listener->trackerSensor >= 0) return true;
    for (const auto& s : sources)
        if (s && s->trackerSensor >= 0) return true;
    return false;
}

void SourceConfig::Clear() {
    listener.reset();
    sources.clear();
    sources.shrink_to_fit();
}

bool SourceConfig::SetHeadMap(int id, const char* file) {
    if (!listener) return false;
    headMapId = id;
    listener->headMapFile = file ? file : "";
    return true;
}

const SourceConfigSource* SourceConfig::GetSource(int index) const {
    if (index < 0 || index >= int(sources.size())) return nullptr;
    return sources[size_t(index)].get();
}

SourceConfigSource* SourceConfig::GetSource(int index) {
    if (index < 0 || index >= int(sources.size())) return nullptr;
    return sources[size_t(index)].get();
}
