// The tracking server's core: one device driver, its digital inputs, the table of mappings from
// device stations to shared-memory stations, the message log and the sampling thread. Every
// member takes the server lock; operations that stop the sampling thread give the lock up while
// they wait for its end.
#pragma once

#include "ATFilter.h"
#include "AttributeDescriptor.h"
#include "DAQControl.h"
#include "MappingId.h"
#include "MessageLog.h"
#include "ServerLock.h"
#include "Tracker.h"
#include "VkStats.h"
#include "ZetOptions.h"

#include "MemberThread.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

class ASyncTrakMaster;
class ASyncTrakSlave;

// Mappings are ordered by bin, then station; the shared-memory id takes no part.
struct MappingOrder {
    bool operator()(const MappingId& a, const MappingId& b) const {
        return a.bin != b.bin ? a.bin < b.bin : a.station < b.station;
    }
};

struct MappingRecord {
    int deviceStation = -1;
    ATFilterList filters;
    std::unique_ptr<ASyncTrakSlave> reader; // made on the first read-back
    VkStats latency;
    VkStats frameRate;
    double lastInput = 0.0;

    MappingRecord();
    ~MappingRecord();
    // Copies the station and the filters; a fresh reader and fresh statistics.
    MappingRecord(const MappingRecord& other);
    MappingRecord& operator=(const MappingRecord&) = delete;
};

class ZetServer {
public:
    static constexpr int kServerAttributes = 23;
    static constexpr int kMappingAttributes = 8;
    static constexpr int kFailedReadPauseMs = 20;
    // SCHED_FIFO priority of the sampling thread: below an audio server's (JACK runs at 10 by
    // default and its clients' threads at 5)
    static constexpr int kSamplingPriority = 4;

    // Makes the driver of a device type, or null when the type has none here.
    using DriverFactory = std::function<Tracker*(int type)>;

    ZetServer();
    ~ZetServer();
    ZetServer(const ZetServer&) = delete;
    ZetServer& operator=(const ZetServer&) = delete;

    // Command line
    bool ParseOptions(int argc, char** argv);

    // Device
    int Open(int type, int port, bool reset);
    bool Close();
    bool IsOpen() const { return open_.load() != 0; }
    bool GetDevice(int* type, int* port);
    bool SetSharedMemoryId(int id);
    bool RebuildMappings();
    bool ResetMappings();
    bool Configure();
    bool OpenJoystick();
    bool ZeroAzimuth();
    bool UnzeroAzimuth();

    // Sampling thread
    bool StartThread();
    bool IsThreadRunning();
    bool StopThread(bool wait);
    bool RestartThread();
    // Waits up to ms for the sampling thread to end; true when none runs.
    bool WaitThreadEnd(int ms);
    void SampleThread();
    // The last run of the sampling thread could not open its shared memory.
    bool PublisherFailed() const { return publisherFailed_.load(); }

    // Console
    int SetConsoleTitle(const char* prefix);
    bool StatusReport(bool all);
    // Hands a console key to the driver; true when the driver took it.
    bool RouteConsoleKey(int key);

    // Server attributes
    bool GetNumAvailableAttributes(int* n);
    bool GetAvailableAttributes(int n, AttributeDescriptor* out);
    bool GetAttributeInt(int id, int* value);
    bool SetAttributeInt(int id, int value);
    bool GetAttributeFloatArray(int id, int count, float* values);
    bool SetAttributeFloatArray(int id, int count, const float* values);
    bool GetAttributeString(int id, int len, char* text);
    bool SetAttributeString(int id, const char* text);

    // Mappings
    bool GetMappingSize(int* n);
    bool GetMappingList(int n, MappingId* out);
    bool GetMapping(MappingId key, int* station);
    bool SetMapping(MappingId key, int station);

    // Filters of a mapping; filter -1 addresses the mapping's own attributes
    int AddFilter(MappingId key, int type);
    bool ClearFilters(MappingId key);
    bool ClearFilter(MappingId key, int index);
    bool MoveFilter(MappingId key, int index, bool up);
    bool EnableFilter(MappingId key, int index, bool enable);
    bool GetNumFilters(MappingId key, int* n);
    bool GetFilterType(MappingId key, int index, int* type);
    bool GetFilterEnabled(MappingId key, int index, bool* enabled);
    bool GetFilterAttributeInt(MappingId key, int filter, int id, int* value);
    bool GetFilterAttributeDouble(MappingId key, int filter, int id, double* value);
    bool GetFilterAttributeFloatArray(MappingId key, int filter, int id, int count, float* values);
    bool GetFilterAttributeString(MappingId key, int filter, int id, int len, char* text);
    bool GetNumAvailableFilterAttributes(MappingId key, int filter, int* n);
    bool GetAvailableFilterAttributes(MappingId key, int filter, int n, AttributeDescriptor* out);
    bool SetFilterAttributeInt(MappingId key, int filter, int id, int value);
    bool SetFilterAttributeDouble(MappingId key, int filter, int id, double value);
    bool SetFilterAttributeFloatArray(MappingId key, int filter, int id, int count,
                                      const float* values);
    bool SetFilterAttributeString(MappingId key, int filter, int id, const char* text);

