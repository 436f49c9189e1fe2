// Progress and message sink of the file loaders; a null meter means no reports.
#pragma once

class ProgressMeter {
public:
    virtual ~ProgressMeter() = default;
    virtual bool SetRange(int low, int high) = 0;
    virtual bool SetPosition(int pos) = 0;
    virtual bool SetTitle(const char* name) = 0;
    virtual bool SetCaption(const char* text) = 0;
    virtual bool ShowMessage(const char* text) = 0;
    // True asks a load to stop at its next line.
    virtual bool StopRequested() { return false; }
};
