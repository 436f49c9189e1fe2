// Duolis: four listener slots, live inputs or waves, one source on an ellipse.
#include "console/Console.h"
#include "qsa_api.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {
struct Flags {
    bool turn = false;     // X: listener 2 turned half round
    bool intercom = false; // I: waves in place of the intercom inputs
    bool radio = false;    // R: waves in place of the radio inputs
};
} // namespace

// Returns false when the usage text was printed.
bool two_listener_parse_flags(int argc, char** argv, Flags* flags) {
    // Just the first letter after '/' or '-' counts, in either case, and arguments without such a
    // prefix are skipped. An unknown letter, or a prefix on its own, prints the usage text.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '/' && argv[i][0] != '-') continue;
        switch (std::toupper(static_cast<unsigned char>(argv[i][1]))) {
        case 'X':
            flags->turn = true;
            break;
        case 'I':
            flags->intercom = true;
            break;
        case 'R':
            flags->radio = true;
            break;
        default:
            std::printf(
                "\n%s\n\nUSAGE:> %s [/flag] ...\n\n  Valid flags:\n\t X \t turns listener 2 "
                "half turn\n\t I \t replaces INTERCOM with wavefiles\n\t R \t replaces "
                "RADIOA&B with wavefiles\n",
                "PRAXO project 1 simulator", argv[0]);
            return false;
        }
    }
    return true;
}

int two_listener_main(int argc, char** argv) {
    Flags f;
    if (!two_listener_parse_flags(argc, argv, &f)) return 0;
    // One qsa_init for each of the four listener slots, 64 to 67.
    for (int head = 64; head <= 67; ++head) qsa_init(12, head, 5, 0x8000);
    std::printf("\n\nLoading wavefiles for 2 listeners ... ");
    // A handle stays null when a live input takes the wave's place; the closing loop at the end
    // relies on that.
    QsaWaveHandle *velkor = nullptr, *hihat = nullptr, *u2 = nullptr, *fatvirus = nullptr;
    // Sources 0 and 1 take live inputs 1 and 2, or else their waves; sources 2 and 3 below do the
    // same with inputs 3 and 4. Source 4 is a wave in either case.
    if (!f.intercom) {
        qsa_select_source(0, 1);
        qsa_select_source(1, 2);
    } else {
        std::printf("\nLoading wavefiles to replace INTERCOM ... ");
        velkor = qsa_open_wave("velkor", 1);
        hihat = qsa_open_wave("hihat", 1);
    }
    if (!f.radio) {
        qsa_select_source(2, 3);
        qsa_select_source(3, 4);
    } else {
        std::printf("\nLoading wavefiles to replace RADIOA&B ... ");
        u2 = qsa_open_wave("u2", 1);
        fatvirus = qsa_open_wave("fatvirus", 1);
    }
    QsaWaveHandle* chopper = qsa_open_wave("chopper", 1);
    std::printf("\nSetting initial source positions ... ");
    const float places[5][6] = {{0, 25, 0, 0, 0, 0},
                                {0, -25, 0, 0, 0, 0},
                                {-20, 10, 0, 0, 0, 0},
                                {-20, -10, 0, 0, 0, 0},
                                {25, 0, 0, 0, 0, 0}};
    for (int s = 0; s < 5; ++s) qsa_locate_source(s, places[s]);
    if (f.turn) {
        std::printf("\nTurning the second listener BACKWARDS ... ");
        // Listeners count from 0, so 1 is the second one; the fourth value is an angle in radians,
        // here half a turn.
        const float back[6] = {0, 0, 0, 3.1415927f, 0, 0};
        qsa_locate_head(1, back);
    }
    qsa_ctrl_wave(4, chopper, 6, nullptr);
    qsa_amplfy_source(-1, 0.0f);
    qsa_update_audio();
    std::printf("\nRunning (any key to exit) ... \n");
    std::fflush(stdout);
    for (long c = 0; !ConsoleKeyHit(); ++c) {
        // Runs from -pi up to just below pi in 900 passes of 0.4 degrees: c = 0 gives -pi, c = 450
        // gives 0 and c = 900 starts over.
        double theta = double((8 * c) % 7200 - 3600) / 3600.0 * M_PI;
        // An ellipse with half-axes of 15 in x and 20 in y: the source starts at (-15, 0) and is
        // at (0, -20) after 225 passes.
        const float pose[6] = {
            float(15 * std::cos(theta)), float(20 * std::sin(theta)), 0, 0, 0, 0};
        qsa_locate_source(4, pose);
        // Pass 0 counts too, so this is also what first starts the two intercom waves; after that
        // they are triggered again every 120 passes.
        if (f.intercom && c % 120 == 0) {
            qsa_ctrl_wave(0, velkor, 6, nullptr);
            qsa_ctrl_wave(1, hihat, 6, nullptr);
        }
        if (f.radio) {
            // The two radio waves take turns within a cycle of 242 passes, at 80 and 161 and then
            // at 322 and 403, so they are never triggered in the same pass.
            if (c % 242 == 80) qsa_ctrl_wave(2, u2, 5, nullptr);
            if (c % 242 == 161) qsa_ctrl_wave(3, fatvirus, 5, nullptr);
        }
        qsa_update_audio();
        std::printf("\r%8.2f", theta);
        std::fflush(stdout);
        qsa_client_nap(200);
    }
    // The waves are closed before qsa_end, and handles left null are passed over.
    for (QsaWaveHandle* h : {velkor, hihat, u2, fatvirus, chopper})
        if (h) qsa_close_wave(h);
    qsa_end();
    return 0;
}

int main(int argc, char** argv) {
    return two_listener_main(argc, argv);
}
