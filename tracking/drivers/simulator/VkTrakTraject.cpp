/*
 * Generates tracker frames from a frame counter instead of a device. Read advances n_, computes a
 * pose for each station in the mask, scales it to the current units, adds the station's offset and
 * returns a bit mask of the stations it produced. The keyboard station differs: TakeConsoleKey
 * decides which console keys belong to it and queues them under keyLock_, and Read takes one key
 * per frame through keyboardSensor, which hands typed values to editor. Each side keeps its own
 * edit state, routeEditing_ for the routing and editField_ for the sampling, and both follow the
 * same field letters and Enter.
 */
#include "VkTrakTraject.h"

#include "Geometry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Indexed by StatusLine: entry 0 is the general text, entries 1 to 4 describe the sensors.
constexpr const char* kHelp[5] = {
    "VkTraject supports four sensors.  All sensors support VkTrak offset.\n\r  Defaults to a "
    "100Hz update.",
    "\tSensor1: \n\r\t  Full 6DOF pre-programmed trajectory with 80 cm radius.\n\r\t  Primary "
    "orbit is at 1/4 degree per step (25 degs/sec).",
    "\tSensor2: \n\r\t  3DOF orientation only, simulating head motion.\n\r\t  Turning yaw @ 1/6 "
    "degree per step (16 degs/sec).\n\r\t  Pitch and rolls are oscillations with 20 and 6 deg "
    "peaks.",
    "\tSensor3: \n\r\t  2DOF positional orbit only @ 1/2 degree per step (50 degs/sec).",
    "\tSensor4: \n\r\t  Keyboard interactive, with the following keymapping____________\n\r\t\t "
    "<UP>/<DN> X-motion\n\r\t\t <LT>/<RT> Y-motion\n\r\t\t <PU>/<PD> Z-motion\n\r\t\t "
    "<Ctrl>-<UP>/<DN> Pitch-motion\n\r\t\t <Ctrl>-<LT>/<RT> Yaw-motion\n\r\t\t <Ctrl>-<PU>/<PD> "
    "Roll-motion\n\r\t\t <+>/<-> Incr/Decr linear motion per step\n\r\t\t <[>/<]> Incr/Decr "
    "angular motion per step\n\r\t\t <TAB>/<Ctrl><TAB> Incr/Decr rate of step rate change\n\r\t\t "
    "<X>/<Y>/<Z> Enter direct edit mode for X, Y, Z.\n\r\t\t <A>/<E>/<R> Enter direct edit mode "
    "for Yaw, Pitch, Roll\n\r\t\t <V> Enter direct edit mode for entire vector.",
};

// Indexed by the field numbers of editorFieldOf. Fields 1 to 6 stand in the order in which editor
// steps through the floats of a sample from x, so the two must change together.
constexpr const char* kFieldNames[8] = {"NONE", "X", "Y", "Z", "YAW", "PITCH", "ROLL", "Vector"};

// Extended scan codes of the keyboard sensor
enum : int {
    kUp = 72,
    kDown = 80,
    kLeft = 75,
    kRight = 77,
    kPageUp = 73,
    kPageDown = 81,
    kCtrlUp = 141,
    kCtrlDown = 145,
    kCtrlLeft = 115,
    kCtrlRight = 116,
    kCtrlPageUp = 134,
    kCtrlPageUpTerminal = 132, // what the terminal layer reports for Ctrl-Page Up
    kCtrlPageDown = 118,
    kCtrlTab = 148,
};

bool sensorExtended(int scan) {
    switch (scan) {
    case kUp:
    case kDown:
    case kLeft:
    case kRight:
    case kPageUp:
    case kPageDown:
    case kCtrlUp:
    case kCtrlDown:
    case kCtrlLeft:
    case kCtrlRight:
    case kCtrlPageUp:
    case kCtrlPageUpTerminal:
    case kCtrlPageDown:
    case kCtrlTab:
        return true;
    default:
        return false;
    }
}

// Field number for a letter key, in either case, and 0 for a key that opens no field. Yaw, pitch
// and roll are on A, E and R.
int editorFieldOf(int key) {
    switch (key) {
    case 'x':
    case 'X':
        return 1;
    case 'y':
    case 'Y':
        return 2;
    case 'z':
    case 'Z':
        return 3;
    case 'a':
    case 'A':
        return 4;
    case 'e':
    case 'E':
        return 5;
    case 'r':
    case 'R':
        return 6;
    case 'v':
    case 'V':
        return 7;
    default:
        return 0;
    }
}

} // namespace

