// The options the server plays a wave file with on a source: the file's channel, the
// interpolation quality, streaming from disk or preloading into server memory (with its sample
// type, quality and rate), and the loop.
#pragma once

#include "Dialog.h"
#include "SourceConfig.h"

#include <string>

class CSignalOptionsDialog : public vkui::Dialog {
public:
    enum {
        IDD = 3667,
        IdcLoopCount = 1363,
        IdcLoopStart = 1364,
        IdcLoopEnd = 1365,
        IdcChannel = 1366,
        IdcSampleRate = 1367,
        IdcMemoryInterpolator = 1368,
        IdcSampleType = 1369,
        IdcInterpolator = 1370,
        IdcChannelSpin = 1371,
        IdcMemoryGroup = 1372,
        IdcDiskStreaming = 1344,
    };

    explicit CSignalOptionsDialog(vkui::Dialog* parent = nullptr);

    SignalOptions options;
    // The number of channels of the wave file.
    int channelLimit = 1024;

    // The control that a refused OK gave the focus to (0 none).
    int FocusedControl() const { return Focus(); }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(vkui::DataExchange& dx) override;

private:
    void onDiskStreaming();
    void enableMemoryControls();
    bool refuse(const char* message, int id);

    bool diskStreaming_ = false;
    int channel_ = 0;
    std::string count_, start_, end_;
};
