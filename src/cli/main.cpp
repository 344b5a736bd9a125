// velmora-cli: the same engine without a window.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/report.h"
#include "layouts/profile.h"

namespace {

std::string usageText() {
    return "Usage: velmora-cli COMMAND [OPTIONS]\n"
           "       velmora-cli --version | --help | help COMMAND\n"
           "\n" +
           std::string(velmora::sharedWords().programSummary) +
           "\n"
           "\n"
           "Commands:\n"
           "  scan     list the findings by tier, then the tips\n"
           "  clean    clean a selection of findings after confirmation\n"
           "  usage    map the whole home folder, biggest folders first\n"
           "\n"
           "'velmora-cli COMMAND --help' lists the options of a command.\n";
}

int run(std::vector<std::string> args) {
    using velmora::cli::UsageError;
    if (args.empty()) throw UsageError("missing command: scan, clean or usage (try 'velmora-cli --help')");
    const std::string cmd = args.front();
    args.erase(args.begin());
    if (cmd == "scan") return velmora::cli::runScan(args);
    if (cmd == "clean") return velmora::cli::runClean(args);
    if (cmd == "usage") return velmora::cli::runUsage(args);
    if (cmd == "help" && args.size() == 1) {
        if (args[0] == "scan") return velmora::cli::runScan({"--help"});
        if (args[0] == "clean") return velmora::cli::runClean({"--help"});
        if (args[0] == "usage") return velmora::cli::runUsage({"--help"});
    }
    if ((cmd == "--help" || cmd == "-h" || cmd == "help" || cmd == "--version") && !args.empty())
        throw UsageError("unexpected argument '" + velmora::cli::printable(args.front()) + "' after " + cmd);
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        velmora::cli::standardOutput().write(usageText());
        return 0;
    }
    if (cmd == "--version") {
        velmora::cli::standardOutput().write(velmora::cli::versionLine() + "\n");
        return 0;
    }
    if (cmd.starts_with("-"))
        throw UsageError("the command comes first: velmora-cli scan|clean|usage " + velmora::cli::printable(cmd) + " ...");
    throw UsageError("unknown command '" + velmora::cli::printable(cmd) + "' (scan, clean or usage; try 'velmora-cli --help')");
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away shows as EPIPE on the next write, which ends the
    // output quietly, instead of a signal that would end the program mid-way.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const velmora::cli::UsageError& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", velmora::cli::printable(e.what()).c_str());
        return 2;
    } catch (const velmora::cli::OutputError& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", e.what());
        return 1;
    }
}
