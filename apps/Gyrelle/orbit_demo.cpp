// Gyrelle: one source orbits the listener at radius 50 while a second one stays put.
#include "DemoStatus.h"
#include "console/Console.h"

#include <cmath>

int orbit_demo_main(int, char**) {
    using namespace demo;
    std::printf("\nGYRELLE - QSA_VANE API example application\n");
    announceInit(12, 0, 2, 0x18000);
    if (qsa_init(12, 0, 2, 0x18000) < 1) {
        std::printf("\n\aGyrelle: qsa_init failed.\n\a");
        return -1;
    }
    success();
    // Every handle is checked as it is opened, so past the loop both entries are non-null.
    QsaWaveHandle* waves[2] = {};
    const char* names[2] = {"velkor.wav", "hihat.wav"};
    for (int i = 0; i < 2; ++i) {
        announceOpenWave(names[i], 1);
        waves[i] = qsa_open_wave(names[i], 1);
        if (!waves[i]) {
            std::printf("wave load error.\n\a");
            return -1;
        }
        success();
    }
    const float still[6] = {0, 0, 0, 0, 0, 0};
    const float second[6] = {0, -25, -5, 0, 0, 0};
    locateHead(0, still);
    locateSource(1, second);
    ctrlWave(0, waves[0], 6);
    ctrlWave(1, waves[1], 6);
    std::printf("\nEntering simulation loop  -- Press Any Key to Exit -- ... \n");
    flush();
    float a = 0;
    while (!ConsoleKeyHit()) {
        qsa_client_nap(16);
        // The source runs on a circle in the x-y plane, 5 above the listener: a = 0 gives (50, 0,
        // 5), and a quarter turn gives about (0, 50, 5).
        const float pose[6] = {50 * std::cos(a), 50 * std::sin(a), 5, 0, 0, 0};
        qsa_locate_source(0, pose);
        qsa_update_audio();
        std::printf("\rAzim:%5.0f", double(a) * kRadToDeg);
        // The status line ends in no newline, so without the flush it could sit in the buffer.
        flush();
        a = a + 0.01f;
        // One turn takes about 628 passes. Taking off 2 pi leaves the position as it was and keeps
        // the printed azimuth between -180 and 180.
        if (a > float(M_PI)) a = a - 6.2831855f;
    }
    std::printf("\nLoop exited.\n");
    ctrlWave(0, waves[0], 7);
    ctrlWave(0, waves[1], 7);
    closeWave(waves[0]);
    closeWave(waves[1]);
    closeListener(0, 0);
    qsa_client_nap(1000);
    return 0;
}

int main(int argc, char** argv) {
    return orbit_demo_main(argc, argv);
}
