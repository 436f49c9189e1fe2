/*
 * Fills, converts and sizes the 400-byte header record and takes it back from bytes. InitHeader
 * writes the first 192 bytes and ApplyDefaults the other 208, neither touching the other's part;
 * InitHeader goes first, because the sizes depend on the signature. First and step values of the
 * axes are kept in the record's own units, so setters convert on the way in and a unit change
 * rewrites them. The setters do not refresh the sizes: after a change to the grid or the lists,
 * ComputeSizes must be called.
 */
#include "VkAHMF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace pelucent {

namespace {

const double kPi = std::acos(-1.0);

// What each axis measures by layout kind: 0 neither, 1 angle, 2 length.
constexpr uint8_t kAxisMeaning[10][3] = {
    {0, 0, 2}, {1, 1, 2}, {1, 1, 2}, {1, 1, 2}, {1, 1, 2},
    {1, 2, 2}, {1, 2, 2}, {2, 2, 2}, {1, 2, 2}, {2, 1, 1},
};

// Millimetres per distance unit and degrees per angle unit; 0 where the unit converts nothing.
double millimetres(int unit) {
    switch (unit) {
    case VkAHMF::Inches:
        return 25.4;
    case VkAHMF::Feet:
        return 25.4 * 12;
    case VkAHMF::Millimetres:
        return 1;
    case VkAHMF::Centimetres:
        return 10;
    case VkAHMF::Metres:
        return 1000;
    default:
        return 0;
    }
}
double degrees(int unit) {
    switch (unit) {
    case VkAHMF::Radians:
        return 180.0 / kPi;
    case VkAHMF::Degrees:
        return 1;
    case VkAHMF::Grads:
        return 180.0 / 200.0;
    default:
        return 0;
    }
}
// Both sizes are in the same base unit: centimetres to metres is 10 / 1000 = 0.01, and 100 when
// inverse. A unit without a size gives 1, which leaves the value as it was.
double factor(double from, double to, bool inverse) {
    if (from == 0 || to == 0) return 1;
    return inverse ? to / from : from / to;
}

// Searches the first seven bytes only. The eighth is not a code here: the 3 that ends the third
// default list does not make has(l3, 3) true.
bool has(const uint8_t (&list)[8], int code) {
    return std::find(list, list + 7, uint8_t(code)) != list + 7;
}

// Bytes needed for the bits in whole 32-bit words: 33 bits take 8 bytes, 0 bits take none.
uint64_t words(uint64_t bits) {
    return (bits + 31) / 32 * 4;
}

// The result is terminated only if keep is below size. The identification keeps 31 characters, as
// FromBytes demands a zero in its last byte; a comment may fill its 140 bytes without a
// terminator.
void copyText(char* to, size_t size, const char* text, size_t keep) {
    std::memset(to, 0, size);
    std::strncpy(to, text, keep);
}

} // namespace

VkAHMF::VkAHMF() = default;

void VkAHMF::InitHeader(int kind) {
    std::memset(&rec_, 0, 192);
    static const char* const kSignatures[] = {"AHv1.50", "EQv1.20", "AFv1.20"};
    const char* sig = kind >= 0 && kind <= 2 ? kSignatures[kind] : "XXvx.xxx";
    // The three known signatures have seven characters, so the cleared eighth byte stays zero; the
    // fallback text fills eight.
    std::memcpy(rec_.signature, sig, std::min<size_t>(8, std::strlen(sig)));
    SetIdentification("No identification.");
    SetComment("No comment.");
    rec_.endMark = 0x1A;
}

// A null or empty text is refused and the old identification stays.
bool VkAHMF::SetIdentification(const char* text) {
    if (!text || !*text) return false;
    copyText(rec_.identification, sizeof rec_.identification, text, sizeof rec_.identification - 1);
    return true;
}

void VkAHMF::SetComment(const char* text) {
    copyText(rec_.comment, sizeof rec_.comment, text ? text : "", sizeof rec_.comment);
}

