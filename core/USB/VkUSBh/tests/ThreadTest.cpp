// Many handles on many threads over one device whose transfers complete on its own thread,
// with the tick on another: every channel's bytes come back whole and in order.
#include "ScriptedDevice.h"

#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace vkusbh;
using namespace vkusbh::test;

namespace {

// A device that accepts every open, grants room and echoes each channel's data.
class EchoDevice : public ScriptedDevice {
public:
    // Only notes that an IN transfer is wanted; Run completes it later on the device thread. The
    // size is ignored because Run applies its own limit.
    void SubmitIn(size_t) override {
        std::lock_guard<std::mutex> lock(m_);
        inWanted_ = true;
        cv_.notify_all();
    }
    // Copies the bytes, since Run parses them after this call has returned.
    void SubmitOut(const uint8_t* bytes, size_t length) override {
        std::lock_guard<std::mutex> lock(m_);
        out_.emplace_back(bytes, bytes + length);
        cv_.notify_all();
    }
    void CancelIn() override {}

    // The device thread's loop. The lock is released around OutComplete and InComplete because the
    // engine may submit its next transfer from inside them, and SubmitIn and SubmitOut lock m_,
    // which is not recursive.
    void Run(UsbDevice& device) {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock,
                     [&] { return stop_ || !out_.empty() || (inWanted_ && !toHost_.empty()); });
            if (stop_) return;
            if (!out_.empty()) {
                std::vector<uint8_t> bytes = std::move(out_.front());
                out_.erase(out_.begin());
                parse(bytes);
                lock.unlock();
                device.OutComplete(TransferResult::Ok);
                lock.lock();
                continue;
            }
            // At most 2048 bytes go into one IN transfer, wherever that falls in the stream, so a
            // unit can be split over two transfers and the engine has to join it again.
            size_t n = std::min<size_t>(toHost_.size(), 2048);
            std::vector<uint8_t> in(toHost_.begin(), toHost_.begin() + long(n));
            toHost_.erase(toHost_.begin(), toHost_.begin() + long(n));
            // Cleared before the lock is dropped: a SubmitIn made during InComplete sets it again,
            // and clearing it afterwards would lose that request.
            inWanted_ = false;
            lock.unlock();
            device.InComplete(TransferResult::Ok, in.data(), in.size());
            lock.lock();
        }
    }
    void Stop() {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
        cv_.notify_all();
    }

private:
    // Queues one unit for the host; the caller holds m_. When p is given, value is also the number
    // of payload bytes appended behind the header.
    void unit(uint16_t code, uint16_t id, uint32_t value, const uint8_t* p = nullptr) {
        std::vector<uint8_t> u = Encode({{code, id, value, {}}});
        toHost_.insert(toHost_.end(), u.begin(), u.end());
        if (p) toHost_.insert(toHost_.end(), p, p + value);
    }
    // Runs with m_ held. OUT transfers are treated as one byte stream, so what is left of an
    // incomplete unit stays in stream_ until the next transfer.
    void parse(const std::vector<uint8_t>& bytes) {
        stream_.insert(stream_.end(), bytes.begin(), bytes.end());
        size_t at = 0;
        while (stream_.size() - at >= 8) {
            VkUsbFrameHeader h;
            std::memcpy(&h, stream_.data() + at, 8);
            // With a header announcing 1000 bytes and only 600 of them present, the loop stops at
            // the header and all 608 bytes wait for more.
            if (h.code == kUnitData && stream_.size() - at - 8 < h.value) break;
            if (h.code == kUnitOpen) {
                unit(kUnitOpenReply, h.channelId, kOpenAccept);
                // Room for 1048576 bytes. A client sends at most 39730 bytes in its 20 rounds, so
                // this first grant alone covers them.
                unit(kUnitCredit, h.channelId, 1 << 20);
            } else if (h.code == kUnitData) {
                unit(kUnitData, h.channelId, h.value, stream_.data() + at + 8);
                unit(kUnitCredit, h.channelId, h.value);
            }
            at += 8 + (h.code == kUnitData ? h.value : 0);
        }
        stream_.erase(stream_.begin(), stream_.begin() + long(at));
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::vector<uint8_t>> out_;
    std::vector<uint8_t> stream_, toHost_;
    bool inWanted_ = false, stop_ = false;
};

