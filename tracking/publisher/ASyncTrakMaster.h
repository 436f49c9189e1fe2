// The writing side of the tracking shared memory: opens every bin afresh and marks it active,
// writes the frame while the caller holds the bin's mutex, stamps its times and signals it.
#pragma once

#include "ASyncTrak.h"

class ASyncTrakMaster : public ASyncTrak {
public:
    explicit ASyncTrakMaster(int id = 0, int bins = 1) : ASyncTrak(id, bins) {}
    ~ASyncTrakMaster() override;

    // The base Secure; on success time_in = CurrentTime.
    bool Secure(int ms) override;
    // The base Release, then wakes the readers of frames published under the mutex.
    bool Release() override;
    // Marks every open bin inactive, then closes everything.
    bool close_all() override;

    // Writers of the current bin; the caller holds its mutex.
    bool SetTimeIn(double t);
    // count = count when not 0, else count + 1; time_out = CurrentTime; then SignalData.
    bool Publish(unsigned count);
    // Sets the current bin's event. Under the mutex the waiting readers are woken once it is
    // released, so that they do not wake to find it still held.
    bool SignalData();
    bool SetFlags(unsigned value);
    bool SetFlag(int bit);
    bool ClearFlag(int bit);
    bool Set(int station, const vctr6& v);
    bool Set(int station, const vctr3& p);
    bool Set(int station, const euler& e);
    bool Set(int station, const quaternion& q);
    bool SetStationMask(unsigned mask);
    bool SetComponents(unsigned components);
    bool SetUnits(unsigned units);
    bool SetSampleRate(double hz);
    bool SetDigiState(unsigned bits, unsigned mask);
    bool SetDigiState(int bit, bool on);
    // Copies at most 127 characters and terminates them; false for a null or empty text.
    bool SetDescriptor(const char* text);

private:
    bool open_bin(int bin) override;
    void wake_readers();

    unsigned pendingWakes_ = 0; // bins whose event was set under the mutex
};
