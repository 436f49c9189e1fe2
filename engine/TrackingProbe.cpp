/*
 * Builds a device's name from the shared base, the device's index and bin 0, then opens that
 * shared memory object read-only. Without O_CREAT the open fails when it is missing.
 */
#include "TrackingProbe.h"

#include "ASyncTrak.h"
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

bool TrackingDeviceExists(int device) {
    if (device < 0 || device >= kTrakDevices) return false;
    std::string base = ASyncTrak::s_ShMemNameBase;
    base += ASyncTrak::s_NameIndexMap[device];
    base += ASyncTrak::s_NameIndexMap[0];
    int fd = ::shm_open(SharedMemory::ObjectName(base.c_str()).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
