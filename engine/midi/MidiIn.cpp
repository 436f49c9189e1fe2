/*
 * Receives MIDI messages on the port's delivery thread, turns them into objects and keeps them in
 * a ring buffer until a consumer calls Pop. Control changes collect in pending slots until a whole
 * attribute value is present, and system exclusive data passes through a shared buffer and is
 * unpacked. Opening and closing use their own mutex rather than the input's lock, because stopping
 * the port waits for handlers that may need that lock. The input's lock is recursive since
 * handlers holding it call Push.
 */
#include "MidiIn.h"
#include "MidiControllerTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// One slot of the ring stays empty, so two is the smallest size that can hold a message.
MidiIn::MidiIn(int queueCapacity)
    : capacity_(std::max(queueCapacity, 2)), queue_(size_t(capacity_)) {}

MidiIn::~MidiIn() {
    Close();
}

bool MidiIn::Open(int device) {
    std::lock_guard<std::mutex> g(device_);
    // Stop waits for the delivery thread, so calling it from a handler would make that thread wait
    // for itself.
    if (port_ && port_->OnDeliveryThread()) {
        lastResult_ = "a MIDI input cannot be opened again from its own handlers";
        return false;
    }
    if (port_) {
        port_->Stop();
        port_.reset();
        opened_ = false;
    }
    vkplatform::MidiPortAddress address;
    std::string error;
    auto port = vkplatform::MidiInDeviceAddress(device, &address, &error)
                    ? vkplatform::MidiInPort::Open(address, *this, &error)
                    : nullptr;
    if (!port || !port->Start(&error)) {
        lastResult_ = error;
        return false;
    }
    // The port is kept only once it has started; after a failure the local pointer destroys it and
    // the input stays closed.
    port_ = std::move(port);
    lastResult_.clear();
    opened_ = true;
    return true;
}

bool MidiIn::Close() {
    std::lock_guard<std::mutex> g(device_);
    if (port_ && port_->OnDeliveryThread()) {
        lastResult_ = "a MIDI input cannot be closed from its own handlers";
        return false;
    }
    if (port_) {
        port_->Stop();
        port_.reset();
    }
    opened_ = false;
    return true;
}

uint64_t MidiIn::PortDropped() const {
    std::lock_guard<std::mutex> g(device_);
    return port_ ? port_->Dropped() : 0;
}

std::string MidiIn::LastResult() const {
    std::lock_guard<std::mutex> g(device_);
    return lastResult_;
}

bool MidiIn::IsFull() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Equal indices mean an empty queue, so the queue counts as full one slot earlier.
    return (write_ + 1) % capacity_ == read_;
}

int MidiIn::Count() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Adding the capacity keeps the difference from going negative after a wrap: with capacity 8,
    // write 1 and read 6 the count is 3.
    return (write_ - read_ + capacity_) % capacity_;
}

bool MidiIn::Push(MidiBase* message) {
    std::unique_ptr<MidiBase> m(message);
    if (!m) return false;
    std::lock_guard<std::recursive_mutex> g(lock_);
    if ((write_ + 1) % capacity_ == read_) {
        queue_[size_t(read_)].reset();
        read_ = (read_ + 1) % capacity_;
        ++dropped_;
    }
    queue_[size_t(write_)] = std::move(m);
    write_ = (write_ + 1) % capacity_;
    dataFlag_ = true;
    dataEvent_.Set();
    return true;
}

std::unique_ptr<MidiBase> MidiIn::Pop() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (read_ == write_) return nullptr;
    auto m = std::move(queue_[size_t(read_)]);
    read_ = (read_ + 1) % capacity_;
    // The flag and the event are cleared under the same lock that Push sets them under, so a
    // message arriving meanwhile cannot lose its signal.
    if (read_ == write_) {
        dataFlag_ = false;
        dataEvent_.Reset();
    }
    return m;
}

void MidiIn::OnMidiShort(uint32_t word, uint32_t timeMs) {
    if ((word & 0xF0) == 0xB0)
        OnControlChange(word, int(timeMs));
    else
        OnShortMessage(word, int(timeMs));
}

