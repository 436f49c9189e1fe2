/*
 * Runs the shared player switch parser with this player's rules and accepts the command line only
 * if no switch failed and no word is left over.
 */
#include "MerrodinOptions.h"

#include "SwitchParser.h"

const char* const kMerrodinUsageCaption = "Usage ZorlaLaunch 1.140";

namespace {

const char kUsage[] = "\n\nUsage: Merrodin [/F Filename] [/L-] [/P] \n"
                      "\t/F\tSpecify initial play list or sequence\n"
                      "\t/L-\tDisable looping\n"
                      "\t/P\tPlaylist mode\n"
                      "\t/J #\tUse joystick port # for button controls.\n";

const PlayerSwitchRules kRules = {"\t<Need excatly one filename>", false};

} // namespace

MerrodinSwitches ProcessMerrodinSwitches(SwitchParser& p, const std::string& commandLine) {
    MerrodinSwitches r;
    bool usage = false;
    if (p.Remaining() > 0) usage = !ProcessPlayerSwitches(p, kRules, r.options, r.parsed);
    const std::string remaining = p.ListRemaining();
    // Leftovers count even when every known switch was good, so one stray word refuses the whole
    // line. The usage text is built only then.
    r.ok = !usage && remaining.empty();
    if (!r.ok) r.usageText = PlayerUsageText(commandLine, kUsage, r.parsed, remaining);
    return r;
}
