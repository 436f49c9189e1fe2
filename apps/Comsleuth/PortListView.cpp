/*
 * Scans the serial ports with one reader thread a slot, steered by the window's timer. Tick marks
 * an idle slot SlotProbe; its reader sees the mark when the line is quiet, questions the peer in
 * probe and sets the slot back to SlotIdle, and a later Tick shows the result. State and passive
 * flag are atomics, while the peer's data is shared under remoteLock. Once a reader runs, it alone
 * opens and uses that port until Stop has joined it; the window only changes the state. Start must
 * run before Tick, the clicks or WriteReport, as they use its table.
 */
#include "PortListView.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace comsleuth {

using vkplatform::SerialError::InvalidFunction;

namespace {

std::string lower(const std::string& s) {
    std::string out;
    for (char c : s) out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// The switch is compared in lower case, but the output path is cut from the token as typed, so its
// case survives. With several /o tokens the last one counts.
ScanOptions ParseScanOptions(const std::vector<std::string>& tokens) {
    ScanOptions o;
    for (const std::string& token : tokens) {
        std::string t = token;
        if (!t.empty() && (t[0] == '/' || t[0] == '-')) t.erase(0, 1);
        if (t.empty()) continue;
        const std::string l = lower(t);
        if (l == "?") {
            o.about = true;
        } else if (l == "da") {
            o.disableAll = true;
        } else if (l[0] == 'd' && l.size() > 1 && std::isdigit(static_cast<unsigned char>(l[1]))) {
            char* end = nullptr;
            // Base 0 accepts decimal, hexadecimal and octal: "d3" and "d0x3" both give 3, "d010"
            // gives 8. A token with anything after the number, such as "d3x", is dropped.
            const long n = std::strtol(t.c_str() + 1, &end, 0);
            if (end && !*end) o.disabled.push_back(int(n));
        } else if (l[0] == 'o' && t.size() > 1) {
            o.output = t.substr(1);
        }
    }
    return o;
}

std::string LocalComputerName() {
    std::string name;
    if (const char* env = std::getenv("COMPUTERNAME"); env && *env) {
        name = env;
    } else {
        // One byte less than the buffer is offered, so the zeroed last byte still ends a long
        // name.
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0) name = host;
    }
    return name.substr(0, 30);
}

CPortListView::CPortListView(ScanOptions options, std::string computerName,
                             const vk::MonotonicClock& clock)
    : options_(std::move(options)), name_(computerName.substr(0, 30)), clock_(clock) {}

CPortListView::~CPortListView() {
    Stop();
}

// The threads are joined before a port is closed here, because a reader may still be using it.
// quit_ is tested between steps of the reader loop, so an exchange under way runs to its end
// first. A second call finds nothing to join and nothing open, which lets the destructor call it
// again.
void CPortListView::Stop() {
    quit_.store(true);
    for (PortSlot& s : slots_)
        if (s.reader.joinable()) s.reader.join();
    for (PortSlot& s : slots_) {
        if (s.comm) {
            s.comm->Purge();
            s.comm->Close();
        }
    }
}

// Sleeps in slices of at most 20 ms, so that Stop does not have to wait out a whole 500 ms pause.
void CPortListView::nap(int ms) {
    for (int waited = 0; waited < ms && !quit_.load(); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, ms - waited)));
}

// Gives each present port from COM1 to COM255 that has no slot yet the first free one, and returns
// whether a port was added. Slots are not given back, so a port that disappears keeps its slot and
// row.
bool CPortListView::enumerate() {
    bool found = false, short_ = false;
    for (int i = 1; i <= 255; ++i) {
        bool held = false;
        for (const PortSlot& s : slots_) held = held || (s.used && s.port == i);
        if (held || !vkplatform::SerialPortPresent(i)) continue;
        PortSlot* free = nullptr;
        for (PortSlot& s : slots_)
            if (!s.used && !free) free = &s;
        if (!free) {
            // Said when it starts to happen, not on every tick.
            short_ = true;
            if (!warned_) {
                warned_ = true;
                const char* text = "Warning: Port enumeration stoped due to limitations of "
                                   "internal structures\n";
                if (onWarning)
                    onWarning(text);
                else
                    std::fputs(text, stderr);
            }
            break;
        }
        free->used = true;
        free->port = i;
        free->state.store(SlotFound);
        found = true;
    }
    // Once no port is left without a slot the warning is armed again, so a later shortage is
    // reported anew.
    if (!short_) warned_ = false;
    return found;
}

