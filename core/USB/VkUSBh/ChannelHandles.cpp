// Handle requests of the channel engine: queues, reads, writes, I/O controls and time-outs.
#include "ChannelEngineImpl.h"

#include <algorithm>
#include <cstring>

namespace vkusbh {

HandleId ChannelEngine::CreateHandle() {
    HandleId handle = nextHandle_++;
    auto ch = std::make_unique<Channel>();
    ch->handle = handle;
    // After Release the new handle is a stub: with both queues marked aborted, enqueue answers its
    // reads and writes with STATUS_DELETE_PENDING at once.
    if (released_) {
        ch->reads.aborted = ch->writes.aborted = true;
        ch->reads.abortStatus = ch->writes.abortStatus = STATUS_DELETE_PENDING;
    }
    handles_.emplace(handle, std::move(ch));
    return handle;
}

// Ends the handle's requests and its channel but keeps its entry in handles_ until CloseHandle.
// Waiting requests go first, so that none is left to follow when the current one ends.
void ChannelEngine::CleanupHandle(HandleId handle) {
    Channel* ch = find(handle);
    if (!ch) return;
    cancelWaiting(*ch, Direction::Read, STATUS_CANCELLED);
    cancelWaiting(*ch, Direction::Write, STATUS_CANCELLED);
    closeChannel(*ch, true);
    // A closed channel may still hold a current request of a stub handle.
    for (Direction dir : {Direction::Read, Direction::Write}) {
        IrpQueue& q = queue(*ch, dir);
        if (q.current) {
            HandleRequest r = std::move(*q.current);
            q.current.reset();
            complete(handle, std::move(r), STATUS_CANCELLED, 0);
        }
    }
    startOutputIfIdle();
}

// May follow CleanupHandle or come alone. The clean-up runs here if anything is left, because the
// erase destroys the channel and its requests would otherwise vanish without a completion.
void ChannelEngine::CloseHandle(HandleId handle) {
    Channel* ch = find(handle);
    if (!ch) return;
    if (ch->state != Closed || ch->reads.current || ch->writes.current ||
        !ch->reads.waiting.empty() || !ch->writes.waiting.empty())
        CleanupHandle(handle);
    handles_.erase(handle);
}

int ChannelEngine::channelState(HandleId handle) const {
    Channel* ch = find(handle);
    return ch ? ch->state : -1;
}

uint16_t ChannelEngine::channelId(HandleId handle) const {
    Channel* ch = find(handle);
    return ch ? ch->id : 0;
}

// Appends the result to completions_ and calls nobody back, so callers may go on using the channel
// and its queues afterwards. Of the request it needs just the id.
void ChannelEngine::complete(HandleId handle, HandleRequest&& request, uint32_t status,
                             uint32_t information, std::vector<uint8_t> data) {
    Completion c;
    c.handle = handle;
    c.id = request.id;
    c.status = status;
    c.information = information;
    c.data = std::move(data);
    completions_.push_back(std::move(c));
}

ChannelEngine::IrpQueue& ChannelEngine::queue(Channel& ch, Direction dir) {
    return dir == Direction::Read ? ch.reads : ch.writes;
}

void ChannelEngine::Submit(HandleId handle, HandleRequest request) {
    Channel* ch = find(handle);
    if (!ch) {
        complete(handle, std::move(request), STATUS_INVALID_PARAMETER, 0);
        return;
    }
    switch (request.kind) {
    case RequestKind::Read:
        enqueue(*ch, Direction::Read, std::move(request));
        if (ch->creditToReturn) startOutputIfIdle();
        return;
    case RequestKind::Write:
        enqueue(*ch, Direction::Write, std::move(request));
        startOutputIfIdle();
        return;
    case RequestKind::Control:
        control(*ch, std::move(request));
        return;
    }
}

void ChannelEngine::enqueue(Channel& ch, Direction dir, HandleRequest&& request) {
    IrpQueue& q = queue(ch, dir);
    if (q.aborted) {
        complete(ch.handle, std::move(request), q.abortStatus, 0);
        return;
    }
    q.waiting.push_back(std::move(request));
    startNext(ch, dir);
}

// Keeps at most one request current, in order of arrival. One that serve finishes at once empties
// the slot and the loop takes the next; one that must wait ends the loop. With 250 bytes received,
// three queued reads of 100 bytes return 100, 100 and 50.
void ChannelEngine::startNext(Channel& ch, Direction dir) {
    IrpQueue& q = queue(ch, dir);
    while (!q.current && !q.waiting.empty()) {
        q.current = std::move(q.waiting.front());
        q.waiting.pop_front();
        serve(ch, dir);
    }
}

void ChannelEngine::serve(Channel& ch, Direction dir) {
    if (dir == Direction::Read)
        serveRead(ch);
    else
        serveWrite(ch);
}

// May be called at any moment: without a current read it does nothing, and a read that it cannot
// finish yet stays current.
void ChannelEngine::serveRead(Channel& ch) {
    IrpQueue& q = ch.reads;
    if (!q.current) return;
    auto finish = [&](uint32_t status, std::vector<uint8_t> data) {
        // The request leaves the slot before it is completed, so startNext sees the slot empty and
        // goes on. Resetting the count gives the next read its full time-out.
        HandleRequest r = std::move(*q.current);
        q.current.reset();
        ch.readElapsed = 0;
        uint32_t n = uint32_t(data.size());
        complete(ch.handle, std::move(r), status, n, std::move(data));
    };
    if (q.aborted) return finish(q.abortStatus, {});
    if (ch.state != Open) return finish(STATUS_ALREADY_DISCONNECTED, {});
    // A read of 0 bytes takes nothing and succeeds once data is present. On an empty ring it stays
    // current even without a time-out, so a client can use it to wait for data.
    if (q.current->length == 0) {
        if (ch.receive.count()) finish(STATUS_SUCCESS, {});
        return;
    }
    // A read returns what is there instead of waiting for its full length: asked for 100 bytes
    // with 30 in the ring, it completes with 30.
    size_t n = std::min<size_t>(q.current->length, ch.receive.count());
    if (n == 0) {
        // On an empty ring a read without a time-out succeeds at once with 0 bytes; with one it
        // stays current, under the limit that tickQueue applies.
        if (!ch.readTimeoutSet) finish(STATUS_SUCCESS, {});
        return;
    }
    std::vector<uint8_t> data(n);
    ch.receive.Get(data.data(), n);
    ch.creditToReturn += uint32_t(n);
    finish(STATUS_SUCCESS, std::move(data));
}

void ChannelEngine::serveWrite(Channel& ch) {
    IrpQueue& q = ch.writes;
    if (!q.current) return;
    auto finish = [&](uint32_t status, uint32_t written) {
        HandleRequest r = std::move(*q.current);
        q.current.reset();
        ch.writeElapsed = 0;
        complete(ch.handle, std::move(r), status, written);
    };
    if (q.aborted) return finish(q.abortStatus, 0);
    if (ch.state != Open) return finish(STATUS_ALREADY_DISCONNECTED, 0);
    const std::vector<uint8_t>& bytes = q.current->input;
    if (bytes.empty()) return finish(STATUS_SUCCESS, 0);
    // The write completes with the count that Put took, and nothing of a remainder is kept.
    // Success means that the bytes are in the send ring, not that they have gone out.
    size_t n = ch.send.Put(bytes.data(), bytes.size());
    if (n) return finish(STATUS_SUCCESS, uint32_t(n));
    if (!ch.writeTimeoutSet) finish(STATUS_SUCCESS, 0);
}

void ChannelEngine::cancelWaiting(Channel& ch, Direction dir, uint32_t status) {
    IrpQueue& q = queue(ch, dir);
    while (!q.waiting.empty()) {
        HandleRequest r = std::move(q.waiting.front());
        q.waiting.pop_front();
        complete(ch.handle, std::move(r), status, 0);
    }
}

// The flag is set before anything is completed and stays set, so enqueue refuses later requests
// with the same status. Waiting requests complete before the current one, so completions do not
// follow the order of submission.
void ChannelEngine::abortQueue(Channel& ch, Direction dir, uint32_t status) {
    IrpQueue& q = queue(ch, dir);
    q.aborted = true;
    q.abortStatus = status;
    cancelWaiting(ch, dir, status);
    if (q.current) {
        HandleRequest r = std::move(*q.current);
        q.current.reset();
        complete(ch.handle, std::move(r), status, 0);
    }
}

// Looks for the id in the pending open, then the reads, then the writes, and ends the first match;
// an id that is not found is ignored. Cancelling an open also closes its channel, while a
// cancelled current read or write makes way for the next.
void ChannelEngine::Cancel(HandleId handle, uint64_t requestId) {
    Channel* ch = find(handle);
    if (!ch) return;
    if (ch->pendingOpen && ch->pendingOpen->id == requestId) {
        HandleRequest r = std::move(*ch->pendingOpen);
        ch->pendingOpen.reset();
        complete(handle, std::move(r), STATUS_CANCELLED, 0);
        closeChannel(*ch, true);
        startOutputIfIdle();
        return;
    }
    for (Direction dir : {Direction::Read, Direction::Write}) {
        IrpQueue& q = queue(*ch, dir);
        if (q.current && q.current->id == requestId) {
            HandleRequest r = std::move(*q.current);
            q.current.reset();
            complete(handle, std::move(r), STATUS_CANCELLED, 0);
            startNext(*ch, dir);
            return;
        }
        auto it = std::find_if(q.waiting.begin(), q.waiting.end(),
                               [&](const HandleRequest& r) { return r.id == requestId; });
        if (it != q.waiting.end()) {
            HandleRequest r = std::move(*it);
            q.waiting.erase(it);
            complete(handle, std::move(r), STATUS_CANCELLED, 0);
            return;
        }
    }
}

struct ChannelEngine::ControlRow {
    uint32_t code;
    int inputLength; // -1: not looked at
    int outputLength;
    void (ChannelEngine::*handler)(Channel&, HandleRequest&&);
};

// Sizes are checked before a handler runs, which is why controlOpen and controlTimeout copy from
// the input without checking it. Setting a read time-out, for example, needs exactly 4 bytes of
// input and an output length of 0.
void ChannelEngine::control(Channel& ch, HandleRequest&& request) {
    static const ControlRow rows[] = {
        {IOCTL_VKUSBH_NOP, -1, 0, &ChannelEngine::controlNop},
        {IOCTL_VKUSBH_CONNECT, int(sizeof(VkUsbConnectRequest)), 4, &ChannelEngine::controlOpen},
        {IOCTL_VKUSBH_LISTEN, int(sizeof(VkUsbListenRequest)), 4, &ChannelEngine::controlOpen},
        {IOCTL_VKUSBH_QUERY, 0, int(sizeof(VkUsbQueryReply)), &ChannelEngine::controlQuery},
        {IOCTL_VKUSBH_SET_READ_TIMEOUT, 4, 0, &ChannelEngine::controlTimeout},
        {IOCTL_VKUSBH_SET_WRITE_TIMEOUT, 4, 0, &ChannelEngine::controlTimeout},
    };
    if (released_) return complete(ch.handle, std::move(request), STATUS_DELETE_PENDING, 0);
    for (const ControlRow& row : rows) {
        if (row.code != request.code) continue;
        bool inputOk = row.inputLength < 0 || size_t(row.inputLength) == request.input.size();
        // The no-op looks at nothing.
        bool outputOk =
            row.code == IOCTL_VKUSBH_NOP || uint32_t(row.outputLength) == request.length;
        if (!inputOk || !outputOk)
            return complete(ch.handle, std::move(request), STATUS_INVALID_BUFFER_SIZE, 0);
        return (this->*row.handler)(ch, std::move(request));
    }
    complete(ch.handle, std::move(request), STATUS_INVALID_DEVICE_REQUEST, 0);
}

void ChannelEngine::controlNop(Channel& ch, HandleRequest&& request) {
    complete(ch.handle, std::move(request), STATUS_SUCCESS, 0);
}

void ChannelEngine::controlQuery(Channel& ch, HandleRequest&& request) {
    VkUsbQueryReply reply{0, uint32_t(ch.state == Closed ? 0 : ch.receive.count())};
    std::vector<uint8_t> out(sizeof reply);
    std::memcpy(out.data(), &reply, sizeof reply);
    complete(ch.handle, std::move(request), STATUS_SUCCESS, uint32_t(out.size()), std::move(out));
}

// A value of 0 switches the time-out off. A new limit also holds for a request that is already
// waiting, since tickQueue reads it afresh at each tick.
void ChannelEngine::controlTimeout(Channel& ch, HandleRequest&& request) {
    uint32_t ms = ReadLe32(request.input.data());
    if (request.code == IOCTL_VKUSBH_SET_READ_TIMEOUT) {
        ch.readTimeoutSet = ms != 0;
        ch.readTimeout = ms;
    } else {
        ch.writeTimeoutSet = ms != 0;
        ch.writeTimeout = ms;
    }
    complete(ch.handle, std::move(request), STATUS_SUCCESS, 0);
}

// Refusals travel as a word in the 4-byte output under STATUS_SUCCESS, so the client must look at
// the word, not the status. An accepted open is not answered here: the request moves to
// pendingOpen. The state changes only after the rings and the id are secured, so a refused open
// leaves the channel Closed.
void ChannelEngine::controlOpen(Channel& ch, HandleRequest&& request) {
    bool connect = request.code == IOCTL_VKUSBH_CONNECT;
    auto answer = [&](uint32_t word) {
        complete(ch.handle, std::move(request), STATUS_SUCCESS, 4, Le32Bytes(word));
    };
    if (ch.state != Closed) return answer(kOpenStatusInUse);
    if (connect && !powered_) return answer(kOpenStatusNotPowered);

    uint16_t port;
    uint32_t sendBytes, receiveBytes, readTimeout, writeTimeout, openTimeout;
    if (connect) {
        VkUsbConnectRequest r;
        std::memcpy(&r, request.input.data(), sizeof r);
        port = r.port, sendBytes = r.sendRing, receiveBytes = r.receiveRing;
        readTimeout = r.readTimeout, writeTimeout = r.writeTimeout;
        openTimeout = kConnectOpenTimeoutMs;
    } else {
        VkUsbListenRequest r;
        std::memcpy(&r, request.input.data(), sizeof r);
        port = r.port, sendBytes = r.sendRing, receiveBytes = r.receiveRing;
        readTimeout = r.readTimeout, writeTimeout = r.writeTimeout;
        openTimeout = r.openTimeout;
    }
    ch.port = port;
    ch.readTimeoutSet = readTimeout != 0, ch.readTimeout = readTimeout;
    ch.writeTimeoutSet = writeTimeout != 0, ch.writeTimeout = writeTimeout;
    ch.openTimeout = openTimeout;
    if (sendBytes > kMaxRingBytes || !ch.send.Allocate(sendBytes))
        return answer(kOpenStatusNoSendRing);
    if (receiveBytes > kMaxRingBytes || !ch.receive.Allocate(receiveBytes)) {
        ch.send.Free();
        return answer(kOpenStatusNoReceiveRing);
    }
    ch.credit = 0;
    ch.sendable = 0;
    ch.creditToReturn = 0;
    ch.readElapsed = ch.writeElapsed = ch.openElapsed = 0;
    if (connect) {
        std::optional<uint16_t> id = newId();
        if (!id) {
            freeRings(ch);
            return answer(kOpenStatusNoSendRing);
        }
        ch.id = *id;
        ch.state = Connecting;
        ch.pendingOpen = std::move(request);
        link(ch);
        queueUnit(kUnitOpen, ch.id, port);
        startOutputIfIdle();
    } else {
        // Listeners share this placeholder, so the id does not tell them apart; the port does. A
        // listen queues no unit for the other side.
        ch.id = kListenPlaceholderId;
        ch.state = Listening;
        ch.pendingOpen = std::move(request);
        link(ch);
    }
}

// Counts in whole ticks and ends the current request once the count passes the limit: 250 ms ends
// at the third tick (300), 100 ms at the second (200), because 100 does not exceed 100. The
// current request gets STATUS_TIMEOUT; those waiting behind it are cancelled, not served.
void ChannelEngine::tickQueue(Channel& ch, Direction dir) {
    IrpQueue& q = queue(ch, dir);
    bool set = dir == Direction::Read ? ch.readTimeoutSet : ch.writeTimeoutSet;
    uint32_t limit = dir == Direction::Read ? ch.readTimeout : ch.writeTimeout;
    uint32_t& elapsed = dir == Direction::Read ? ch.readElapsed : ch.writeElapsed;
    if (!set || !q.current) return;
    elapsed += kTickMs;
    if (elapsed <= limit) return;
    cancelWaiting(ch, dir, STATUS_CANCELLED);
    HandleRequest r = std::move(*q.current);
    q.current.reset();
    elapsed = 0;
    complete(ch.handle, std::move(r), STATUS_TIMEOUT, 0);
}

void ChannelEngine::Tick() {
    if (released_) return;
    startOutputIfIdle();
    // The loop walks a copy because unlink changes table_.
    std::vector<Channel*> all(table_.begin(), table_.end());
    for (Channel* ch : all) {
        tickQueue(*ch, Direction::Read);
        tickQueue(*ch, Direction::Write);
        if (ch->state == Listening || ch->state == Connecting) {
            ch->openElapsed += kTickMs;
            // A connect has 50 ms, so it fails at the first tick that finds it unanswered, when
            // the count is 100. Unlike the read and write limits, an open time-out of 0 does not
            // mean none: it also ends at the first tick.
            if (ch->openElapsed > ch->openTimeout) {
                completeOpen(*ch, kOpenStatusNoAnswer);
                freeRings(*ch);
                ch->state = Closed;
                unlink(*ch);
            }
        }
    }
}

} // namespace vkusbh