VkTrakTraject::VkTrakTraject() {
    protocol_ = 0;
    availableStations_ = 0xFFFFFFFFu;
    deviceRate_ = 60;
    modelWord_ = 8;
    name_ = ModelName(16);
    AllocateStations(32);
    deviceCode_ = 8;
}

VkTrakTraject::~VkTrakTraject() {
    FreeStations();
}

int VkTrakTraject::Open(int port, int) {
    char name[64];
    // Port 3 becomes "~03SimulateOpenPort".
    std::snprintf(name, sizeof name, "~%02dSimulateOpenPort", port);
    return OpenPort(name, 115200, 8, 0, 0);
}

int VkTrakTraject::OpenSimulated(int, int) {
    return OpenPort("~SimulateOpenPort", 115200, 8, 0, 0);
}

int VkTrakTraject::Boot(int reset) {
    booted_ = 1;
    // Without a reset the masks and modes set earlier survive. A reset goes back to station 0
    // alone and clears the device code, which DeviceStatus sets again.
    if (!reset) return 1;
    protocol_ = 1;
    components_ = 7;
    currentMode_ = 0;
    stationMask_ = 1;
    deviceCode_ = 0;
    driverStatus_ = 0;
    return 1;
}

int VkTrakTraject::DeviceStatus(char*, int) {
    deviceCode_ = 8;
    return 1;
}

unsigned VkTrakTraject::SetStationMask(unsigned mask, int count) {
    if (count == 0) count = maxStations_;
    // Drops the bits of stations beyond count: mask 0x1F with count 4 becomes 0x0F. A count of 32
    // skips the step, because shifting a 32-bit one by 32 is undefined.
    if (mask != 0 && count >= 1 && count <= 31) mask &= (1u << count) - 1;
    stationMask_ = mask;
    // Called for its side effect: the keyboard component bit has to follow the new station mask.
    SetComponents(components_);
    return stationMask_;
}

unsigned VkTrakTraject::SetComponents(unsigned mask) {
    // The keyboard bit is derived from the station mask whatever the caller passed, and
    // TakeConsoleKey relies on it to refuse keys while station 3 is off.
    if (stationMask_ & (1u << kKeyboardStation))
        mask |= kKeyboardComponent;
    else
        mask &= ~kKeyboardComponent;
    return components_ = mask;
}

const char* VkTrakTraject::StatusLine(int index) {
    if (index >= 5) return nullptr;
    return kHelp[index < 0 ? 0 : index];
}

bool VkTrakTraject::TakeConsoleKey(int key) {
    if (!(components_ & kKeyboardComponent)) return false;
    bool take = false;
    if (key >= kExtendedKey) {
        take = sensorExtended(key - kExtendedKey);
    } else if (key == 27 || key == 'O' || key == 'o') {
        // These stay with the console even during an edit, so they are tested before the edit
        // branch.
        take = false; // the console loop's own keys
    } else if (routeEditing_) {
        take = true;
        // Mirrors editor, which closes its field on Enter. While this flag is set, other plain
        // keys such as digits go to the sensor instead of the console.
        if (key == 13 || key == 10) routeEditing_ = false;
        if (editorFieldOf(key)) routeEditing_ = true;
    } else if (editorFieldOf(key)) {
        take = true;
        routeEditing_ = true;
    } else {
        take = key == 9 || key == '+' || key == '=' || key == '-' || key == '[' || key == '{' ||
               key == ']' || key == '}';
    }
    if (take) PushKey(key);
    return take;
}

void VkTrakTraject::PushKey(int key) {
    std::lock_guard<std::mutex> hold(keyLock_);
    // At most 256 keys wait; further ones are dropped until Read catches up.
    if (keys_.size() < 256) keys_.push_back(key);
}

int VkTrakTraject::popKey() {
    std::lock_guard<std::mutex> hold(keyLock_);
    if (keys_.empty()) return -1;
    const int k = keys_.front();
    keys_.pop_front();
    return k;
}

