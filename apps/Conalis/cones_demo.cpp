// Conalis: two noise sources opposite each other move over the cones of confusion about the
// interaural axis.
#include "DemoStatus.h"
#include "console/Console.h"

#include <cmath>

namespace {
constexpr int kFailed = 1;
}

int cones_demo_main(int, char**) {
    using namespace demo;
    std::printf("\nCONALIS - QSA_VANE API example application\n");
    const char* names[2] = {"test\\pinknoise.wav", "test\\whitenoise.wav"};
    QsaWaveHandle* waves[2] = {};
    // A file that does not open leaves a null handle and the loop goes on, so both results are
    // printed; the handles are tested after qsa_init.
    for (int i = 0; i < 2; ++i) {
        announceOpenWave(names[i], 0);
        waves[i] = qsa_open_wave(names[i], 0);
        std::printf("%s.\n", waves[i] ? "success" : "FAILED\a");
        flush();
    }
    announceInit(12, 0, 2, 0x18004);
    if (qsa_init(12, 0, 2, 0x18004) < 1) {
        std::printf("\n");
        return kFailed;
    }
    success();
    int status = 0;
    // Without both waves the motion is skipped, but control still reaches closeListener at the
    // end, because the listener is already open here.
    if (!waves[0] || !waves[1]) {
        std::printf("\nWave files refused to open.");
        status = kFailed;
    } else {
        std::printf("\nTwo sound sources orbit on opposite sides about the interaural axis.\n"
                    "The cone angle is the angle from the interaural axis; the orbit angle is\n"
                    "the place on that cone. The sources stand opposite each other, on a line\n"
                    "through the centre of the head.\n");
        const float zero[6] = {0, 0, 0, 0, 0, 0};
        locateHead(0, zero);
        for (int s = 0; s < 2; ++s) {
            announceCtrlWave(s, waves[s], 6);
            int r = qsa_ctrl_wave(s, waves[s], 6, nullptr);
            std::printf(r >= 1 ? "looping.\n" : "open BUT UNABLE TO PLAY.\n");
        }
        const float left[6] = {0, 1, 0, 0, 0, 0}, right[6] = {0, -1, 0, 0, 0, 0};
        locateSource(0, left);
        locateSource(1, right);
        qsa_update_audio();
        qsa_client_nap(1000);
        std::printf("\nEntering simulation loop ...");
        std::printf(
            "\n\t -- Press SpaceBar to pause and continue motion -- \n\t -- Press Any Other "
            "Key to Exit -- \n");
        flush();
        for (long n = 0;; ++n) {
            // A space leads to a second read, which holds the loop until another key comes; a
            // second space resumes, any other key leaves. n stands still meanwhile, so the motion
            // goes on from the same place.
            if (ConsoleKeyHit()) {
                int key = ConsoleGetKey();
                if (key != ' ') break;
                if (ConsoleGetKey() != ' ') break;
            }
            // 1.5 degrees per pass, wrapped to the range from -180 to 180: pass 100 gives 150 and
            // pass 140 gives -150.
            double orbit = std::fmod(n * 0.02617993877991494 + M_PI, 2 * M_PI) - M_PI;
            // The integer division moves the cone on by 10 degrees after each full orbit of 240
            // passes: 10 for passes 0 to 239, then 20.
            long k = n / 240 + 1;
            double w = std::fmod(k * 0.17453292519943295 + M_PI, 2 * M_PI) - M_PI;
            // Folds the angle with an offset of 89.1 degrees: 90 stays 90, 100 becomes -80 and 180
            // becomes 0. An offset of exactly 90 would put 90 itself on the wrapping point.
            double cone = std::fmod(std::fabs(w) + 1.5550883635269477, M_PI) - 1.5550883635269477;
            std::printf("\rCone=%3.0f\tOrbit=%4.0f", cone * kRadToDeg, orbit * kRadToDeg);
            flush();
            // The point lies on the unit sphere with y as the interaural axis, so negating all
            // three coordinates gives the place exactly opposite for the second source.
            float x = float(std::sin(cone) * std::sin(orbit)), y = float(std::cos(cone)),
                  z = float(std::sin(cone) * std::cos(orbit));
            const float p0[6] = {x, y, z, 0, 0, 0}, p1[6] = {-x, -y, -z, 0, 0, 0};
            qsa_locate_source(0, p0);
            qsa_locate_source(1, p1);
            qsa_update_audio();
            qsa_client_nap(16);
        }
        std::printf("\nLoop exited.\n");
        for (auto* h : waves) {
            announceCloseWave(h);
            std::printf(qsa_close_wave(h) >= 1 ? "success.\n" : "UNABLE to close\n\a");
        }
        qsa_client_nap(1000);
    }
    closeListener(0, -1);
    std::printf("\n");
    return status;
}

int main(int argc, char** argv) {
    return cones_demo_main(argc, argv);
}
