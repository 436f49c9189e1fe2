// Sentrel: two listeners, each posed from its own head tracker read through the tracking
// shared memory. Exits 0 after a run that a key ended, 1 when anything failed.
#include "ASyncTrakSlave.h"
#include "DemoStatus.h"
#include "console/Console.h"

#include <memory>

namespace {
// The exit status for each failure, as main returns this value unchanged.
constexpr int kFailed = 1;
const char* const kDegree = "\xC2\xB0"; // the degree sign on a UTF-8 console

// Angles arrive in radians and are shown in degrees. The widths add up to 39 columns, 17 for the
// position, a space and 21 for the angles, to line up with the headings printed before the loop.
// The lead is either a carriage return, to overwrite the line, or the bar between the two
// trackers.
void printPose(const char* lead, const vctr6& p) {
    using demo::kRadToDeg;
    std::printf("%s%5.1f,%5.1f,%5.1f %6.1f%s%6.1f%s%6.1f%s", lead, double(p.x), double(p.y),
                double(p.z), p.yaw * kRadToDeg, kDegree, p.pitch * kRadToDeg, kDegree,
                p.roll * kRadToDeg, kDegree);
}
} // namespace

// Sound is set up before the trackers: both listeners, the wave, the positions, then playback.
// Each failure after a listener has opened closes it before returning.
int tracing_demo_main(int, char**) {
    using namespace demo;
    std::printf("\nSENTREL - QSA_VANE/VkASYNC API example application\n");
    for (int head = 0; head < 2; ++head) {
        announceInit(12, head, 1, 0x18000);
        int r = qsa_init(12, head, 1, 0x18000);
        if (r < 1) {
            std::printf("\nSentrel: qsa_init of Head %d failed, returned error(%d).\n\a", head + 1,
                        r);
            if (head > 0) qsa_close(0, -1); // the first listener is open
            return kFailed;
        }
    }
    success();
    announceOpenWave("FatVirus.wav", 0);
    QsaWaveHandle* wave = qsa_open_wave("FatVirus.wav", 0);
    if (!wave) {
        std::printf("wave load failure.\n\a");
        qsa_close(0, -1);
        return kFailed;
    }
    success();
    // Six values in the order x, y, z, yaw, pitch, roll, as in the arrays built in the loop. The
    // source sits 30 units along x from both heads.
    const float source[6] = {30, 0, 0, 0, 0, 0}, zero[6] = {0, 0, 0, 0, 0, 0};
    locateSource(0, source);
    locateHead(0, zero);
    locateHead(1, zero);
    ctrlWave(0, wave, 6);
    updateAudio();

    // Both are built with the same arguments; the Reset below gives each its own instrument
    // number, 0 or 1.
    std::unique_ptr<ASyncTrakSlave> slaves[2] = {std::make_unique<ASyncTrakSlave>(0, 1),
                                                 std::make_unique<ASyncTrakSlave>(0, 1)};
    for (int i = 0; i < 2; ++i) {
        std::printf("\tSelect ZET %d Instrument slave->Reset(%d)", i + 1, i);
        slaves[i]->Reset(i);
    }
    // Shared by the failures from here on, when both listeners are open. The slaves are freed by
    // their owners on return.
    auto fail = [&](void) {
        qsa_close(0, -1);
        return kFailed;
    };
    for (int i = 0; i < 2; ++i) {
        std::printf("\n\tAttempt slave->Open() ... ");
        if (!slaves[i]->Open()) {
            std::printf("FAILED to open ZET instrument %d\n", i);
            return fail();
        }
        std::printf("success.\n");
    }
    for (int i = 0; i < 2; ++i) {
        std::printf("\tSelect ZET Bin slave->CurrentBin(%d) ... ", 0);
        // The call returns the bin now in use, so anything but the requested 0 is a failure.
        if (slaves[i]->CurrentBin(0) != 0) {
            std::printf("FAILED to open bin %d\n", 0);
            return fail();
        }
        std::printf("success.\n");
    }
    for (int i = 0; i < 2; ++i) {
        std::printf("\tSelect ZET Station slave->StationMask(0x%04X) ... ", 1);
        unsigned mask = slaves[i]->StationMask();
        // Bit 0 stands for station 0. A mask of 0x5 passes, while 0x6 ends the run.
        if (!(mask & 1)) {
            std::printf("Requested station %d isn't in current station mask: 0x%X\n", 0, mask);
            std::printf("Make sure ZET is running, and is sending data to Instrument %d, Bin %d, "
                        "and Station %d\n",
                        i, 0, 0);
            return fail();
        }
        std::printf("success.\n");
    }
    std::printf("\n -- HEAD-TRACKING --");
    std::printf("\nEntering simulation loop  -- Press Any Key to Exit -- ... \n");
    std::printf(
        "-----------  Tracker 1 ----------------|-----------  Tracker 2 ----------------\n");
    std::printf(
        "< X >,< Y >,< Z >  <YAW>  <PTCH> <ROLL>|< X >,< Y >,< Z >  <YAW>  <PTCH> <ROLL>\n");
    std::printf(
        "---------------------------------------|---------------------------------------\n");
    flush();
    // The count of the last sample taken from tracker 1, which the wait uses to recognise a newer
    // one.
    unsigned last = 0;
    // Declared outside the loop so that a pass which cannot secure a tracker reuses its previous
    // pose.
    vctr6 pose1, pose2;
    // A key press is the one way to the zero exit status; a timeout leaves through fail.
    for (long pass = 0; !ConsoleKeyHit(); ++pass) {
        // Tracker 1 sets the pace. Tracker 2 is not waited for, and its current sample is taken on
        // each pass.
        if (!slaves[0]->WaitForNextData(last, 1000)) {
            std::printf("\nTimed out waiting for the next Tracker Sample.");
            flush();
            return fail();
        }
        if (slaves[0]->Secure(-1)) {
            slaves[0]->Get(0, pose1);
            // Read before the release, so that the count belongs with the pose just copied.
            last = slaves[0]->Count();
            slaves[0]->Release();
        }
        if (slaves[1]->Secure(-1)) {
            slaves[1]->Get(0, pose2);
            slaves[1]->Release();
        }
        const float h1[6] = {pose1.x, pose1.y, pose1.z, pose1.yaw, pose1.pitch, pose1.roll};
        const float h2[6] = {pose2.x, pose2.y, pose2.z, pose2.yaw, pose2.pitch, pose2.roll};
        // Both heads are placed before the single update, so one update covers the pair.
        qsa_locate_head(0, h1);
        qsa_locate_head(1, h2);
        qsa_update_audio();
        // Prints on passes 0, 20, 40 and so on, to keep console output from slowing the audio
        // updates.
        if (pass % 20 == 0) {
            printPose("\r", pose1);
            printPose("|", pose2);
            flush();
        }
    }
    std::printf("\nLoop exited.\n");
    closeListener(0, -1);
    qsa_client_nap(1000);
    return 0;
}

int main(int argc, char** argv) {
    return tracing_demo_main(argc, argv);
}
