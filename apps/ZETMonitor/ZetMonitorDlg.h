// The tracking monitor's dialog: shows one station of one bin of the tracking shared memory
// live, and logs selected components of every new frame to a file.
#pragma once

#include "ASyncTrakSlave.h"
#include "Dialog.h"

#include <cstdio>
#include <string>

namespace zetmonitor {

// What one tick read.
struct FrameRecord {
    vctr6 pose{};
    quaternion quat{};
    unsigned digital = 0;
    double time = 0.0;
    unsigned count = 0;
    unsigned flags = 0;
};

enum FrameFlags : unsigned {
    ReadPosition = 0x1,
    ReadEuler = 0x2,
    ReadQuaternion = 0x4,
    ReadDigital = 0x8,
    ReadNewFrame = 0x300,
    ReadWaited = 0x10000,
    ReadOpen = 0x20000,
    ReadBinActive = 0x40000,
    ReadStationActive = 0x80000,
    ReadSecured = 0x100000,
};

// The monitor's own update rate: 21 time stamps, twenty intervals.
class ClientRate {
public:
    void Restart() {
        index_ = -1;
        full_ = false;
    }
    void Advance(int64_t nowMs);
    double Rate() const;

private:
    int64_t samples_[21] = {};
    int index_ = -1;
    bool full_ = false;
};

// "TrkLog%08X_%08X.log" of the address and the MS-DOS time and date of t (UTC).
std::string LogFileName(int address, time_t t);
// The folder rule of the automatic name: the path the generated name is appended to.
std::string AutoLogFolder(const std::string& path);

class CZETclientDlg : public vkui::Dialog {
public:
    CZETclientDlg();
    ~CZETclientDlg() override;

    enum : int { kTimerId = 2101, kWaitMs = 100, kSecureMs = 20 };

    bool Logging() const { return log_ != nullptr; }
    const std::string& LogPath() const { return logPath_; }
    void SetLogPath(const std::string& path) { logPath_ = path; }
    // What the log file is named when it opens (the last one).
    const std::string& LogFile() const { return logFile_; }
    bool Connected() const { return connected_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void status(const std::string& text);
    void showNumber(int id, int value);
    void showSelection(bool inactive);
    void resetValueFields();
    void showUnitsAndDescriptor();
    void stationHandler();
    void instrumentHandler();
    void binHandler();
    void periodHandler();
    void autoHandler();
    void chooseLogPath();
    void logButton();
    void startLog();
    void closeLog();
    void writeLogRow(const FrameRecord& f);
    int stationAddress() const;
    bool digitalValid() const;
    FrameRecord read();
    void tick();
    void about();

    int timerId_ = -1;
    int station_ = 0, instrument_ = 0, bin_ = 0;
    unsigned lastCount_ = 0;
    ASyncTrakSlave reader_;
    bool hiRes_ = false, radians_ = false, showFrameCount_ = true, synchronised_ = false;
    int logAddress_ = 0;
    std::string logPath_;
    std::string logFile_;
    std::FILE* log_ = nullptr;
    unsigned columns_ = 0;
    bool connected_ = false;
    ClientRate clientRate_;
};

} // namespace zetmonitor
