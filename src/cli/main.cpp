// velmora-cli: the same engine without a window.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "present/presenter.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/report.h"
#include "layouts/profile.h"
#include "layouts/words.h"
#include "model/language.h"

namespace {

using velmora::fill;
using velmora::translated;

constexpr const char* kProgram = "velmora-cli";

std::string usageText() {
    return velmora::present::Presenter::helpPage({
        // TRANSLATORS: %1 is the program's name; --version, --help and help stay as they are. Keep the
        // second line's program under the first's.
        .usage = fill(translated("Usage: %1 COMMAND [OPTIONS]\n"
                                 "       %1 --version | --help | help COMMAND"),
                      kProgram),
        .about = {velmora::sharedWords().programSummary},
        // The commands' names stay as they are, in a column of their own.
        .tables = {{translated("Commands:"),
                    {{"scan", translated("list the findings by tier, then the tips")},
                     {"clean", translated("clean a selection of findings after confirmation")},
                     {"usage", translated("map the whole home folder, biggest folders first")}},
                    9}},
        // TRANSLATORS: %1 is the program's name; --help stays as it is.
        .notes = {fill(translated("'%1 COMMAND --help' lists the options of a command."), kProgram)},
    });
}

int run(std::vector<std::string> args) {
    using velmora::cli::UsageError;
    if (args.empty())
        // TRANSLATORS: scan, clean and usage are the commands' names; %1 is the program's.
        throw UsageError(fill(translated("missing command: scan, clean or usage (try '%1 --help')"), kProgram));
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
        throw UsageError(
            // TRANSLATORS: %1 is the word given, %2 what it followed (--help, -h, help or --version).
            fill(translated("unexpected argument '%1' after %2"), velmora::cli::printable(args.front()), cmd));
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        velmora::cli::standardOutput().write(usageText());
        return 0;
    }
    if (cmd == "--version") {
        velmora::cli::standardOutput().write(velmora::cli::versionLine() + "\n");
        return 0;
    }
    if (cmd.starts_with("-"))
        // TRANSLATORS: %1 is the program with its commands ("velmora-cli scan|clean|usage"), %2 the option given
        // first.
        throw UsageError(fill(translated("the command comes first: %1 %2 ..."),
                              std::string(kProgram) + " scan|clean|usage", velmora::cli::printable(cmd)));
    // TRANSLATORS: %1 is the word given; scan, clean and usage are the commands' names, %2 the program's.
    throw UsageError(fill(translated("unknown command '%1' (scan, clean or usage; try '%2 --help')"),
                          velmora::cli::printable(cmd), kProgram));
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away shows as EPIPE on the next write, which ends the
    // output quietly, instead of a signal that would end the program mid-way.
    std::signal(SIGPIPE, SIG_IGN);
    // JSON is a contract, not a text: it is written in English, with plain
    // numbers and dates, whatever language the user speaks.
    const std::vector<std::string> words(argv + 1, argv + argc);
    // (The options may be shortened, as long as no other starts the same.)
    const bool json = std::any_of(words.begin(), words.end(), [](const std::string& word) {
        return word.size() >= 3 && std::string_view("--json").starts_with(word);
    });
    if (json) velmora::speakEnglish();
    else velmora::speakUserLanguage();
    try {
        return run(words);
    } catch (const velmora::cli::UsageError& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", velmora::cli::printable(e.what()).c_str());
        return 2;
    } catch (const velmora::cli::OutputError& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", e.what());
        return 1;
    }
}
