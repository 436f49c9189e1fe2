/*
 * Reads frames from the tracker on a thread of its own and publishes them to shared memory bins.
 * SampleThread settles the mode, opens the publisher, writes the first headers and starts the
 * device. sampleLoop then reads once per pass and either hands the frame to publishFrame or
 * reports the failure and pauses or reconnects. publishFrame sends each mapped station through
 * writeStation, or through writeFiltered when filters are attached. The thread holds lock_ except
 * inside ServerUnlock scopes around reads, polls, waits and reopening, so these helpers must be
 * entered with it held.
 */
#include "ZetServer.h"

#include "ASyncTrakMaster.h"
#include "Geometry.h"
#include "platform/RealtimeScheduling.h"

#include <cmath>
#include <cstdio>

namespace {
// Components start at bit 4 and units at bit 8, with the low four bits left zero: units 1 with
// components 3 gives 0x130.
unsigned flagsWord(unsigned units, unsigned components) {
    return ((units << 4) | components) << 4;
}

void flagsText(char* out, size_t size, unsigned sensors, unsigned components, unsigned units) {
    const char* cart = (components & 1) ? "CART" : "";
    const char* eulr = (components & 2) ? "EULR" : "";
    const char* quat = (components & 4) ? "QUAT" : "";
    // Sensors 1 to 4 are shown as digits in fixed places, so mask 0x5 prints "1030". A bit from 4
    // to 15 has no place there and switches the text to hex.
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
    // Position plus Euler angles, mask 3, goes out as one six-value record; other masks are
    // written part by part below.
    if (components == 3) {
        vctr6 v{};
        // Without data for this station a zero record is published, and rawAzimuth_ keeps its
        // previous reading.
        if (const vctr6* src = t.VectorOf(unsigned(s))) {
            v = *src;
            if (s == 0) {
                // The raw heading is saved before the zero is taken off, so it does not depend on
                // azimuthZero_: a yaw of 1.2 with a zero of 0.2 publishes 1.0 and keeps 1.2. This
                // applies to device station 0 alone.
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
                // The yaw can't be subtracted from a quaternion directly, so it goes through Euler
                // angles and is rebuilt with pitch and roll unchanged.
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
    // The filters work on Euler angles, so these are preferred as the source. The quaternion is
    // read and converted only when it is requested without Euler, as with masks 4 and 5.
    if (components & 2 || !(components & 4)) {
        if (const euler* src = t.EulerOf(unsigned(s))) e = *src;
    } else if (const quaternion* src = t.QuaternionOf(unsigned(s))) {
        q = *src;
        e = q.ToEuler();
    }
    // The zero comes off before filtering, so the chain sees the same heading that is published,
    // and rawAzimuth_ stays unfiltered.
    if (s == 0) {
        rawAzimuth_ = e.yaw;
        e.yaw -= azimuthZero_;
    }
    chain.ProcessPositionEuler(p, e);
    // Rebuilt from the filtered angles, so that Euler and quaternion outputs of one frame describe
    // the same orientation.
    q = QuaternionFromEuler(vctr3{e.yaw, e.pitch, e.roll});
    if (components & 1) pub.Set(st, p);
    if (components & 2) pub.Set(st, e);
    if (components & 4) pub.Set(st, q);
}

void ZetServer::applyCapabilities(Tracker& t, const TrackerCapabilities& caps) {
    // The order decides the fallback. A device that can't stream drops to polling, and the second
    // test then moves it to streaming if it can't poll either, so a device with neither ability
    // ends up as continuous.
    if (options_.continuous && !caps.streams) {
        std::fprintf(stderr, "\n\t\tStreaming not supported on %s.", t.Name());
        log_.Format(3, "Streaming not supported on %s.", t.Name());
        options_.continuous = 0;
    }
    if (!options_.continuous && !caps.polls) {
        std::fprintf(stderr, "\n\t\tPolling not supported on %s.", t.Name());
        log_.Format(3, "Polling not supported on %s.", t.Name());
        options_.continuous = 1;
    }
    if (caps.statusTitle) {
        // Zeroed and one byte longer than the 511 passed on, which leaves room for a terminator.
        char status[512] = {};
        GetAttributeString(20, 511, status);
        logPrint(stderr, "\n\t%s", 3, "%s:\n%s", caps.statusTitle, status);
    }
}

void ZetServer::startDevice(Tracker& t, bool continuous) {
    if (continuous) {
        t.Stream();
    } else {
        ServerUnlock unlocked(lock_);
        t.Poll();
    }
}

void ZetServer::startPublishing(ASyncTrakMaster& pub, Tracker& t, int rate) {
    logPrint(stderr, "\n\t%s", 3, "SharedMemory(%d) open ... ", pub.Id() + 1);
    logPrint(stderr, "\n\t%s", 3, "Mask of available sensors: 0x%08X", t.AvailableStations());
    const unsigned sensors = t.StationMask(), components = t.Components(), units = t.Units();
    char text[256];
    flagsText(text, sizeof text, sensors, components, units);
    logPrint(stderr, "\n\t%s", 3, "%s", text);
    logPrint(stderr, "\n\t%s", 3, "Rate = %d Hz.", rate);
    // Starting from 0 gives bin 0 a header even when the mapping table is empty.
    int maxBin = 0;
    for (auto& entry : mappings_) {
        if (entry.first.bin > maxBin) maxBin = entry.first.bin;
        entry.second.latency.Reset();
        entry.second.frameRate.Reset();
        // Zero marks "no earlier frame", which makes updateStatistics skip its first sample
        // instead of measuring across the gap since the last run.
        entry.second.lastInput = 0.0;
    }
    // Headers are written under each bin's mutex, as every later frame is.
    for (int b = 0; b <= maxBin; ++b) {
        // A bin that can't be selected or locked is passed over here; publishFrame rewrites the
        // header fields, though not the descriptor, with every frame.
        if (pub.CurrentBin(b) != b || !pub.Secure(20)) continue;
        writeHeader(pub, flagsWord(units, components), components, units, sensors, rate);
        pub.SetDescriptor(t.Name());
        pub.Release();
    }
    // The driver's bounded wait paces the loop: no nap after a frame.
    logPrint(stderr, "\n\t%s", 3, "Nap = %d msecs.", 0);
    logPrint(stderr, "\n%s", 3, "%s", "Running ...  ");
    std::fflush(stderr);
}

void ZetServer::reportFailedRead(Tracker& t, SamplingRun& run) {
    if (!run.caps.reportsFailedReads) return;
    if (!run.errorState) {
        // The status word serves as the log level, so it must be read before it is cleared below.
        const int level = int(t.StatusWord());
        log_.Format(level, "Error: Sampling error. (after %u valid samples)", run.counter);
        t.StatusWord() = 0;
        if (t.FailureText()[0]) log_.Format(0, "Tracker Error: %s", t.FailureText());
        if (t.ReplyText()[0]) log_.Format(0, "Tracker Read String: %s", t.ReplyText());
        run.errorState = true;
        // The counter changes meaning here: until now it counted valid samples, from now on failed
        // ones. sampleLoop increments it after this call, so three failures in a row are later
        // logged as 3.
        run.counter = 0;
    }
    std::printf("e\b");
    std::fflush(stdout);
}

void ZetServer::reconnect(Tracker& t, bool continuous) {
    // The peer is gone: reopen the port by name once a second, then boot, configure and stream
    // again.
    while (!thread_.StopRequested()) {
        bool back = false;
        {
            // Waiting, reopening and booting can take long, so lock_ is given up for them. It is
            // held again by the time Configure runs.
            ServerUnlock unlocked(lock_);
            if (thread_.WaitForStop(1000)) break;
            t.Close();
            back = t.Open(options_.port, 115200) >= 1 && t.Boot(0) >= 1;
        }
        if (!back) continue;
        log_.Format(2, "Tracker %s on port(%d) booted again ... ", t.Name(), t.Port());
        Configure();
        startDevice(t, continuous);
        break;
    }
}

void ZetServer::publishFrame(ASyncTrakMaster& pub, Tracker& t, const SampledFrame& frame,
                             const SamplingRun& run) {
    const unsigned sensors = frame.sensors;
    auto mapped = [&](const MappingRecord& r) {
        const int s = r.deviceStation;
        // The range test comes first because shifting a 32-bit value by a negative amount or by 32
        // and more is undefined.
        return s >= 0 && s < 32 && (sensors & (1u << s));
    };
    // Each bin is published once per frame, with all its mapped stations.
    for (auto it = mappings_.begin(); it != mappings_.end();) {
        const int bin = it->first.bin;
        auto binEnd = it;
        bool any = false;
        // Finds the end of this bin's group and whether any of its stations is selected. This
        // relies on the table keeping entries of one bin next to each other; otherwise a bin would
        // be published more than once per frame.
        for (; binEnd != mappings_.end() && binEnd->first.bin == bin; ++binEnd)
            any = any || mapped(binEnd->second);
        if (!any || pub.CurrentBin(bin) != bin) {
            it = binEnd;
            continue;
        }
        if (pub.Secure(20)) {
            for (auto m = it; m != binEnd; ++m) {
                if (!mapped(m->second)) continue;
                const int s = m->second.deviceStation;
                if (filterFactory_ && m->second.filters.Size() > 0)
                    writeFiltered(pub, t, s, m->first.station, frame.components, m->second.filters);
                else
                    writeStation(pub, t, s, m->first.station, frame.components);
            }
            pub.SetFlags(frame.flags);
            if (frame.digitalValid) {
                const int channels = daq_ ? daq_->DigitalChannels() : 0;
                const unsigned bits = daq_ ? daq_->DigitalBits() : 0;
                // A shift by 32 would be undefined, hence the separate case. Eight channels give
                // 0xFF, none gives 0.
                const unsigned channelMask = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
                pub.SetDigiState(bits, channelMask);
                pub.SetFlag(12);
            } else {
                pub.ClearFlag(12);
            }
            // Comes after the acquisition bits, so for trackers with this capability the driver
            // status is the digital state set last.
            if (run.caps.statusIsDigital) pub.SetDigiState(unsigned(t.DriverStatus()), 0x7F);
            // Passes the bin's current flags, not frame.flags, so that the digital flag set or
            // cleared above survives the header rewrite.
            writeHeader(pub, pub.Flags(), frame.components, frame.units, sensors, run.rate);
            pub.SetTimeIn(frame.time);
            pub.Publish(0);
            pub.Release();
            // One clock: the driver's, for the input time and for now.
            updateStatistics(it, binEnd, sensors, frame.time, t.ElapsedSeconds());
        }
        // Blinks a mark on the console: at 60 Hz a star appears at count 60 and is blanked at 120.
        // The test also keeps the modulo from dividing by zero.
        if (run.rate > 0) {
            const unsigned c = pub.Count(), period = unsigned(2 * run.rate);
            if (c % period == 0)
                std::printf(" \b");
            else if (c % period == unsigned(run.rate))
                std::printf("*\b");
            std::fflush(stdout);
        }
        it = binEnd;
    }
}

void ZetServer::updateStatistics(MappingTable::iterator first, MappingTable::iterator last,
                                 unsigned sensors, double frameTime, double now) {
    for (auto m = first; m != last; ++m) {
        MappingRecord& r = m->second;
        const int s = r.deviceStation;
        if (s < 0 || s >= 32 || !(sensors & (1u << s))) continue;
        // The first frame after a reset only records its time, since there is no earlier one to
        // measure from.
        if (r.lastInput != 0.0) {
            r.latency.Add(now - frameTime);
            const double dt = frameTime - r.lastInput;
            // A repeated or backward time stamp would give an infinite or negative rate, so it is
            // left out. Times 0.500 and 0.525 add 40 Hz.
            if (dt > 0) r.frameRate.Add(1.0 / dt);
        }
        r.lastInput = frameTime;
    }
}

void ZetServer::finishPublishing(ASyncTrakMaster& pub, unsigned flags) {
    if (pub.Secure(-1)) {
        // These flags come from the last pass of sampleLoop, taken before publishFrame added the
        // digital flag.
        pub.SetFlags(flags);
        std::fprintf(stderr, "\t%d frames sampled.", int(pub.Count()));
        std::fprintf(stderr, "\n\t%8.1f seconds elapsed.", pub.TimeOut());
        log_.Format(5, "%d frames sampled.", int(pub.Count()));
        log_.Format(5, "%8.1f seconds elapsed.", pub.TimeOut());
        pub.Release();
    }
    std::fprintf(stderr, "\nClosing ... ");
    log_.Add(6, "Closing");
}

void ZetServer::sampleLoop(ASyncTrakMaster& pub, Tracker& t, SamplingRun& run, unsigned& flags) {
    while (!thread_.StopRequested()) {
        SampledFrame frame;
        // The settings are copied while lock_ is held, so one frame keeps a single set of masks
        // and units even if they change during the unlocked read.
        frame.sensors = t.StationMask();
        frame.components = t.Components();
        frame.units = t.Units();
        frame.flags = flags = flagsWord(frame.units, frame.components);
        int mask = 0;
        {
            ServerUnlock unlocked(lock_);
            if (daq_) frame.digitalValid = daq_->Read() != 0;
            mask = t.Read(&frame.time);
        }
        // A stop that arrives during the read ends the loop without being reported as a sampling
        // error, but a frame that did come in is still published.
        if (thread_.StopRequested() && mask <= 0) break;
        // Data only from unselected sensors counts as a failure too: a read mask of 0x2 with
        // sensors 0x1 goes this way.
        if (mask <= 0 || (unsigned(mask) & frame.sensors) == 0) {
            // Failed read: one report per run of failures, and a bounded pause each time
            reportFailedRead(t, run);
            if (t.HungUp()) {
                reconnect(t, run.continuous);
            } else {
                ServerUnlock unlocked(lock_);
                thread_.WaitForStop(kFailedReadPauseMs);
            }
        } else {
            publishFrame(pub, t, frame, run);
            if (run.errorState) {
                log_.Format(1, "Running. (after %u error samples)", run.counter);
                run.errorState = false;
                run.counter = 0;
            }
        }
        ++run.counter;
        // A polled device has to be asked again after each pass, including failed ones;
        // startDevice made the first request.
        if (!run.continuous) {
            ServerUnlock unlocked(lock_);
            t.Poll();
        }
    }
}

void ZetServer::SampleThread() {
    samplingThreadId_.store(std::this_thread::get_id());
    std::unique_lock<ServerLock> hold(lock_);
    Tracker* t = tracker_.get();
    if (!t) {
        samplingThreadId_.store({});
        return;
    }
    SamplingRun run;
    run.caps = t->Capabilities();
    // Must run before run.continuous is set below, because it may change options_.continuous to a
    // mode the device supports.
    applyCapabilities(*t, run.caps);

    const int smid = options_.sharedMemoryId;
    auto pub = std::make_unique<ASyncTrakMaster>(smid, 16);
    const bool opened = pub->Open();
    publisherFailed_.store(!opened);
    run.continuous = options_.continuous != 0;
    if (opened) {
        run.rate = t->Rate();
        startPublishing(*pub, *t, run.rate);
        startDevice(*t, run.continuous);
        // SCHED_FIFO below the audio server's threads; where refused, one line and on at normal
        // priority
        const std::string refused = vk::RequestRealtime(kSamplingPriority, "sampling thread");
        if (!refused.empty()) log_.Format(3, "%s", refused.c_str());

        unsigned flags = flagsWord(t->Units(), t->Components());
        sampleLoop(*pub, *t, run, flags);
        // By now lock_ is held again, so it has to be released around this Poll as it is around
        // the others.
        if (run.continuous) {
            ServerUnlock unlocked(lock_);
            t->Poll();
        }
        finishPublishing(*pub, flags);
    } else {
        std::fprintf(stderr, "\n\aZET failed to open. ");
        log_.Add(-10, "ZET failed to open.");
    }
    // Destroys the publisher before the closing message is printed and before the thread id is
    // cleared.
    pub.reset();
    std::fprintf(stderr, "\n\tZET (SMID %d) closed. ", smid + 1);
    log_.Format(6, "ZET (SMID %d) closed. ", smid + 1);
    std::fflush(stderr);
    samplingThreadId_.store({});
}
