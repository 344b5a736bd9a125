#include "cli/options.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "cleaner/cleaner.h"
#include "cli/progress.h"
#include "model/language.h"
#include "platform/threads.h"
#include "scanner/outside.h"
#include "scanner/scanner.h"

namespace velmora::cli {

std::vector<OptionDef> commonOptionDefs() {
    return {
        launch::homeOptionDef(),
        launch::layoutOptionDef(),
        {"json", 0, nullptr, false, N_("print JSON instead of text")},
        {"quiet", 'q', nullptr, false, N_("no progress line on a terminal")},
        launch::appsOptionDef(),
        launch::toolOptionDef(),
        launch::helpOptionDef(),
        launch::versionOptionDef(),
    };
}

bool applyCommonOption(std::string_view name, const std::string& value, CommonOptions& out) {
    if (name == "json") {
        out.json = true;
    } else if (name == "quiet") {
        out.quiet = true;
    } else {
        // CommonOptions derives from LaunchOptions, so the shared options land in the same object.
        return launch::applyLaunchOption(name, value, out);
    }
    return true;
}

ScanOutput scanWithProgress(const CommonOptions& options, const platform::Platform& platform,
                            const std::string& mapRoot, bool withOutside) {
    ScanOutput out;
    // The progress line is drawn from here and its own thread; the scan runs on the work stack.
    std::optional<ProgressLine> line;
    // Checks standard error, not standard output, so piping the result elsewhere still leaves the
    // progress visible.
    if (!options.json && !options.quiet && ::isatty(STDERR_FILENO)) line.emplace(STDERR_FILENO);
    platform::runWithStack(platform::kWorkStackBytes, [&] {
        const auto apps = loadRunningApps(options, platform);
        if (!line) {
            out = scanner::scan(platform, *options.profile, apps, {}, nullptr, mapRoot);
            return;
        }
        out = scanner::scan(platform, *options.profile, apps, [&line](const std::string& stage) { line->stage(stage); },
                            &line->counts(), mapRoot);
    });
    // What lies outside the home folder, for a map of all of it.
    if (withOutside && out.usage && out.usage->disk && out.usage->rootPath == out.usage->homePath) {
        if (line) line->stage(options.profile->words.outsideMeasuring);
        platform::runWithStack(platform::kWorkStackBytes, [&] {
            out.usage->outside = scanner::outsideOf(platform, *out.usage, line ? &line->counts() : nullptr);
        });
        // Set whatever the pass returned, so a reader can tell measured from not asked for.
        out.usage->outsideMeasured = true;
    }
    // Leaving the scope destroys the line, whose destructor erases it and joins its thread, so the
    // caller prints on a clean line.
    return out;
}

namespace {

// A signal that asked the program to end while it cleaned: the clean stops
// after the item it is removing.
std::atomic<bool> endAsked{false};
volatile std::sig_atomic_t endSignal = 0;

extern "C" void askToEnd(int signal) {
    endSignal = signal;
    endAsked.store(true, std::memory_order_relaxed);
}

// SIGTERM, SIGINT and SIGHUP caught while it lives; a second one ends the
// process at once, as if none had been caught. One the process was started
// ignoring (nohup) stays ignored.
class CatchingEndSignals {
public:
    CatchingEndSignals() {
        struct sigaction action {};
        action.sa_handler = askToEnd;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            caught_[i] = ::sigaction(kSignals[i], nullptr, &before_[i]) == 0 && before_[i].sa_handler != SIG_IGN &&
                         ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    ~CatchingEndSignals() {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            if (caught_[i]) ::sigaction(kSignals[i], &before_[i], nullptr);
    }
    CatchingEndSignals(const CatchingEndSignals&) = delete;
    CatchingEndSignals& operator=(const CatchingEndSignals&) = delete;

private:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
    std::array<struct sigaction, 3> before_{};
    std::array<bool, 3> caught_{};
};

}  // namespace

CleanResult cleanSession(const platform::Platform& platform, const cleaner::CleanSession& session,
                         std::vector<cleaner::FailedItem>* failed) {
    CleanResult result;
    const CatchingEndSignals catching;
    platform::runWithStack(platform::kWorkStackBytes, [&] { result = session.run(platform, failed, &endAsked); });
    return result;
}

void endIfAskedTo() {
    if (!endAsked.load(std::memory_order_relaxed)) return;
    const int signal = endSignal;
    std::fflush(nullptr);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace velmora::cli
