#include "cli/options.h"

#include <unistd.h>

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
        return launch::applyLaunchOption(name, value, out);
    }
    return true;
}

ScanOutput scanWithProgress(const CommonOptions& options, const platform::Platform& platform,
                            const std::string& mapRoot, bool withOutside) {
    ScanOutput out;
    // The progress line is drawn from here and its own thread; the scan runs on the work stack.
    std::optional<ProgressLine> line;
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
        out.usage->outsideMeasured = true;
    }
    return out;
}

CleanResult cleanSession(const platform::Platform& platform, const cleaner::CleanSession& session,
                         std::vector<cleaner::FailedItem>* failed) {
    CleanResult result;
    platform::runWithStack(platform::kWorkStackBytes, [&] { result = session.run(platform, failed); });
    return result;
}

}  // namespace velmora::cli