class WaitingSink : public DeviceSink {
public:
    void Completed(std::vector<Completion>&& done) override {
        std::lock_guard<std::mutex> lock(m_);
        for (auto& c : done) done_[c.id] = std::move(c);
        cv_.notify_all();
    }
    void InterfaceChanged(bool) override {}
    void DeviceLost() override {}
    // Works in either order, because a completion that arrives before the wait stays in done_. The
    // entry is removed on return, so an id can be waited for once; a second wait would block.
    Completion Wait(uint64_t id) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return done_.count(id) != 0; });
        Completion c = std::move(done_[id]);
        done_.erase(id);
        return c;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::map<uint64_t, Completion> done_;
};

} // namespace

TEST(ChannelThreads, ManyHandlesEchoWholeAndInOrder) {
    EchoDevice pipes;
    WaitingSink sink;
    UsbDevice device(pipes, sink);
    ASSERT_EQ(device.Start(), STATUS_SUCCESS);
    std::thread deviceThread([&] { pipes.Run(device); });
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking) {
            device.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a fast clock
        }
    });
    // Shared by the clients, because the sink finds completions by id alone and two requests with
    // one id would be mixed up.
    std::atomic<uint64_t> nextId{1};
    constexpr int kClients = 6, kRounds = 20;
    std::vector<std::thread> clients;
    std::atomic<int> good{0};
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            HandleId h = device.OpenHandle();
            // A tick may end a connect before the device answers (its open time-out is one
            // tick): connect again then. Reads and writes have no time-out and spin.
            Completion opened;
            for (int attempt = 0; attempt < 1000; ++attempt) {
                HandleRequest r;
                r.id = nextId++;
                r.kind = RequestKind::Control;
                r.code = IOCTL_VKUSBH_CONNECT;
                VkUsbConnectRequest req{30, uint16_t(100 + c), 3000, 5000, 0, 0, {0, 0}};
                r.input.resize(30);
                std::memcpy(r.input.data(), &req, 30);
                r.length = 4;
                uint64_t connectId = r.id;
                device.Submit(h, r);
                opened = sink.Wait(connectId);
                // Only the result 106 leads to another attempt. Any other result leaves the loop,
                // and the check below lets just the zero status go on.
                if (opened.data != std::vector<uint8_t>{106, 0, 0, 0}) break;
            }
            if (opened.data != std::vector<uint8_t>{0, 0, 0, 0}) return;
            bool ok = true;
            for (int round = 0; round < kRounds && ok; ++round) {
                // Sizes differ by client and round, from 1000 up to 2908 bytes, so some echoes
                // need more than one IN transfer.
                std::vector<uint8_t> bytes(1000 + size_t(round * 97 + c * 13));
                // At the same index and round two clients' bytes differ by the difference of their
                // c, so data delivered to the wrong channel shows up in the comparison.
                for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + c + round);
                size_t sent = 0;
                while (sent < bytes.size()) {
                    HandleRequest w;
                    w.id = nextId++;
                    w.kind = RequestKind::Write;
                    w.input.assign(bytes.begin() + long(sent), bytes.end());
                    device.Submit(h, w);
                    // A write may take only part of the bytes; the next one starts where it ended.
                    sent += sink.Wait(w.id).information;
                }
                std::vector<uint8_t> back;
                while (back.size() < bytes.size()) {
                    HandleRequest rd;
                    rd.id = nextId++;
                    rd.kind = RequestKind::Read;
                    rd.length = uint32_t(bytes.size() - back.size());
                    device.Submit(h, rd);
                    Completion got = sink.Wait(rd.id);
                    // Leaves only the read loop; the short buffer then fails the comparison, which
                    // ends the rounds.
                    if (got.status != STATUS_SUCCESS) break;
                    back.insert(back.end(), got.data.begin(), got.data.end());
                }
                ok = back == bytes;
            }
            device.CleanupHandle(h);
            device.CloseHandle(h);
            if (ok) ++good;
        });
    }
    // The clients are joined first because their waits need the device thread to keep completing
    // transfers. The ticker and the device thread end next, before the locals they refer to are
    // destroyed.
    for (auto& t : clients) t.join();
    ticking = false;
    ticker.join();
    pipes.Stop();
    deviceThread.join();
    EXPECT_EQ(good, kClients);
}
