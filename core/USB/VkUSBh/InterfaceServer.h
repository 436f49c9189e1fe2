// Device interfaces as Unix-domain sockets: a folder per interface class under the driver's
// folder, a socket per enabled device interface, and one handle per connection.
#pragma once

#include "EventLoop.h"
#include "UsbDevice.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>

namespace vkusbh {

class InterfaceServer;

// One device as the server offers it. It owns the device and its backend; it lives while the
// device is attached or any handle of it is still open.
class DevicePort : public DeviceSink, public std::enable_shared_from_this<DevicePort> {
public:
    DevicePort(InterfaceServer& server, std::string name, std::unique_ptr<UsbBackend> backend);
    ~DevicePort() override;

    UsbDevice& device() { return *device_; }
    UsbBackend& backend() { return *backend_; }
    const std::string& name() const { return name_; }
    // Runs on the loop's thread when the device's transfers were given up.
    void OnLost(std::function<void()> fn) { onLost_ = std::move(fn); }

    // DeviceSink: called under the device's lock, so everything goes through the loop.
    void Completed(std::vector<Completion>&& completions) override;
    void InterfaceChanged(bool enabled) override;
    void DeviceLost() override;
    void PowerDownDone() override;

private:
    friend class InterfaceServer;
    InterfaceServer& server_;
    std::string name_;
    std::unique_ptr<UsbBackend> backend_;
    std::unique_ptr<UsbDevice> device_;
    std::function<void()> onLost_;
    UniqueFd listener_;
    bool acceptPaused_ = false;       // accept failed for want of descriptors: rests a tick
    std::map<HandleId, int> handles_; // handle -> connection
};

class InterfaceServer {
public:
    // group: the group whose members may open handles (-1: the process's own group).
    InterfaceServer(EventLoop& loop, std::string dir, gid_t group = gid_t(-1));
    ~InterfaceServer();

    // Makes the folder of the driver's interface class, open to its owner and the group only;
    // false when it cannot be made.
    bool Prepare();
    std::string interfaceFolder() const;
    EventLoop& loop() { return loop_; }

    std::shared_ptr<DevicePort> AddDevice(const std::string& name,
                                          std::unique_ptr<UsbBackend> backend);
    // The device is gone: its socket disappears at once; open handles stay as stubs.
    void RemoveDevice(const std::shared_ptr<DevicePort>& port);
    void Tick();
    // Removes every device and closes every handle.
    void Shutdown();
    // The system is about to sleep: every device closes its channels and powers down; done runs
    // on the loop's thread once all of them are down (at once when none has to wait).
    void SystemSleep(std::function<void()> done);
    // The system woke: every device powers up again and its read loop runs.
    void SystemWake();
    size_t connectionCount() const { return connections_.size(); }

    // What one handle may have submitted and not yet seen completed: beyond it the driver stops
    // reading the handle's socket until completions make room, so a peer that never takes its
    // data cannot make the driver queue without end.
    static constexpr size_t kMaxPendingRequests = 256;
    static constexpr size_t kMaxPendingBytes = 4u << 20;

    // Modes of the interface folder and of each device's socket.
    static constexpr mode_t kFolderMode = 0750;
    static constexpr mode_t kSocketMode = 0660;

private:
    friend class DevicePort;
    struct Connection {
        std::shared_ptr<DevicePort> port;
        HandleId handle;
        UniqueFd fd;
        std::multimap<uint64_t, size_t> pending; // request tag -> bytes it holds
        size_t pendingBytes = 0;
        bool paused = false;
    };
    void enable(DevicePort& port, bool enabled);
    void poweredDown(DevicePort& port);
    void accept(DevicePort& port);
    void onConnection(int fd, short revents);
    void dropConnection(int fd);
    void settle(Connection& c, uint64_t tag);
    void deliver(DevicePort& port, std::vector<Completion>& completions);

    EventLoop& loop_;
    std::string dir_;
    gid_t group_;
    std::set<DevicePort*> sleeping_; // still powering down for a system sleep
    std::function<void()> sleepDone_;
    std::map<DevicePort*, std::shared_ptr<DevicePort>> ports_;
    std::map<int, Connection> connections_;
};

} // namespace vkusbh
