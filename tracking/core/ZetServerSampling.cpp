#include "ZetServer.h"

#include "ASyncTrakMaster.h"
#include "Geometry.h"
#include "platform/RealtimeScheduling.h"

#include <cmath>
#include <cstdio>

namespace {
unsigned flagsWord(unsigned units, unsigned components) {
    return ((units << 4) | components) << 4;
}

void flagsText(char* out, size_t size, unsigned sensors, unsigned components, unsigned units) {
    const char* cart = (components & 1) ? "CART" : "";
    const char* eulr = (components & 2) ? "EULR" : "";
    const char* quat = (components & 4) ? "QUAT" : "";
    if (sensors & 0xFFF0)
        std::snprintf(out, size, "Flags: Sensors(0x%X), Components(%s|%s|%s), Units(%s) .", sensors,
                      cart, eulr, quat, UnitsText(units));
    else
        std::snprintf(out, size, "Flags: Sensors(%c%c%c%c), Components(%s|%s|%s), Units(%s) .",
                      (sensors & 1) ? '1' : '0', (sensors & 2) ? '2' : '0',
                      (sensors & 4) ? '3' : '0', (sensors & 8) ? '4' : '0', cart, eulr, quat,
                      UnitsText(units));
}

// The bin's header fields that every frame rewrites.
void writeHeader(ASyncTrakMaster& pub, unsigned flags, unsigned components, unsigned units,
                 unsigned sensors, int rate) {
    pub.SetFlags(flags);
    pub.SetComponents(components);
    pub.SetSampleRate(rate);
    pub.SetUnits(units);
    pub.SetStationMask(sensors);
}
} // namespace

void ZetServer::writeStation(ASyncTrakMaster& pub, Tracker& t, int s, int st, unsigned components) {
    if (components == 3) {
        vctr6 v{};
        if (const vctr6* src = t.VectorOf(unsigned(s))) {
            v = *src;
            if (s == 0) {
                rawAzimuth_ = v.yaw;
                v.yaw -= azimuthZero_;
            }
        }
        pub.Set(st, v);
        return;
    }
    if (components & 1) {
        const vctr3* p = t.PositionOf(unsigned(s));
        pub.Set(st, p ? *p : vctr3{});
    }
    if (components & 2) {
        euler e{};
        if (const euler* src = t.EulerOf(unsigned(s))) {
            e = *src;
            if (s == 0) {
                rawAzimuth_ = e.yaw;
                e.yaw -= azimuthZero_;
            }
        }
        pub.Set(st, e);
    }
    if (components & 4) {
        quaternion q{};
        if (const quaternion* src = t.QuaternionOf(unsigned(s))) {
            q = *src;
            if (s == 0) {
                euler e = q.ToEuler();
                rawAzimuth_ = e.yaw;
                q = QuaternionFromEuler(vctr3{e.yaw - azimuthZero_, e.pitch, e.roll});
            }
        }
        pub.Set(st, q);
    }
}

void ZetServer::writeFiltered(ASyncTrakMaster& pub, Tracker& t, int s, int st, unsigned components,
                              ATFilterList& chain) {
    vctr3 p{};
    if (const vctr3* src = t.PositionOf(unsigned(s))) p = *src;
    quaternion q{};
    euler e{};
    if (components & 2 || !(components & 4)) {
        if (const euler* src = t.EulerOf(unsigned(s))) e = *src;
    } else if (const quaternion* src = t.QuaternionOf(unsigned(s))) {
        q = *src;
        e = q.ToEuler();
    }
    if (s == 0) {
        rawAzimuth_ = e.yaw;
        e.yaw -= azimuthZero_;
    }
    chain.ProcessPositionEuler(p, e);
    q = QuaternionFromEuler(vctr3{e.yaw, e.pitch, e.roll});
    if (components & 1) pub.Set(st, p);
    if (components & 2) pub.Set(st, e);
    if (components & 4) pub.Set(st, q);
}