void CPortListView::Start(vkui::Control& table) {
    table_ = &table;
    enumerate();
    for (PortSlot& s : slots_) {
        if (!s.used) continue;
        s.state.store(SlotNotAccessible);
        // A disabled port gets a CommPort too: without one its reader would end at once and a
        // click could not enable it later.
        s.comm = std::make_unique<CommPort>();
        const bool off = options_.disableAll ||
                         std::find(options_.disabled.begin(), options_.disabled.end(), s.port) !=
                             options_.disabled.end();
        if (off)
            s.state.store(SlotDisabled);
        else if (s.comm->OpenNumber(s.port, kBaud))
            s.state.store(SlotIdle);
    }
    std::vector<PortSlot*> order;
    for (PortSlot& s : slots_)
        if (s.used) order.push_back(&s);
    std::sort(order.begin(), order.end(),
              [](const PortSlot* a, const PortSlot* b) { return a->port < b->port; });

    static const vkui::Column columns[] = {{"Local", 100, 0},
                                           {"Status", 120, 1},
                                           {"Remote", 100, 0},
                                           {"Latency [ms]", 100, 2},
                                           {"Computer Name", 220, 2}};
    for (const vkui::Column& c : columns) table.AddColumn(c);
    for (PortSlot* s : order) {
        s->row = rows_++;
        table.AddItem("COM" + std::to_string(s->port));
    }
    // Readers start after the rows are in place. The pointers stay valid because slots_ is a fixed
    // array in an object that cannot be copied.
    for (PortSlot* s : order) s->reader = std::thread([this, s] { reader(*s); });
}

// Brings a port found by a later tick into service. Its row goes at the end of the table, so rows
// need not follow the port order and clicks are matched through s.row.
void CPortListView::startSlot(PortSlot& s) {
    s.state.store(SlotNotAccessible);
    s.comm = std::make_unique<CommPort>();
    if (s.comm->OpenNumber(s.port, kBaud)) s.state.store(SlotIdle);
    s.row = rows_++;
    table_->AddItem("COM" + std::to_string(s.port));
    // The captured reference names the slot in slots_, not the parameter, so it outlives this
    // call.
    s.reader = std::thread([this, &s] { reader(s); });
}

void CPortListView::showRow(PortSlot& s) {
    const int state = s.state.load();
    const bool passive = s.passive.load();
    int remotePort = 0;
    float remoteLatency = -1.0f;
    char remoteName[sizeof s.remoteName] = {};
    {
        // The peer's data is copied under the lock and shown after it is released, so the reader
        // does not wait for the table.
        std::lock_guard<std::mutex> lock(s.remoteLock);
        remotePort = s.remotePort;
        remoteLatency = s.latency;
        std::memcpy(remoteName, s.remoteName, sizeof remoteName);
    }
    if (remotePort && state == SlotIdle && !passive) {
        char latency[32] = "";
        // A negative latency means the peer identified itself but no round trip was measured; the
        // cell is then left blank.
        if (remoteLatency >= 0)
            std::snprintf(latency, sizeof latency, "%.2f", double(remoteLatency));
        table_->SetItemText(s.row, 2, "COM" + std::to_string(remotePort));
        table_->SetItemText(s.row, 3, latency);
        table_->SetItemText(s.row, 4, remoteName);
    } else {
        for (int c = 2; c <= 4; ++c) table_->SetItemText(s.row, c, "");
    }
    const char* status = state == SlotNotAccessible ? "Not Accessible"
                         : state == SlotDisabled    ? "Disabled"
                         : passive                  ? "Passive"
                                                    : "OK";
    table_->SetItemText(s.row, 1, status);
}

