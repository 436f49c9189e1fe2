/*
 * Picks the ui options out of a program's arguments and leaves the rest, in order, for the program
 * itself.
 */
#include "Program.h"

#include <cstdio>

namespace vkui {

bool ParseUiOptions(std::vector<std::string>& args, UiOptions& o, std::string& error) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--ui-dump") {
            o.dump = true;
        } else if (a == "--ui-model") {
            o.model = true;
        } else if (a == "--ui-script" || a == "--ui-pos") {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            const std::string& v = args[++i];
            if (a == "--ui-script") {
                o.script = v;
            } else {
                char tail = 0;
                // The %c catches what follows the numbers: "10,20" converts two values and passes,
                // "10,20x" three and "10" one, so both are refused.
                if (std::sscanf(v.c_str(), "%d,%d%c", &o.x, &o.y, &tail) != 2) {
                    error = "--ui-pos takes X,Y";
                    return false;
                }
                o.hasPos = true;
            }
        } else {
            rest.push_back(a);
        }
    }
    // args changes only here, so a failed parse leaves it whole.
    args = rest;
    return true;
}

} // namespace vkui
