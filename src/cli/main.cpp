// velmora-cli: the same engine without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"

namespace {

const char* kUsage =
    "Usage: velmora-cli COMMAND [OPTIONS]\n"
    "\n"
    "Shows where the space in your home folder went and clears what is safe to clear.\n"
    "\n"
    "Commands:\n"
    "  scan     list the findings by tier, then the tips\n"
    "  clean    clean a selection of findings after confirmation\n"
    "\n"
    "Common options:\n"
    "  --home DIR          scan DIR instead of your home folder\n"
    "  --json              print JSON instead of text\n"
    "  --apps FILE         running applications from a JSON list of {\"bundleID\", \"name\"}\n"
    "  --tool NAME=PATH    another path for xcrun, mdfind or gio\n"
    "  --layout NAME       read the home folder as on macos or linux (default: this system's)\n"
    "\n"
    "clean options:\n"
    "  --dry-run           print the plan and change nothing\n"
    "  --yes               do not ask for confirmation\n"
    "  --category ID       select every selectable item of a category (repeatable)\n"
    "  --preselected       select what the scan pre-selects\n"
    "\n"
    "  -h, --help          show this help\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs("velmora-cli: missing command (try --help)\n", stderr);
        return 2;
    }
    const std::string cmd = args.front();
    args.erase(args.begin());
    try {
        if (cmd == "--help" || cmd == "-h" || cmd == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (cmd == "scan") return velmora::cli::runScan(args);
        if (cmd == "clean") return velmora::cli::runClean(args);
        throw velmora::cli::UsageError("unknown command '" + cmd + "' (try --help)");
    } catch (const velmora::cli::UsageError& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", e.what());
        return 2;
    }
}