// Shows the slot at the cursor, moves to the next used one and asks for its probe; while a slot is
// still in SlotProbe nothing advances. With /o the report is written on the second wrap. With
// ports in slots 0 and 1, tick 1 shows slot 0 unprobed and probes slot 1, tick 2 wraps and probes
// slot 0, tick 3 shows slot 0 and probes slot 1 again, and tick 4 shows slot 1, wraps and writes.
bool CPortListView::Tick() {
    for (const PortSlot& s : slots_)
        if (s.used && s.state.load() == SlotProbe) return true;
    if (slots_[cursor_].used) showRow(slots_[cursor_]);
    // On to the next used slot; passing the last slot completes a sweep.
    int c = cursor_;
    bool any = false;
    for (const PortSlot& s : slots_) any = any || s.used;
    // One step more than there are slots lets the search come back to the cursor's own slot when
    // it is the only one used.
    for (int steps = 0; steps < kSlots + 1; ++steps) {
        if (++c >= kSlots) {
            c = 0;
            // Without ports a sweep still counts for the report, so that /o always ends.
            if (!any && options_.output.empty()) {
                cursor_ = 0;
                return true;
            }
            if (!options_.output.empty() && sweptOnce_) {
                WriteReport(options_.output);
                return false;
            }
            sweptOnce_ = true;
        }
        if (slots_[c].used) break;
    }
    cursor_ = c;
    PortSlot& next = slots_[c];
    if (next.used && !next.passive.load()) {
        int idle = SlotIdle;
        // Only an idle slot is changed to SlotProbe, so a disabled or inaccessible port keeps its
        // state.
        next.state.compare_exchange_strong(idle, SlotProbe);
    }
    if (enumerate())
        for (PortSlot& s : slots_)
            if (s.used && s.state.load() == SlotFound) startSlot(s);
    return true;
}

PortSlot* CPortListView::slotOfRow(int row) {
    for (PortSlot& s : slots_)
        if (s.used && s.row == row && row >= 0) return &s;
    return nullptr;
}

void CPortListView::ClickRow(int row) {
    PortSlot* s = slotOfRow(row);
    if (!s) return;
    // The reader thread owns the port: it closes a disabled one and reopens an enabled one.
    if (s->state.load() == SlotDisabled) {
        // An enabled port goes to SlotNotAccessible and not to SlotIdle, because that is the state
        // in which the reader opens it. The text is set here so the click shows at once.
        s->state.store(SlotNotAccessible);
        table_->SetItemText(row, 1, "Not Accessible");
    } else {
        s->state.store(SlotDisabled);
        table_->SetItemText(row, 1, "Disabled");
    }
}

// A passive port is no longer probed by Tick and its remote columns are blanked, but its reader
// still answers requests.
void CPortListView::RightClickRow(int row) {
    if (PortSlot* s = slotOfRow(row)) s->passive.store(!s->passive.load());
}

// Derives the time-outs from the line speed: at 115200, 600000 / 115200 + 1 is 6, giving constant
// 18, multiplier 6 and interval 12. Needed after each open, since OpenName leaves reads
// non-blocking.
bool CPortListView::setReadTimeouts(PortSlot& s) {
    const int k = 600000 / std::max(1, s.comm->Baud()) + 1;
    return s.comm->SetTimeouts(3 * k, k, 2 * k);
}

// Purges while the port is still open, as CommPort::Purge does nothing afterwards. The new state
// makes the reader try to open the port again, unless it was disabled meanwhile.
void CPortListView::failPort(PortSlot& s) {
    s.comm->Purge();
    s.comm->Close();
    s.Exchange(SlotNotAccessible);
}