bool VkTrakTraject::editor(int field, int key) {
    if (field > 7) return false;
    // A different field starts with an empty text, so what was typed for the previous one is
    // discarded. Field 0 keeps the open field.
    if (field != editField_ && field != 0) {
        editText_[0] = 0;
        std::printf("\n");
        editField_ = field;
    }
    const int f = editField_;
    size_t len = std::strlen(editText_);
    if (key == 0) {
        // entering: the prompt only
    } else if (key == 8) {
        if (len) editText_[len - 1] = 0;
    } else if ((key >= '0' && key <= '9') || key == '-' || key == '.' ||
               ((key == ',' || key == ';') && f == 7)) {
        // The last byte is kept for the terminator, so at most 31 characters are held.
        if (len < sizeof editText_ - 1) {
            editText_[len] = char(key);
            editText_[len + 1] = 0;
        }
    } else if (key == ',' || key == ';') {
        // only the vector takes separators
    } else if (key == 13 || key == 10) {
        if (f == 0) return false;
        vctr6& s = samples_[kKeyboardStation];
        if (!editText_[0]) {
            std::printf("\r%-60s\r", "No value stored");
        } else if (f == 7) {
            // Filled with the current values, angles in degrees, because sscanf stops at the first
            // part that does not match: "1,2" changes x and y and leaves the rest as it was.
            float v[6] = {s.x,
                          s.y,
                          s.z,
                          float(s.yaw * kRadToDeg),
                          float(s.pitch * kRadToDeg),
                          float(s.roll * kRadToDeg)};
            if (std::sscanf(editText_, "%f,%f,%f;%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4],
                            &v[5]) >= 1) {
                std::printf("\rNew vector = (%f,%f,%f;%f,%f,%f)\n", v[0], v[1], v[2], v[3], v[4],
                            v[5]);
                s.x = v[0], s.y = v[1], s.z = v[2];
                s.yaw = float(v[3] * kDegToRad);
                s.pitch = float(v[4] * kDegToRad);
                s.roll = float(v[5] * kDegToRad);
            }
        } else {
            float v = 0;
            if (std::sscanf(editText_, "%f", &v) == 1) {
                std::printf("\rNew value for %s = %f\n", kFieldNames[f], v);
                // Field 1 is x and field 6 is roll. Angles are typed in degrees and stored in
                // radians, so 90 becomes about 1.5708.
                float* target = &s.x + (f - 1);
                *target = f >= 4 ? float(v * kDegToRad) : v;
            }
        }
        editField_ = 0;
        editText_[0] = 0;
        return true;
    } else {
        return false;
    }
    // Reached while the text is still being entered; returning false keeps the frame from being
    // produced until Enter.
    std::printf("\rEnter value for %s: %s \b", kFieldNames[f], editText_);
    return false;
}

bool VkTrakTraject::keyboardSensor(float k) {
    vctr6& s = samples_[kKeyboardStation];
    const vctr6 offset = OffsetCopy(kKeyboardStation);
    if (firstKeyboardFrame_) {
        firstKeyboardFrame_ = false;
        s.x += offset.x - lastApplied_.x;
        s.y += offset.y - lastApplied_.y;
        s.z += offset.z - lastApplied_.z;
        euler e = s.Angles();
        e.Normalize();
        s.SetAngles(e);
        lastApplied_ = offset;
    }
    const int key = popKey();
    // Without a key the sample is left alone and false is returned, so station 3 is missing from
    // that frame's result.
    if (key < 0) return false;
    const float divisor = k != 0 ? k : 1.0f;
    // Read stored the position multiplied by k. Dividing first lets steps and typed values work at
    // the unscaled size; Read multiplies again when true is returned. For station 3, k is 1 in
    // centimetres and about 0.394 in inches, so a linear step of 1 is one centimetre in either.
    s.x /= divisor, s.y /= divisor, s.z /= divisor;
    bool produce = true;
    if (key >= kExtendedKey) {
        switch (key - kExtendedKey) {
        case kUp:
            s.x += linearStep_;
            break;
        case kDown:
            s.x -= linearStep_;
            break;
        case kLeft:
            s.y += linearStep_;
            break;
        case kRight:
            s.y -= linearStep_;
            break;
        case kPageUp:
            s.z += linearStep_;
            break;
        case kPageDown:
            s.z -= linearStep_;
            break;
        case kCtrlUp:
            s.pitch += angularStep_;
            break;
        case kCtrlDown:
            s.pitch -= angularStep_;
            break;
        case kCtrlLeft:
            s.yaw += angularStep_;
            break;
        case kCtrlRight:
            s.yaw -= angularStep_;
            break;
        case kCtrlPageUp:
        case kCtrlPageUpTerminal:
            s.roll += angularStep_;
            break;
        case kCtrlPageDown:
            s.roll -= angularStep_;
            break;
        case kCtrlTab:
            changeRate_ -= 0.05f;
            break;
        default:
            std::printf("\nKey = 0x%02X", key - kExtendedKey);
            produce = false;
            break;
        }
    } else if (key == 9) {
        changeRate_ += 0.05f;
    } else if (key == '+' || key == '=') {
        // Steps change by a proportion: with the initial rate of 0.1 a step of 1 grows to 1.1, and
        // a decrease then gives 0.99, not 1.
        linearStep_ *= 1 + changeRate_;
    } else if (key == '-' && editField_ == 0) {
        linearStep_ *= 1 - changeRate_;
    } else if (key == '[' || key == '{') {
        angularStep_ *= 1 + changeRate_;
    } else if (key == ']' || key == '}') {
        angularStep_ *= 1 - changeRate_;
    } else if (editorFieldOf(key)) {
        // Key 0 opens the field and shows the prompt. It returns false, so no sample is produced
        // by the letter itself.
        produce = editor(editorFieldOf(key), 0);
    } else if (editField_ != 0) {
        produce = editor(editField_, key);
    } else {
        std::printf("\nKey(%c) = %d", key, key);
        produce = false;
    }
    if (produce) {
        std::printf("\r(%7.3f,%7.3f,%7.3f;%6.1f,%6.1f,%6.1f) [%4.2f,%4.1f,%4.2f]", s.x, s.y, s.z,
                    s.yaw * kRadToDeg, s.pitch * kRadToDeg, s.roll * kRadToDeg, linearStep_,
                    angularStep_ * kRadToDeg, changeRate_);
        std::fflush(stdout);
    } else {
        // Undoes the division above, since Read does not rescale a sample that was not produced.
        s.x *= divisor, s.y *= divisor, s.z *= divisor;
    }
    return produce;
}