void VkAHMF::ApplyDefaults(int flag) {
    ApplyDefaults(flag, uint32_t(std::time(nullptr)));
}

void VkAHMF::ApplyDefaults(int flag, uint32_t now) {
    std::memset(reinterpret_cast<char*>(&rec_) + 192, 0, 208);
    auto& r = rec_;
    r.sampleRate = 44100;
    r.defaultsFlag = uint8_t(flag);
    r.countA = 12;
    r.countB = 6;
    r.countC = 1;
    r.e1 = 1;
    r.e2 = 1;
    std::fill(std::begin(r.width), std::end(r.width), 32);
    r.layoutKind = 1;
    r.distanceUnit = Metres;
    r.angleUnit = Radians;
    r.byte306 = 32;
    // Units and step kinds have to be set before the axis setters below, which read them. Kind 1
    // marks a step in the axis unit; axis C gets kind 2, so its 0.5 is stored unconverted.
    r.stepKind[0] = r.stepKind[1] = 1;
    r.stepKind[2] = 2;
    // With radians and metres as the record's units, -180 degrees is stored as about -3.1416 and
    // the 70 centimetres below as 0.7.
    SetAxisAFirst(-180, Degrees);
    SetAxisBFirst(54, Degrees);
    SetAxisCFirst(70, Centimetres);
    SetAxisAStep(30, Degrees);
    SetAxisBStep(-18, Degrees);
    SetAxisCStep(0.5f, kSameUnit);
    SetLength(15, Centimetres);
    r.float248 = 1.0f;
    r.float252 = 700.0f;
    std::fill(std::begin(r.bytes296), std::end(r.bytes296), 2);
    static constexpr uint8_t kFlags[12] = {1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0};
    std::memcpy(r.flags, kFlags, sizeof kFlags);
    static constexpr uint8_t kLists[5][8] = {{1, 0, 0, 0, 0, 0, 0, 1},
                                             {3, 1, 2, 0, 0, 0, 0, 0},
                                             {10, 11, 12, 0, 0, 0, 0, 3},
                                             {1, 4, 11, 0, 0, 0, 0, 0},
                                             {0, 0, 0, 0, 0, 0, 0, 0}};
    std::memcpy(r.lists, kLists, sizeof kLists);
    r.created = now;
    r.epochYear = 0x07B20000;
    // Needs the fields above. As k[3] is 0 here, no data is counted and the total of a new-layout
    // record without an extra header is 400.
    ComputeSizes();
}

float VkAHMF::angleIn(float value, int unit) const {
    return unit == kSameUnit ? value : float(value * AngleFactor(unit, false));
}
float VkAHMF::lengthIn(float value, int unit) const {
    return unit == kSameUnit ? value : float(value * LengthFactor(unit, false));
}

void VkAHMF::SetAxisAFirst(float value, int unit) {
    rec_.first[0] = angleIn(value, unit);
}
void VkAHMF::SetAxisBFirst(float value, int unit) {
    rec_.first[1] = angleIn(value, unit);
}
void VkAHMF::SetAxisCFirst(float value, int unit) {
    rec_.first[2] = lengthIn(value, unit);
}
void VkAHMF::SetAxisAStep(float value, int unit) {
    rec_.step[0] = rec_.stepKind[0] == 1 ? angleIn(value, unit) : value;
}
void VkAHMF::SetAxisBStep(float value, int unit) {
    rec_.step[1] = rec_.stepKind[1] == 1 ? angleIn(value, unit) : value;
}
void VkAHMF::SetAxisCStep(float value, int unit) {
    rec_.step[2] = rec_.stepKind[2] == 1 ? lengthIn(value, unit) : value;
}
void VkAHMF::SetLength(float value, int unit) {
    const float v = lengthIn(value, unit);
    // Zero, a negative value and NaN all fail this test and leave the old length.
    if (v > 0) rec_.length244 = v;
}

