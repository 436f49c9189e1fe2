// Channel identities, handshakes, output assembly and the inbound parser.
#include "ChannelEngineImpl.h"

#include <algorithm>
#include <cstring>

namespace vkusbh {

// Only the buffers are set up here; no transfer is submitted until reading is started or output is
// triggered.
ChannelEngine::ChannelEngine(BulkPipes& pipes) : pipes_(pipes) {
    control_.Allocate(kControlRingSize);
    inbound_.Allocate(kInboundRingSize);
    outBuffer_.resize(kOutBufferSize);
    staging_.resize(kStagingSize);
}

ChannelEngine::~ChannelEngine() = default;

void ChannelEngine::SetConfigured(bool configured) {
    configured_ = configured;
    // Units queued while unconfigured were held back by startOutputIfIdle(), so they are sent now.
    // On the way down nothing is cancelled: a running output transfer ends the loop when it
    // completes.
    if (configured) startOutputIfIdle();
}

void ChannelEngine::SetPowered(bool powered) {
    powered_ = powered;
}

ChannelEngine::Channel* ChannelEngine::find(HandleId handle) const {
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.get();
}

// Only connecting and open channels are matched by id, since a listener takes its id from the
// peer's open unit. Closed channels may keep an old value in the field, which must not match.
ChannelEngine::Channel* ChannelEngine::findById(uint16_t id) const {
    for (Channel* ch : table_)
        if ((ch->state == Connecting || ch->state == Open) && ch->id == id) return ch;
    return nullptr;
}

ChannelEngine::Channel* ChannelEngine::findListener(uint16_t port) const {
    for (Channel* ch : table_)
        if (ch->state == Listening && ch->port == port) return ch;
    return nullptr;
}

// Ids run 0x8001 .. 0xFFFF, 0x8000, 0x8001 ..., skipping ids in use; after one full round with
// every id taken there is none to give.
std::optional<uint16_t> ChannelEngine::newId() {
    for (uint32_t tries = 0; tries < 0x8000; ++tries) {
        uint16_t id = uint16_t(kIdBase + counter_);
        counter_ = uint16_t((counter_ + 1) & 0x7FFF);
        if (!findById(id)) return id;
    }
    return std::nullopt;
}

// The flag keeps a channel from entering the list twice. New channels go to the front, so table
// scans meet the most recently linked one first.
void ChannelEngine::link(Channel& ch) {
    if (!ch.linked) table_.push_front(&ch);
    ch.linked = true;
}

void ChannelEngine::unlink(Channel& ch) {
    if (ch.linked) table_.remove(&ch);
    ch.linked = false;
}

void ChannelEngine::freeRings(Channel& ch) {
    ch.send.Free();
    ch.receive.Free();
}

// Answers a waiting open request at most once: the request is taken out before it is completed,
// and later calls do nothing. The request status is success even for a refusal; the outcome is in
// the four-byte word.
void ChannelEngine::completeOpen(Channel& ch, uint32_t word) {
    if (!ch.pendingOpen) return;
    HandleRequest request = std::move(*ch.pendingOpen);
    ch.pendingOpen.reset();
    complete(ch.handle, std::move(request), STATUS_SUCCESS, 4, Le32Bytes(word));
}

// Ends whatever the state left waiting, then frees the rings and takes the channel off the table.
// Callers pass false for sendClose when the peer closed first or the engine is being released, so
// no close unit is queued. Channels in other states are left untouched.
void ChannelEngine::closeChannel(Channel& ch, bool sendClose) {
    switch (ch.state) {
    case Listening:
        completeOpen(ch, kOpenStatusNoAnswer);
        break;
    case Connecting:
        completeOpen(ch, kOpenStatusNoAnswer);
        if (sendClose) queueUnit(kUnitClose, ch.id, 0);
        break;
    case Open:
        abortQueue(ch, Direction::Read, STATUS_DELETE_PENDING);
        abortQueue(ch, Direction::Write, STATUS_DELETE_PENDING);
        if (sendClose) queueUnit(kUnitClose, ch.id, 0);
        break;
    default:
        return;
    }
    freeRings(ch);
    ch.state = Closed;
    ch.credit = 0;
    ch.sendable = 0;
    ch.creditToReturn = 0;
    unlink(ch);
}

void ChannelEngine::CloseAllChannels() {
    // closeChannel() removes channels from table_, so the loop has to walk a copy.
    std::vector<Channel*> all(table_.begin(), table_.end());
    for (Channel* ch : all) closeChannel(*ch, true);
    startOutputIfIdle();
}

// A unit is queued whole or not at all, so the control stream never holds part of one.
void ChannelEngine::queueUnit(uint16_t code, uint16_t id, uint32_t value) {
    VkUsbFrameHeader h{code, id, value};
    if (control_.space() < sizeof h) {
        ++droppedControlUnits_;
        return;
    }
    control_.Put(reinterpret_cast<const uint8_t*>(&h), sizeof h);
}

// Keeps one output transfer under way at most, which matters because outBuffer_ is shared by all
// of them. Any code that queues units or credit may call this; if a transfer is running, its
// completion builds the next buffer and picks the new work up.
void ChannelEngine::startOutputIfIdle() {
    if (!outIdle_ || !configured_ || lost_ || released_) return;
    outIdle_ = false;
    startOutput();
}

void ChannelEngine::startOutput() {
    outLength_ = buildOutput(outBuffer_.data());
    // An empty build ends the output loop and also tells a power-down that the output has drained.
    if (outLength_ == 0) {
        outIdle_ = true;
        waitOutput_ = false;
        return;
    }
    outRetries_ = 0;
    pipes_.SubmitOut(outBuffer_.data(), outLength_);
}

void ChannelEngine::OnOutComplete(TransferResult result) {
    if (released_) return;
    switch (result) {
    case TransferResult::Ok:
        if (!configured_) {
            outIdle_ = true;
            waitOutput_ = false;
            return;
        }
        startOutput();
        return;
    case TransferResult::Cancelled:
        outIdle_ = true;
        waitOutput_ = false;
        return;
    case TransferResult::Failed:
        // The bytes have already left the rings, so the retry sends the same buffer with the same
        // length rather than building a new one. When the retries are used up, the failure is
        // treated like a device that is gone.
        if (configured_ && ++outRetries_ <= kTransferRetries) {
            pipes_.SubmitOut(outBuffer_.data(), outLength_);
            return;
        }
        [[fallthrough]];
    case TransferResult::Gone:
        lost_ = true;
        outIdle_ = true;
        waitOutput_ = false;
        return;
    }
}

// Fills one transfer in a fixed order: queued control units, then credit, then data. Credit and
// data get a place only if control units left room, so an open reply precedes the channel's first
// credit unit.
size_t ChannelEngine::buildOutput(uint8_t* out) {
    size_t used = control_.Get(out, kOutBufferSize);
    if (kOutBufferSize - used >= 16) {
        for (Channel* ch : table_) {
            if (kOutBufferSize - used < 8) break;
            if (ch->state != Open || ch->creditToReturn == 0) continue;
            VkUsbFrameHeader h{kUnitCredit, ch->id, ch->creditToReturn};
            std::memcpy(out + used, &h, sizeof h);
            used += sizeof h;
            // This credit has now been announced; leaving it set would grant the peer the same
            // space again in the next transfer.
            ch->creditToReturn = 0;
        }
    }
    if (kOutBufferSize - used >= 16) scheduleSends(out, used);
    return used;
}

// The caller makes sure that the 8-byte header and the payload fit, and that the payload is within
// sendable.
void ChannelEngine::emitData(Channel& ch, uint8_t* out, size_t& used, uint32_t payload) {
    VkUsbFrameHeader h{kUnitData, ch.id, payload};
    std::memcpy(out + used, &h, sizeof h);
    used += sizeof h;
    used += ch.send.Get(out + used, payload);
    ch.credit -= payload;
    // Zero marks the channel as served for this transfer, even if its ring holds more. Taking
    // bytes out made room in the ring, so waiting writes are served next; what they add goes into
    // a later transfer.
    ch.sendable = 0;
    serveWrite(ch);
    startNext(ch, Direction::Write);
}

// Shares the remaining room among open channels that have both data and credit. Channels whose
// whole data fits an equal share go first, and what they leave unused is split again among the
// rest. With 1000 bytes of room and 50, 400 and 900 bytes to send, the shares are 333, then 471,
// then 534: the first two go out whole as 58 and 408 bytes with headers, and the third sends 526
// bytes in the last 534.
void ChannelEngine::scheduleSends(uint8_t* out, size_t& used) {
    std::vector<Channel*> open;
    for (Channel* ch : table_) {
        if (ch->state != Open) continue;
        int64_t credit = std::max<int64_t>(ch->credit, 0);
        ch->sendable = uint32_t(std::min<int64_t>(int64_t(ch->send.count()), credit));
        if (ch->sendable) open.push_back(ch);
    }
    size_t n = open.size();
    if (n == 0) return;
    auto room = [&] { return kOutBufferSize - used; };
    // The minimum of 16 leaves 8 bytes of data after the header. With very many channels the
    // shares then exceed the room, which is why both loops check the room before each channel.
    auto shareFor = [&](size_t ways) { return std::max<size_t>(room() / ways, 16); };

    for (;;) {
        size_t share = shareFor(n), served = 0;
        bool ended = false;
        for (Channel* ch : open) {
            if (!ch->sendable) continue;
            if (room() < share) {
                ended = true;
                break;
            }
            if (ch->sendable + 8 <= share) {
                emitData(*ch, out, used, ch->sendable);
                --n;
                ++served;
            }
        }
        if (ended || served == 0 || n == 0) break;
    }
    // shareFor() divides by the number of channels left, so zero must not reach it.
    if (n == 0) return;
    size_t share = shareFor(n);
    for (Channel* ch : open) {
        if (!ch->sendable) continue;
        if (room() < share) break;
        emitData(*ch, out, used, uint32_t(std::min<size_t>(ch->sendable, share - 8)));
    }
}

// With a transfer still in flight, clearing readStopped_ is enough: its completion submits the
// next one. Submitting here as well would put two reads under way.
void ChannelEngine::StartRead() {
    if (released_ || lost_) return;
    readStopped_ = false;
    if (!inFlight_) {
        inRetries_ = 0;
        submitIn();
    }
}

void ChannelEngine::submitIn() {
    inFlight_ = true;
    cancelRequested_ = false;
    pipes_.SubmitIn(kInBufferSize);
}

void ChannelEngine::CancelRead() {
    readStopped_ = true;
    if (inFlight_) {
        // OnInComplete() tells a wanted cancellation from a failure by this flag, so it is set
        // before the cancel is issued.
        cancelRequested_ = true;
        pipes_.CancelIn();
    }
}

// A cancelled transfer ends the read loop unless the loop was started again meanwhile; a
// cancellation nobody asked for counts as a failure.
void ChannelEngine::OnInComplete(TransferResult result, const uint8_t* bytes, size_t length) {
    inFlight_ = false;
    if (released_) return;
    if (result == TransferResult::Cancelled && !cancelRequested_) result = TransferResult::Failed;
    cancelRequested_ = false;
    if (result == TransferResult::Ok) {
        inRetries_ = 0;
        length = std::min(length, kInBufferSize);
        size_t taken = 0;
        // The inbound ring may take only part of the transfer; parsing after each put frees space
        // for the rest.
        while (taken < length) {
            taken += inbound_.Put(bytes + taken, length - taken);
            parseInbound();
        }
        // Parsing may have queued replies or brought credit that lets waiting data go.
        startOutputIfIdle();
    }
    if (result == TransferResult::Gone ||
        (result == TransferResult::Failed && ++inRetries_ > kTransferRetries))
        lost_ = true;
    // A failure within the retry limit falls through to another submit. Ending the loop also
    // clears waitRead_, which a power-down waits for.
    if (waitRead_ || readStopped_ || !configured_ || lost_) {
        readStopped_ = true;
        waitRead_ = false;
        return;
    }
    submitIn();
}

// Data units up to the staging size are delivered whole once they have arrived; a longer unit
// cannot be held whole, so it is delivered in staging-sized pieces as it arrives, keeping the
// stream's framing.
void ChannelEngine::parseInbound() {
    for (;;) {
        if (pendingData_) {
            size_t want = pendingRemaining_;
            // Decided by the full length in the header, not by what remains, so the tail of a long
            // unit is still passed on as it arrives. A unit of kStagingSize + 100 bytes that is
            // already buffered comes out as kStagingSize bytes and then 100.
            bool streamed = pendingHeader_.value > kStagingSize;
            size_t n = streamed ? std::min({want, inbound_.count(), kStagingSize})
                                : (inbound_.count() >= want ? want : 0);
            if (n == 0) return;
            inbound_.Get(staging_.data(), n);
            pendingRemaining_ -= uint32_t(n);
            if (pendingRemaining_ == 0) pendingData_ = false;
            deliver(pendingHeader_.channelId, staging_.data(), n);
            continue;
        }
        // A header split between transfers stays in the ring until all its bytes are there. A data
        // header that has been read is kept in the pending fields, so its payload may also span
        // transfers.
        if (inbound_.count() < sizeof(VkUsbFrameHeader)) return;
        VkUsbFrameHeader h;
        inbound_.Get(reinterpret_cast<uint8_t*>(&h), sizeof h);
        if (h.code == kUnitData) {
            // An empty unit must not become pending: with nothing remaining, n would be 0 on every
            // pass and the parser would never get beyond it.
            if (h.value == 0) continue;
            pendingData_ = true;
            pendingHeader_ = h;
            pendingRemaining_ = h.value;
            continue;
        }
        onUnit(h);
    }
}

void ChannelEngine::onUnit(const VkUsbFrameHeader& h) {
    switch (h.code) {
    case kUnitOpen: {
        // The value carries the port. The listener itself becomes the open channel under the
        // peer's id, so it serves one open; another open for that port is refused unless a further
        // listener exists.
        Channel* ch = findListener(uint16_t(h.value));
        if (!ch) {
            queueUnit(kUnitOpenReply, h.channelId, kOpenRefuse);
            return;
        }
        ch->id = h.channelId;
        ch->state = Open;
        // The first credit is the whole free receive ring, which tells the peer how much it may
        // send.
        ch->creditToReturn = uint32_t(ch->receive.space());
        completeOpen(*ch, kOpenStatusOpen);
        queueUnit(kUnitOpenReply, h.channelId, kOpenAccept);
        return;
    }
    case kUnitOpenReply: {
        Channel* ch = findById(h.channelId);
        if (!ch || ch->state != Connecting) {
            // Nobody here waits for this reply, for instance because the channel was closed
            // meanwhile, so the peer is told to drop its side.
            queueUnit(kUnitClose, h.channelId, 0);
            return;
        }
        if (h.value == kOpenAccept) {
            ch->state = Open;
            ch->creditToReturn = uint32_t(ch->receive.space());
            completeOpen(*ch, kOpenStatusOpen);
            return;
        }
        freeRings(*ch);
        ch->state = Closed;
        unlink(*ch);
        completeOpen(*ch, kOpenStatusRefused);
        queueUnit(kUnitClose, h.channelId, 0);
        return;
    }
    case kUnitClose:
        // The peer has already closed, so no close unit is sent back.
        if (Channel* ch = findById(h.channelId)) closeChannel(*ch, false);
        return;
    case kUnitCredit:
        if (Channel* ch = findById(h.channelId); ch && ch->state == Open) ch->credit += h.value;
        return;
    default:
        return; // unknown codes are skipped
    }
}

void ChannelEngine::deliver(uint16_t id, const uint8_t* bytes, size_t length) {
    Channel* ch = findById(id);
    // Data can still arrive for a channel that has just closed; it is dropped without an answer.
    if (!ch || !ch->receive.allocated()) return;
    ch->receive.Put(bytes, length);
    serveRead(*ch);
    startNext(*ch, Direction::Read);
}

// Starts an orderly stop whose end shows in waitRead_ and waitOutput_ going false. The read is
// cancelled first, then closing the channels queues their close units, and the output loop runs
// until these are sent.
void ChannelEngine::BeginPowerDown() {
    if (!readStopped_ && inFlight_) {
        waitRead_ = true;
        cancelRequested_ = true;
        pipes_.CancelIn();
    } else {
        readStopped_ = true;
    }
    CloseAllChannels();
    // Set after the channels are closed. If output is running, its last completion clears the
    // flag; if it is idle, startOutput() clears it at once when there is nothing to send, and
    // without a usable device there is nothing to wait for.
    waitOutput_ = true;
    if (outIdle_) {
        if (configured_ && !lost_) {
            outIdle_ = false;
            startOutput();
        } else {
            waitOutput_ = false;
        }
    }
    if (lost_) waitOutput_ = false;
}

void ChannelEngine::Release() {
    std::vector<Channel*> all(table_.begin(), table_.end());
    for (Channel* ch : all) closeChannel(*ch, false);
    // Channels that are not in table_ can still have queued requests, so all handles are gone
    // through as well.
    for (auto& [handle, ch] : handles_) {
        abortQueue(*ch, Direction::Read, STATUS_DELETE_PENDING);
        abortQueue(*ch, Direction::Write, STATUS_DELETE_PENDING);
    }
    // From here on, late transfer completions return without touching the freed buffers.
    released_ = true;
    configured_ = false;
    powered_ = false;
    readStopped_ = true;
    waitRead_ = waitOutput_ = false;
    control_.Free();
    inbound_.Free();
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<uint8_t>().swap(outBuffer_);
    std::vector<uint8_t>().swap(staging_);
    pendingData_ = false;
}

std::vector<Completion> ChannelEngine::TakeCompletions() {
    std::vector<Completion> out;
    // The swap leaves the member empty, so each completion is handed out once.
    out.swap(completions_);
    return out;
}

} // namespace vkusbh
