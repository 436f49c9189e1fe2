// Looks for a tracking device's first bin without making it, so that asking about a device
// that no tracking server publishes leaves nothing behind.
#pragma once

// True when the shared record of bin 0 of the device (0 to 15) exists.
bool TrackingDeviceExists(int device);