// Retries a full line up to 1000 times with a pause of 1 ms. When that runs out, or on a device
// error, the port is closed, so callers just return on false.
bool CPortListView::sendByte(PortSlot& s, uint8_t b) {
    for (int tries = 0; tries < 1000; ++tries) {
        const long n = s.comm->Write(&b, 1);
        if (n == 1) return true;
        if (n < 0 && s.comm->LastError() != 0 && s.comm->LastError() != InvalidFunction) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the line is full
    }
    failPort(s);
    return false;
}

// Waits through up to ten read time-outs. On giving up the port stays open but is purged, so
// leftovers of a broken frame are not taken for a new request.
bool CPortListView::receiveByte(PortSlot& s, uint8_t& b) {
    for (int i = 0; i < 10; ++i) {
        const int r = s.comm->ReadByte(b);
        if (r == 1) return true;
        if (r < 0) {
            failPort(s);
            return false;
        }
    }
    s.comm->Purge();
    return false;
}

// Sends 0xC6, 0x79, the port number less one, the name length, the name and 0x04. COM3 goes out as
// 2, and probe on the other side adds the one back.
void CPortListView::identifyReply(PortSlot& s) {
    const uint8_t length = uint8_t(name_.size());
    if (!sendByte(s, kIdentifyReply) || !sendByte(s, kIdentifyReply2) ||
        !sendByte(s, uint8_t(s.port - 1)) || !sendByte(s, length))
        return;
    for (char c : name_)
        if (!sendByte(s, uint8_t(c))) return;
    sendByte(s, kEot);
}

// The reader has already taken the 0xFD. For a length of 6 this reads six bytes, one more byte and
// 0x04, then answers with 0xF0, 0x7D, 0, 6, six times 0x53 and 0x04, eleven bytes in all. A length
// byte of 0x80 or above is negative as int8_t and counts as no payload.
void CPortListView::latencyReply(PortSlot& s) {
    uint8_t n = 0, b = 0;
    if (!receiveByte(s, n)) return;
    const int count = int(int8_t(n));
    for (int i = 0; i < count; ++i)
        if (!receiveByte(s, b)) return;
    if (!receiveByte(s, b) || !receiveByte(s, b) || b != kEot) return;
    if (!sendByte(s, kLatencyReply) || !sendByte(s, kLatencyReply2) || !sendByte(s, 0) ||
        !sendByte(s, n))
        return;
    for (int i = 0; i < count; ++i)
        if (!sendByte(s, kPayload)) return;
    sendByte(s, kEot);
}