// Factor from the given unit to the record's unit; inverse goes from the record's unit to the
// given one.
double VkAHMF::LengthFactor(int unit, bool inverse) const {
    return factor(millimetres(unit), millimetres(rec_.distanceUnit), inverse);
}
double VkAHMF::AngleFactor(int unit, bool inverse) const {
    return factor(degrees(unit), degrees(rec_.angleUnit), inverse);
}

// Scales the axes that measure the wanted quantity. A layout kind outside the table is treated as
// 1: two angles and a length. Steps of a kind other than 1 are not in the axis unit and stay.
void VkAHMF::convertAxes(bool lengths, double f) {
    const int layout = rec_.layoutKind < 10 ? rec_.layoutKind : 1;
    for (int axis = 0; axis < 3; ++axis) {
        if (kAxisMeaning[layout][axis] != (lengths ? 2 : 1)) continue;
        rec_.first[axis] = float(rec_.first[axis] * f);
        if (rec_.stepKind[axis] == 1) rec_.step[axis] = float(rec_.step[axis] * f);
    }
}

bool VkAHMF::SetDistanceUnit(int unit) {
    if (unit < 0 || unit > 5) return false;
    if (unit == rec_.distanceUnit) return true;
    // Must run before the new unit is stored, since LengthFactor reads the old one. From metres to
    // centimetres the factor is 1000 / 10 = 100, so 0.7 becomes 70.
    convertAxes(true, LengthFactor(unit, true));
    rec_.distanceUnit = uint8_t(unit);
    return true;
}

bool VkAHMF::SetAngleUnit(int unit) {
    if (unit < 16 || unit > 19) return false;
    if (unit == rec_.angleUnit) return true;
    // The same order as for distances: the factor is taken while the old angle unit still stands.
    convertAxes(false, AngleFactor(unit, true));
    rec_.angleUnit = uint8_t(unit);
    return true;
}

