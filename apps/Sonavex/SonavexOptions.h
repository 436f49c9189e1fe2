// The command line of Sonavex: [scene file] [/S[#]] [/V[#]] [/X] [/Z].
#pragma once

struct SonavexOptions {
    int verbose = 0;
    int virtualSources = -1; // 0 draws no reflection lines
    bool maximised = false;
    int audio = -1;
    const char* scenePath = nullptr; // the first argument, whatever it is
};

// False for an option letter that is not handled.
bool ParseSonavexOptions(int argc, char** argv, SonavexOptions& options);
void PrintSonavexUsage(const char* program, const SonavexOptions& options);