void ZetServer::SampleThread() {
    samplingThreadId_.store(std::this_thread::get_id());
    std::unique_lock<ServerLock> hold(lock_);
    Tracker* t = tracker_.get();
    if (!t) {
        samplingThreadId_.store({});
        return;
    }
    const int code = t->DeviceCode() & 0xFFFF; // family and model; the rest are status bits
    // Streaming check
    if (options_.continuous &&
        (DeviceInFamily(code, 1) || DeviceInFamily(code, 4) || DeviceInFamily(code, 6) ||
         (DeviceInFamily(code, 2) && (code & 1) == 0))) {
        std::fprintf(stderr, "\n\t\tStreaming not supported on %s.", t->Name());
        log_.Format(3, "Streaming not supported on %s.", t->Name());
        options_.continuous = 0;
    }
    if (!options_.continuous &&
        (DeviceInFamily(code, 8) || DeviceInFamily(code, 10) || DeviceInFamily(code, 12))) {
        std::fprintf(stderr, "\n\t\tPolling not supported on %s.", t->Name());
        log_.Format(3, "Polling not supported on %s.", t->Name());
        options_.continuous = 1;
    }
    if (code == 2562) {
        char status[512] = {};
        GetAttributeString(20, 511, status);
        logPrint(stderr, "\n\t%s", 3, "Polhemus LATUS:\n%s", status);
    }

    int maxBin = 0;
    for (const auto& entry : mappings_)
        if (entry.first.bin > maxBin) maxBin = entry.first.bin;
    const int smid = options_.sharedMemoryId;
    auto pub = std::make_unique<ASyncTrakMaster>(smid, 16);
    const bool opened = pub->Open();
    publisherFailed_.store(!opened);
    const bool continuous = options_.continuous != 0;
    if (opened) {
        logPrint(stderr, "\n\t%s", 3, "SharedMemory(%d) open ... ", pub->Id() + 1);
        logPrint(stderr, "\n\t%s", 3, "Mask of available sensors: 0x%08X", t->AvailableStations());
        unsigned sensors = t->StationMask(), components = t->Components(), units = t->Units();
        unsigned flags = flagsWord(units, components);
        char text[256];
        flagsText(text, sizeof text, sensors, components, units);
        logPrint(stderr, "\n\t%s", 3, "%s", text);
        const int rate = t->Rate();
        logPrint(stderr, "\n\t%s", 3, "Rate = %d Hz.", rate);
        for (auto& entry : mappings_) {
            entry.second.latency.Reset();
            entry.second.frameRate.Reset();
            entry.second.lastInput = 0.0;
        }
        // Headers are written under each bin's mutex, as every later frame is.
        for (int b = 0; b <= maxBin; ++b) {
            if (pub->CurrentBin(b) != b || !pub->Secure(20)) continue;
            writeHeader(*pub, flags, components, units, sensors, rate);
            pub->SetDescriptor(t->Name());
            pub->Release();
        }
        // The driver's bounded wait paces the loop: no nap after a frame.
        logPrint(stderr, "\n\t%s", 3, "Nap = %d msecs.", 0);
        logPrint(stderr, "\n%s", 3, "%s", "Running ...  ");
        std::fflush(stderr);
        if (continuous) {
            t->Stream();
        } else {
            ServerUnlock unlocked(lock_);
            t->Poll();
        }
        // SCHED_FIFO below the audio server's threads; where refused, one line and on at normal
        // priority
        const std::string refused = vk::RequestRealtime(kSamplingPriority, "sampling thread");
        if (!refused.empty()) log_.Format(3, "%s", refused.c_str());

        bool errorState = false;
        unsigned runCounter = 0;
        while (!thread_.StopRequested()) {
            sensors = t->StationMask();
            components = t->Components();
            units = t->Units();
            flags = flagsWord(units, components);
            double frameTime = 0.0;
            bool digitalValid = false;
            int mask = 0;
            {
                ServerUnlock unlocked(lock_);
                if (daq_) digitalValid = daq_->Read() != 0;
                mask = t->Read(&frameTime);
            }
            if (thread_.StopRequested() && mask <= 0) break;
            if (mask <= 0 || (unsigned(mask) & sensors) == 0) {
                // Failed read: one report per run of failures, and a bounded pause each time
                if (code != 8) {
                    if (!errorState) {
                        const int level = int(t->StatusWord());
                        log_.Format(level, "Error: Sampling error. (after %u valid samples)",
                                    runCounter);
                        t->StatusWord() = 0;
                        if (t->FailureText()[0])
                            log_.Format(0, "Tracker Error: %s", t->FailureText());
                        if (t->ReplyText()[0])
                            log_.Format(0, "Tracker Read String: %s", t->ReplyText());
                        errorState = true;
                        runCounter = 0;
                    }
                    std::printf("e\b");
                    std::fflush(stdout);
                }
                if (t->HungUp()) {
                    // The peer is gone: reopen the port by name once a second, then boot,
                    // configure and stream again.
                    while (!thread_.StopRequested()) {
                        bool back = false;
                        {
                            ServerUnlock unlocked(lock_);
                            if (thread_.WaitForStop(1000)) break;
                            t->Close();
                            back = t->Open(options_.port, 115200) >= 1 && t->Boot(0) >= 1;
                        }
                        if (!back) continue;
                        log_.Format(2, "Tracker %s on port(%d) booted again ... ", t->Name(),
                                    t->Port());
                        Configure();
                        if (continuous) {
                            t->Stream();
                        } else {
                            ServerUnlock unlocked(lock_);
                            t->Poll();
                        }
                        break;
                    }
                } else {
                    ServerUnlock unlocked(lock_);
                    thread_.WaitForStop(kFailedReadPauseMs);
                }
            } else {
                // Each bin is published once per frame, with all its mapped stations.
                for (auto it = mappings_.begin(); it != mappings_.end();) {
                    const int bin = it->first.bin;
                    auto binEnd = it;
                    bool any = false;
                    for (; binEnd != mappings_.end() && binEnd->first.bin == bin; ++binEnd) {
                        const int s = binEnd->second.deviceStation;
                        any = any || (s >= 0 && s < 32 && (sensors & (1u << s)));
                    }
                    if (!any || pub->CurrentBin(bin) != bin) {
                        it = binEnd;
                        continue;
                    }
                    if (pub->Secure(20)) {
                        for (auto m = it; m != binEnd; ++m) {
                            const int s = m->second.deviceStation;
                            if (s < 0 || s >= 32 || !(sensors & (1u << s))) continue;
                            if (filterFactory_ && m->second.filters.Size() > 0)
                                writeFiltered(*pub, *t, s, m->first.station, components,
                                              m->second.filters);
                            else
                                writeStation(*pub, *t, s, m->first.station, components);
                        }
                        pub->SetFlags(flags);
                        if (digitalValid) {
                            const int channels = daq_ ? daq_->DigitalChannels() : 0;
                            const unsigned bits = daq_ ? daq_->DigitalBits() : 0;
                            const unsigned channelMask =
                                channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
                            pub->SetDigiState(bits, channelMask);
                            pub->SetFlag(12);
                        } else {
                            pub->ClearFlag(12);
                        }
                        if (DeviceInFamily(code, 4))
                            pub->SetDigiState(unsigned(t->DriverStatus()), 0x7F);
                        writeHeader(*pub, pub->Flags(), components, units, sensors, rate);
                        pub->SetTimeIn(frameTime);
                        pub->Publish(0);
                        pub->Release();
                        // One clock: the driver's, for the input time and for now.
                        const double now = t->ElapsedSeconds();
                        for (auto m = it; m != binEnd; ++m) {
                            MappingRecord& r = m->second;
                            const int s = r.deviceStation;
                            if (s < 0 || s >= 32 || !(sensors & (1u << s))) continue;
                            if (r.lastInput != 0.0) {
                                r.latency.Add(now - frameTime);
                                const double dt = frameTime - r.lastInput;
                                if (dt > 0) r.frameRate.Add(1.0 / dt);
                            }
                            r.lastInput = frameTime;
                        }
                    }
                    if (rate > 0) {
                        const unsigned c = pub->Count();
                        if (c % unsigned(2 * rate) == 0)
                            std::printf(" \b");
                        else if (c % unsigned(2 * rate) == unsigned(rate))
                            std::printf("*\b");
                        std::fflush(stdout);
                    }
                    it = binEnd;
                }
                if (errorState) {
                    log_.Format(1, "Running. (after %u error samples)", runCounter);
                    errorState = false;
                    runCounter = 0;
                }
            }
            ++runCounter;
            if (!continuous) {
                ServerUnlock unlocked(lock_);
                t->Poll();
            }
        }

        if (continuous) {
            ServerUnlock unlocked(lock_);
            t->Poll();
        }
        if (pub->Secure(-1)) {
            pub->SetFlags(flags);
            std::fprintf(stderr, "\t%d frames sampled.", int(pub->Count()));
            std::fprintf(stderr, "\n\t%8.1f seconds elapsed.", pub->TimeOut());
            log_.Format(5, "%d frames sampled.", int(pub->Count()));
            log_.Format(5, "%8.1f seconds elapsed.", pub->TimeOut());
            pub->Release();
        }
        std::fprintf(stderr, "\nClosing ... ");
        log_.Add(6, "Closing");
    } else {
        std::fprintf(stderr, "\n\aZET failed to open. ");
        log_.Add(-10, "ZET failed to open.");
    }
    pub.reset();
    std::fprintf(stderr, "\n\tZET (SMID %d) closed. ", smid + 1);
    log_.Format(6, "ZET (SMID %d) closed. ", smid + 1);
    std::fflush(stderr);
    samplingThreadId_.store({});
}