// Adds up the sections that the lists, flags and counts call for. With the defaults but k[3] = 1,
// the grid has 12 * 6 * 1 = 72 positions; s1, s2 and s3 take 72 * 32 bits = 288 bytes each, so the
// total is 400 + 864 = 1264.
void VkAHMF::ComputeSizes() {
    auto& r = rec_;
    const uint8_t(&l3)[8] = r.lists[2];
    const uint8_t(&l4)[8] = r.lists[3];
    const uint8_t(&l5)[8] = r.lists[4];
    const bool f20 = r.flags[7], f21 = r.flags[8], f22 = r.flags[9], f23 = r.flags[10];
    const uint64_t k0 = r.k[0], k1 = r.k[1], k2 = r.k[2], k3 = r.k[3], k4 = r.k[4], k5 = r.k[5];
    // The cast through uint32_t keeps a negative e1 from being sign-extended to 64 bits.
    const uint64_t e1 = uint32_t(r.e1), e2 = r.e2;
    const uint64_t w0 = r.width[0], w1 = r.width[1], w2 = r.width[2];

    uint64_t n = uint64_t(r.countC) * r.countB * r.countA;
    if (f22 && has(l4, 2)) ++n;
    if (f23 && has(l4, 3)) ++n;

    const uint64_t e = k0 != 0 ? e1 : e2 == 0 ? 0 : e2 == 1 ? 1 : e1;
    // With k0 = 0 and e1 = 128, e2 = 1 gives 128 elements, e2 = 2 gives 256 and e2 = 0 gives none.
    const uint64_t elements = (e2 > 1 || k0 != 0) ? e * (k0 + e2) : e * (k0 + e1);
    const uint64_t bits = elements * w0;

    uint64_t sets = 0;
    if (f20 && has(l3, 1)) sets = 1;
    if (f21 && has(l3, 2)) sets += 1;
    // Code 10 replaces the count from codes 1 and 2, so this test must come last.
    if (has(l3, 10)) sets = k3;
    sets *= n;
    const uint64_t s1 = words(sets * (k1 != 0 ? k1 * w2 : bits));

    // Codes 3 and 4 add up, 8 sets the count back to one and 11 overrides them with k3. The order
    // of the tests decides; the two counts below follow the same pattern.
    uint64_t t1 = 0;
    if (has(l3, 3)) t1 = 1;
    if (has(l3, 4)) t1 += 1;
    if (has(l3, 8)) t1 = 1;
    if (has(l3, 11)) t1 = k3;
    const uint64_t s2 = words(w1 * t1 * n);

    uint64_t t2 = 0;
    if (has(l3, 5)) t2 = 1;
    if (has(l3, 6)) t2 += 1;
    if (has(l3, 9)) t2 = 1;
    if (has(l3, 12)) t2 = k3;
    const uint64_t s3 = words(w1 * t2 * n);

    uint64_t t3 = 0;
    if (has(l4, 9)) t3 = 1;
    if (has(l4, 10)) t3 += 1;
    if (has(l4, 8)) t3 = 1;
    if (has(l4, 11)) t3 = k3;
    const uint64_t s4 = words(k1 * t3 * bits);

    auto either = [&](int code) { return has(l4, code) || has(l5, code); };
    uint64_t s5 = 0;
    if (has(l4, 16)) s5 = n * 24;
    if (has(l4, 17)) s5 += n * 12;
    if ((r.stepKind[0] == 7 || r.stepKind[1] == 7 || r.stepKind[2] == 7) && has(l4, 32))
        s5 += n * 12;
    if (k3 != 0 && either(33)) s5 += (k3 + k4) * 24;
    if (k3 != 0 && has(l5, 34)) s5 += (k3 + k4) * 12;
    const uint64_t s6 = k3 != 0 && either(49) ? (k4 + k3) * 32 : 0;
    const uint64_t s7 = k3 != 0 && either(48) ? k3 * 4 : 0;
    const uint64_t s8 = k5 != 0 && either(65) ? k5 * 12 : 0;
    const uint64_t s9 = k2 != 0 && either(12) ? k2 * (e2 + k0) * w0 : 0;

    uint64_t header = OldLayout() ? 480 : 400;
    // The extra header counts only while its buffer is held, so a size that came in with FromBytes
    // adds nothing.
    if (!OldLayout() && extra_ && r.extraHeaderSize != 0) header += r.extraHeaderSize;
    const uint64_t total = header + s1 + s2 + s3 + s4 + s5 + s6 + s7 + s8 + s9;
    // the field holds 32 bits: a size past them is held at the largest value, not wrapped
    r.totalSize = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
    r.filterSets = uint32_t(std::min<uint64_t>(sets, UINT32_MAX));
    r.paramSize = OldLayout() ? 0 : 208;
}

// A null buffer records size 0. The total changes at the next ComputeSizes.
void VkAHMF::SetExtraHeader(std::unique_ptr<uint8_t[]> data, uint32_t size) {
    extra_ = std::move(data);
    rec_.extraHeaderSize = extra_ ? size : 0;
}

void VkAHMF::Release() {
    extra_.reset();
    data_[0].reset();
    data_[1].reset();
}

std::string VkAHMF::Bytes() const {
    return std::string(reinterpret_cast<const char*>(&rec_), sizeof rec_);
}

bool VkAHMF::FromBytes(const void* data, size_t size) {
    if (!data || size != sizeof(VkAHMFRecord)) return false;
    VkAHMFRecord r;
    std::memcpy(&r, data, sizeof r);
    // Index 5 is the first decimal of the version: '5' in "AHv1.50".
    const bool old = r.signature[5] == '3';
    if (r.endMark != 0x1A || r.identification[31] != 0 || r.paramSize != (old ? 0u : 208u) ||
        r.distanceUnit > NoDistance || r.angleUnit < Radians || r.angleUnit > NoAngle)
        return false;
    // Reached only by an accepted record, so a refused buffer leaves the object unchanged. The
    // buffers held so far belonged to the old record.
    Release();
    rec_ = r;
    return true;
}

} // namespace pelucent