// The buffer is free for the next message whatever became of this one, so a refused message
// never loses later ones. Only the delivery thread fills it; the lock is not held across the
// handler, which may call out to a clock.
void MidiIn::OnMidiSysex(const uint8_t* bytes, size_t n, uint32_t timeMs) {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        sysexRecorded_ = std::min(n, sysexBuffer_.size());
        std::memcpy(sysexBuffer_.data(), bytes, sysexRecorded_);
    }
    OnLongMessage(0, int(timeMs));
    std::lock_guard<std::recursive_mutex> g(lock_);
    sysexRecorded_ = 0;
}

bool MidiIn::OnShortMessage(uint32_t word, int time) {
    const uint32_t status = word & 0xFF;
    // Active sensing and timing clock arrive continually and would push useful messages out of the
    // queue.
    if (status == 0xFE || status == 0xF8) return false;
    return Push(new MidiNormalMessage(time));
}

// Controller 38 belongs to row 9, component 2, and its low two bits give byte 2, so its value
// lands in raw[10]. The slot is found by channel and attribute together, which keeps interleaved
// groups apart.
bool MidiIn::OnControlChange(uint32_t word, int time) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const int controller = int((word >> 8) & 0xFF);
    const int value = int((word >> 16) & 0xFF);
    const int channel = int(word & 0x0F);
    const MidiControllerRow* row = MidiControllerRowOf(controller);
    if (!row || row->attributeId < 0) return false;

    std::unique_ptr<MidiFloatArrayMessage>* slot = nullptr;
    for (auto& p : pending_)
        if (p && p->channel == channel && p->attributeId == row->attributeId) slot = &p;
    if (!slot) {
        for (auto& p : pending_)
            if (!p) {
                slot = &p;
                break;
            }
        if (!slot) {
            // With no slot free, the unfinished groups are all discarded along with this change,
            // which frees the slots for groups that start later.
            for (auto& p : pending_) p.reset();
            return false;
        }
        const int count = MidiComponentCount(row->attributeId);
        if (count <= 0) return false;
        *slot = std::make_unique<MidiFloatArrayMessage>(count);
        (*slot)->channel = channel;
        (*slot)->attributeId = row->attributeId;
    }
    MidiFloatArrayMessage& m = **slot;
    const int byte = controller & 3;
    // The first byte of component 0 starts a new group, so bytes left from an interrupted one
    // cannot mix with it. A sender must therefore send this controller before the others.
    if (byte == 0 && row->component == 0)
        std::fill(m.raw.begin(), m.raw.end(), MidiFloatArrayMessage::kMissing);
    // Values from 0x80 up are not stored, since 0x80 itself marks a missing byte.
    if (value < 0x80 && row->component < m.len)
        m.raw[size_t(row->component * 4 + byte)] = uint8_t(value);
    if (std::find(m.raw.begin(), m.raw.end(), MidiFloatArrayMessage::kMissing) == m.raw.end()) {
        m.complete = true;
        m.time = time;
        Push(slot->release());
    }
    return true;
}

// Joins the low seven bits of each byte, lowest bit first, and drops the bits that do not fill a
// last byte. The input 0x7F, 0x01 gives 14 bits and so one output byte, 0xFF.
bool MidiIn::unpack(const uint8_t* in, size_t n, std::vector<uint8_t>* out) {
    if (n * 7 > size_t(kUnpackBits)) return false;
    // Bits are only ever set below, so the previous message's bits must be cleared first.
    scratch_.fill(0);
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 7; ++b)
            if (in[i] >> b & 1) {
                size_t bit = i * 7 + size_t(b);
                scratch_[bit / 8] |= uint8_t(1u << (bit % 8));
            }
    out->assign(scratch_.begin(), scratch_.begin() + long(n * 7 / 8));
    return true;
}

bool MidiIn::OnLongMessage(uint32_t, int time) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    const size_t n = sysexRecorded_;
    // The start byte, the id and the end byte are not payload, which is where the offset 2 and the
    // n - 3 below come from.
    if (n < 3) return false;
    std::vector<uint8_t> payload;
    if (!unpack(sysexBuffer_.data() + 2, n - 3, &payload)) return false;
    auto m = std::make_unique<MidiSysexMessage>(time, sysexBuffer_[1]);
    for (uint8_t b : payload) {
        if (m->length >= m->capacity) {
            std::puts("buffer is full!");
            break;
        }
        m->data[m->length++] = b;
    }
    return Push(m.release());
}
