// Digital and analog inputs sampled beside a tracker, and the joystick that provides them.
#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <string>

class DAQControl {
public:
    static constexpr int kMaxChannels = 32;

    virtual ~DAQControl() { open_ = 0; }
    virtual int Open() = 0;
    virtual int Capabilities(char* text, int len) = 0;
    virtual int Read() = 0;
    virtual int Close() {
        open_ = 0;
        return 1;
    }
    virtual int Id() { return 0; }
    virtual const char* TypeName() { return "DAQControl"; }

    int IsOpen() const { return open_; }
    int DigitalChannels() const { return digitalChannels_; }
    int AnalogChannels() const { return analogChannels_; }
    uint32_t DigitalBits() const { return digitalBits_; }
    int32_t Analog(int i) const { return i >= 0 && i < kMaxChannels ? analog_[i] : 0; }

protected:
    int open_ = 0;
    int digitalChannels_ = 0;
    int analogChannels_ = 0;
    uint32_t digitalBits_ = 0;
    int32_t analog_[kMaxChannels] = {};
};

// A joystick of the Linux joystick interface: jsN in VK_JOYSTICK_DIR (default /dev/input). A
// FIFO that carries js_event records serves as well; its counts come from the init records.
class JoyStick : public DAQControl {
public:
    explicit JoyStick(int id);
    ~JoyStick() override;

    int Open() override;
    int Capabilities(char* text, int len) override;
    int Read() override;
    int Close() override;
    int Id() override { return id_; }
    const char* TypeName() override { return "Joystick"; }

    bool SetId(int id);
    int DeviceCount() const { return devices_; }
    int MaxButtons() const { return maxButtons_; }

    // Path of joystick n.
    static std::string DevicePath(int n);
    // Joysticks present: one more than the highest jsN found (0..15).
    static int CountDevices();

private:
    // Reads what waits; false when the device is gone or failed.
    bool drain();

    int id_ = -1;
    int devices_ = 0;
    int maxButtons_ = 0;
    int axisMax_[6] = {};
    vkplatform::UniqueFd fd_;
    bool isFifo_ = false;
    int buttonsSeen_ = 0, axesSeen_ = 0;
};