// Clears the old result, asks for the peer's identity and then times one latency exchange. Results
// are stored step by step, so a peer that fails the second part still appears with its port and
// name. The lock is taken for the stores only, not during transfers.
void CPortListView::probe(PortSlot& s) {
    {
        std::lock_guard<std::mutex> lock(s.remoteLock);
        s.remotePort = 0;
        s.latency = -1.0f;
        std::strcpy(s.remoteName, " ");
    }
    s.comm->Purge(false, true);
    uint8_t b = 0;
    if (!sendByte(s, kIdentifyRequest) || !receiveByte(s, b)) return;
    if (b != kIdentifyReply && b != kIdentifyReplyAlt) {
        s.comm->Purge();
        return;
    }
    if (!receiveByte(s, b) || b != kIdentifyReply2 || !receiveByte(s, b)) return;
    {
        std::lock_guard<std::mutex> lock(s.remoteLock);
        s.remotePort = int(int8_t(b)) + 1;
    }
    uint8_t length = 0;
    if (!receiveByte(s, length)) return;
    char name[31] = {};
    const int count = int(int8_t(length));
    for (int i = 0; i < count; ++i) {
        if (!receiveByte(s, b)) return;
        // Characters past the 30th are still read, so that the next byte is the end mark, and the
        // last byte of name stays zero.
        if (i < 30) name[i] = char(b);
    }
    {
        std::lock_guard<std::mutex> lock(s.remoteLock);
        std::memcpy(s.remoteName, name, sizeof name);
    }
    if (!receiveByte(s, b) || b != kEot) return;

    int64_t t0 = 0, t1 = 0;
    if (!clock_.Read(t0) || clock_.Frequency() <= 0) return;
    static const uint8_t request[] = {kLatencyRequest, 6, '1', '2', '3', '4', '5', '6', 0, kEot};
    for (uint8_t r : request)
        if (!sendByte(s, r)) return;
    static const uint8_t head[] = {kLatencyReply, kLatencyReply2, 0x00, 0x06};
    for (uint8_t h : head)
        if (!receiveByte(s, b) || b != h) return;
    for (int i = 0; i < 6; ++i)
        if (!receiveByte(s, b)) return;
    if (!receiveByte(s, b)) return;
    clock_.Read(t1);
    if (b != kEot) return;
    std::lock_guard<std::mutex> lock(s.remoteLock);
    // Ticks become milliseconds: 30000 ticks at 10000000 a second give 3.0. The figure covers
    // sending the ten request bytes and receiving the eleven of the reply.
    s.latency = float(double(t1 - t0) * 1000.0 / double(clock_.Frequency()));
}

// Body of a slot's thread, which acts on the slot's state until quit_ is set: it reopens an
// inaccessible port, closes a disabled one and otherwise listens. Incoming requests come before
// probing, as a probe starts only after a read that found nothing.
void CPortListView::reader(PortSlot& s) {
    if (!s.comm) {
        s.Exchange(SlotNotAccessible);
        return;
    }
    const int first = s.state.load();
    if (first != SlotNotAccessible && first != SlotDisabled) {
        if (s.comm->Status() != StatusReady || !setReadTimeouts(s)) {
            s.Exchange(SlotNotAccessible);
            return;
        }
    }
    while (!quit_.load()) {
        const int state = s.state.load();
        if (state == SlotNotAccessible) {
            if (!s.comm->OpenNumber(s.port, kBaud)) {
                nap(500);
                continue;
            }
            if (!setReadTimeouts(s)) {
                s.Exchange(SlotNotAccessible);
                return;
            }
            // Succeeds only if the state is unchanged, so a click that disabled the port during
            // the open is not overwritten.
            int expected = SlotNotAccessible;
            s.state.compare_exchange_strong(expected, SlotIdle);
        } else if (state == SlotDisabled) {
            if (s.comm->IsOpen()) {
                s.comm->Purge();
                s.comm->Close();
            }
            nap(500);
        } else {
            uint8_t b = 0;
            const int r = s.comm->ReadByte(b);
            if (r < 0) {
                if (s.comm->LastError() != InvalidFunction) failPort(s);
            } else if (r == 1) {
                if (b == kIdentifyRequest)
                    identifyReply(s);
                else if (b == kLatencyRequest)
                    latencyReply(s);
            } else if (state == SlotProbe) {
                probe(s);
                int expected = SlotProbe;
                s.state.compare_exchange_strong(expected, SlotIdle);
            }
        }
    }
}

// Writes what the table shows, not the slots, in columns padded to 15 characters; longer cells
// push the rest of the line to the right. An existing file is replaced.
bool CPortListView::WriteReport(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "[%s]\n", name_.c_str());
    std::fprintf(f, "Local:         Status:        Remote:        Latency[ms]:   Computer Name:\n");
    for (int row = 0; row < table_->Count(); ++row) {
        for (int c = 0; c < 5; ++c)
            std::fprintf(f, "%-15s", table_->ItemText(row, c).substr(0, 119).c_str());
        std::fprintf(f, "\n");
    }
    // Closing flushes the buffer, so a failed write may show up only here.
    return std::fclose(f) == 0;
}

} // namespace comsleuth