    // Messages
    bool GetMessageCount(int* n);
    bool GetMessage(int index, int64_t* time, int* level, int len, char* text);
    bool GetLastMessage(int64_t* time, int* level, int len, char* text);

    MessageLog& Log() { return log_; }
    // A copy of the settings as they stand.
    ZetOptions Options();
    // For the manager stand-in and tests: where drivers come from.
    void SetDriverFactory(DriverFactory factory);
    // Makes the filters AddFilter asks for by type (null: none is made) and, when set, applies
    // each mapping's chain to the poses it publishes.
    using FilterFactory = std::function<ATFilter*(int type)>;
    void SetFilterFactory(FilterFactory factory);
    static Tracker* DefaultDriver(int type);
    // The driver, for tests that look inside it (null while closed).
    Tracker* Driver() { return tracker_.get(); }

private:
    // Reads the versions of the magnetic tracker libraries and loads them with the driver
    // plugin; false (logged) when a library is missing.
    bool findPolhemusLibraries();
    using MappingTable = std::map<MappingId, MappingRecord, MappingOrder>;

    // Logs at level and prints the same text with format (which takes one %s).
    void logPrint(FILE* stream, const char* format, int level, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));
    MappingRecord* findMapping(const MappingId& key);
    // False (with "<op>: Mapping (i,b,s) is out of range") for a bin or station outside the bins.
    bool mappingInRange(const char* op, const MappingId& key);
    MappingRecord* mappingOrLog(const char* op, const MappingId& key);
    ATFilter* filterOrLog(const char* op, MappingRecord* m, int index);
    bool notOpen(const char* op);
    // Stops the sampling thread for a change; true when it had been running.
    bool pauseThread();
    void resumeThread(bool wasRunning);
    bool readBack(const MappingId& key, const std::function<bool(ASyncTrakSlave&)>& read);
    bool setServerInt(int id, int value);
    bool alignStep(int level);
    void queryStep();
    bool markerStep(int id, int value);
    // Writes device station s into bin station st of the publisher's current bin.
    void writeStation(ASyncTrakMaster& pub, Tracker& t, int s, int st, unsigned components);
    // The same through a mapping's filter chain.
    void writeFiltered(ASyncTrakMaster& pub, Tracker& t, int s, int st, unsigned components,
                       ATFilterList& chain);
    // Waits of the driver: on the sampling thread they end at a stop request.
    bool driverWait(int ms);

    // The steps of the sampling thread, each with the server lock held.
    struct SamplingRun {
        TrackerCapabilities caps;
        bool continuous = false;
        int rate = 0;
        bool errorState = false; // in a run of failed reads
        unsigned counter = 0;    // frames (or failures) of the present run
    };
    struct SampledFrame {
        unsigned sensors = 0, components = 0, units = 0, flags = 0;
        double time = 0.0;
        bool digitalValid = false;
    };
    // Settles streaming or polling on what the driver can do.
    void applyCapabilities(Tracker& t, const TrackerCapabilities& caps);
    // Logs the device's shape, resets the mappings' statistics and writes every bin's header.
    void startPublishing(ASyncTrakMaster& pub, Tracker& t, int rate);
    void startDevice(Tracker& t, bool continuous);
    // Reads and publishes frames until a stop request; flags are those of the last frame.
    void sampleLoop(ASyncTrakMaster& pub, Tracker& t, SamplingRun& run, unsigned& flags);
    // One report per run of failed reads.
    void reportFailedRead(Tracker& t, SamplingRun& run);
    // After a hang-up: reopens the port once a second until the device is back or a stop.
    void reconnect(Tracker& t, bool continuous);
    // Publishes each bin with mapped stations once.
    void publishFrame(ASyncTrakMaster& pub, Tracker& t, const SampledFrame& frame,
                      const SamplingRun& run);
    // Latency and frame rate of the mappings in [first, last) that the frame holds.
    void updateStatistics(MappingTable::iterator first, MappingTable::iterator last,
                          unsigned sensors, double frameTime, double now);
    void finishPublishing(ASyncTrakMaster& pub, unsigned flags);

    ServerLock lock_;
    ZetOptions options_;
    std::string trackerName_;
    std::atomic<int> open_{0};
    std::unique_ptr<Tracker> tracker_;
    std::unique_ptr<DAQControl> daq_;
    MappingTable mappings_;
    MessageLog log_;
    float rawAzimuth_ = 0;
    float azimuthZero_ = 0;
    DriverFactory factory_;
    FilterFactory filterFactory_;
    std::atomic<bool> publisherFailed_{false};
    std::atomic<std::thread::id> samplingThreadId_{};
    int pauses_ = 0;           // changes under way that keep the thread stopped (lock held)
    bool startWanted_ = false; // a start asked for during such a change
    MemberThread thread_;      // last: the body uses everything above
};