int VkTrakTraject::Read(double* time) {
    if (!booted_) return 0;
    // Units per metre: inches for code 0, centimetres for code 1, metres otherwise.
    const float u = units_ == 0 ? 39.37008f : units_ == 1 ? 100.0f : 1.0f;
    ++n_;
    static constexpr float kFactors[4] = {1, 3, 9, 0.01f};
    // A quarter of a degree per frame, so one orbit takes 1440 frames.
    const double step = n_ * kPi / 720;
    int result = 0;
    bool stopped = false;
    // The shifted mask ends the loop after the highest selected station, and the limit of 32 keeps
    // the shifts within the width of the mask.
    for (int i = 0; i < maxStations_ && i < 32 && (stationMask_ >> i) != 0; ++i) {
        if (!(stationMask_ & (1u << i))) continue;
        // Stations 0 to 3 use factors 1, 3, 9 and 0.01, and higher ones repeat them. The 0.8 m
        // orbit of station 0 becomes 80 in centimetres, that of station 5 becomes 240.
        const float k = kFactors[i % 4] * u;
        vctr6& s = samples_[size_t(i)];
        bool produced = true;
        if (i == 1) {
            const double p = std::fmod(n_ * kPi / 1080 + 1, 2 * kPi);
            s.yaw = float(p);
            s.pitch = float(0.3 * std::sin(7 * p + 0.3));
            s.roll = float(0.1 * std::sin(3 * p + 0.1));
        } else if (i == 2) {
            const double p = std::fmod(n_ * kPi / 360 + 2, 2 * kPi);
            s.yaw = float(-p);
            s.x = float(0.8 * std::cos(p));
            s.y = float(0.8 * std::sin(p));
        } else if (i == kKeyboardStation) {
            produced = keyboardSensor(k);
        } else {
            const double a = i;
            const double p = std::fmod(a + step, 2 * kPi);
            s.x = float(0.8 * std::cos(p));
            s.y = float(0.8 * std::sin(p));
            s.z = float(0.2 * std::cos(p));
            s.yaw = float(a + step + kPi);
            // Has to be computed before z is scaled: the ratio is then at most 0.25, about 14.5
            // degrees, while a z of 20 cm would fall outside the range of asin.
            s.pitch = float(std::asin(s.z / 0.8));
            s.roll = float(a + 0.1 * step);
        }
        // Once a pause reports a stop, the remaining stations are finished without further
        // waiting.
        if (!stopped) stopped = Pause(1);
        if (produced) {
            quaternions_[size_t(i)] = QuaternionFromEuler(vctr3{s.yaw, s.pitch, s.roll});
            s.x *= k, s.y *= k, s.z *= k;
            s.Add(OffsetCopy(unsigned(i)));
            result |= int(1u << i);
        }
    }
    const double t = ElapsedSeconds();
    // The frame period comes on top of the 1 ms per station: 16 ms at 60 Hz, at least 1 ms for
    // high rates, and 10 ms when no rate is set.
    if (!stopped) Pause(deviceRate_ > 0 ? (1000 / deviceRate_ > 0 ? 1000 / deviceRate_ : 1) : 10);
    lastFrameTime_ = t;
    if (time) *time = ElapsedSeconds();
    return result;
}
