// The magnetic tracker developer library's classes as the tracking server calls them, written
// for the stand-in library and the driver plugin that links against it.
#pragma once

#include <cstdint>

enum ePDIMotionData {
    PDI_MODATA_SPACE = 0,
    PDI_MODATA_CRLF = 1,
    PDI_MODATA_POS = 2,
    PDI_MODATA_POS_EB = 3,
    PDI_MODATA_ORI = 4,
    PDI_MODATA_ORI_EB = 5,
    PDI_MODATA_DIRCOS = 6,
    PDI_MODATA_QTRN = 7,
    PDI_MODATA_TIMESTAMP = 8,
    PDI_MODATA_FRAMECOUNT = 9,
    PDI_MODATA_STYLUS = 10,
    PDI_MODATA_DISTLEV = 11,
    PDI_MODATA_EXTSYNC = 12,
};

enum ePiBaudRate {
    PI_BR_1200 = 0,
    PI_BR_2400,
    PI_BR_4800,
    PI_BR_9600,
    PI_BR_19200,
    PI_BR_38400,
    PI_BR_57600,
    PI_BR_115200
};
enum ePiParity { PI_PARITY_NONE = 0, PI_PARITY_ODD, PI_PARITY_EVEN };
enum ePiCommType { PI_CNX_USB = 0, PI_CNX_SERIAL = 1 };
enum ePiFrameRate { PI_FRATE_60 = 2, PI_FRATE_120 = 3, PI_FRATE_240 = 4 };
enum ePDITrackerType {
    PDI_TRK_LIBERTY = 0,
    PDI_TRK_PATRIOT = 1,
    PDI_TRK_LATUS = 2,
    PDI_TRK_MINUTEMAN = 3,
    PDI_TRK_PATRIOT_WL = 4,
    PDI_TRK_FASTRAK = 5,
};

// Size in a station record of each motion-data item; 0 for codes without one.
constexpr int kPdiItemSize[13] = {1, 2, 12, 12, 12, 12, 36, 16, 4, 4, 4, 4, 4};
constexpr int kPdiRecordHeader = 8;

// The header of each station record in a frame.
struct PDIRecordHeader {
    char tag[2];     // "LY"
    uint8_t station; // 1-based
    uint8_t command;
    uint8_t error;
    uint8_t reserved;
    uint16_t length; // bytes after the header
};
static_assert(sizeof(PDIRecordHeader) == kPdiRecordHeader);

struct PDI3vec {
    float v[3];
};
static_assert(sizeof(PDI3vec) == 12);

class CPDImdat {
public:
    static constexpr int kMaxItems = 16;
    void Empty() { n_ = 0; }
    void Append(ePDIMotionData item) {
        if (n_ < kMaxItems) items_[n_++] = item;
    }
    int NumItems() const { return n_; }
    ePDIMotionData ItemAt(int i) const { return i >= 0 && i < n_ ? items_[i] : PDI_MODATA_SPACE; }

private:
    ePDIMotionData items_[kMaxItems] = {};
    int n_ = 0;
};

class CPDIser {
public:
    CPDIser(ePiBaudRate baud = PI_BR_115200, ePiParity parity = PI_PARITY_NONE, int stop = 1)
        : baud_(baud), parity_(parity), stop_(stop) {}
    void SetPort(int port) { port_ = port; }
    int GetPort() const { return port_; }
    void SetBaudRate(ePiBaudRate b) { baud_ = b; }
    ePiBaudRate GetBaudRate() const { return baud_; }

private:
    int port_ = 1;
    ePiBaudRate baud_;
    ePiParity parity_;
    int stop_;
};

class CPDIbiterr {
public:
    uint32_t bits = 0;
    bool IsClear() const { return bits == 0; }
    // The errors as text into buf (at most len bytes, terminated).
    void Parse(char* buf, int len) const;
};

class CPDIdev {
public:
    CPDIdev();
    virtual ~CPDIdev();
    CPDIdev(const CPDIdev&) = delete;
    CPDIdev& operator=(const CPDIdev&) = delete;

    bool CnxReady() const;
    ePiCommType CnxType() const;
    // The connection found: PI_CNX_USB, PI_CNX_SERIAL, -2 when no tracker answered, -1 on
    // any other failure.
    int DiscoverCnx(bool wantSerial);
    void SetSerialIF(CPDIser* serial);
    void Disconnect();
    const char* GetLastResultStr() const;

    bool StartContPno(void* window);
    bool StopContPno();
    // The newest whole frame: one record per active station, in station order.
    bool LastPnoPtr(uint8_t*& buffer, uint32_t& length);

    bool SetSDataList(int station, const CPDImdat& list);
    bool GetStationMap(uint32_t& map);
    bool SetStationMap(uint32_t map);
    bool GetDetectedStationMap(uint32_t& map);
    int TrackerType() const;
    int MaxSensors() const;
    bool WhoAmI(const char*& text);
    bool WhoAmISensor(int sensor, const char*& text);
    bool GetFrameRate(int& code);
    bool SetFrameRate(int code);
    bool SetMetric(bool on);
    bool SetSAlignment(int station, const PDI3vec& origin, const PDI3vec& x, const PDI3vec& y);
    bool SetSyncEnabled(bool on);
    bool SetSHemisphere(int station, const PDI3vec& zenith);
    bool SetSHemiTrack(int station);
    bool GetBITErrs(CPDIbiterr& errors);
    bool ClearBITErrs();

protected:
    struct Impl;
    Impl* impl_;
};

class CPDIlatus : public CPDIdev {
public:
    int MaxReceptors() const;
    int MaxMarkers() const;
    bool GetRcpMap(uint32_t& map);
    bool GetRcpAlignMap(uint32_t& map);
    bool GetRcpAlignment(int receptor, PDI3vec& position, PDI3vec& orientation);
    bool WhoAmIMarker(int marker, const char*& text);
    bool MarkerLaunch(int receptor);
};

// Stand-in only: when the frame of this count was ready (steady clock, ns), 0 when unknown.
extern "C" int64_t vkpdi_frame_ready_ns(uint32_t frameCount);
