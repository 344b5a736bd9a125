/*
 * Answers from public fields that a test fills in, falling back when a field holds nothing for the
 * question: to nullopt, to a default, to a path under the home for tools, or to the real file
 * system for dates. Fields are read at call time, so a test can change them between calls.
 */
#include "support/fake_platform.h"

#include <sys/stat.h>

namespace velmora::testing {

// home and trash are declared before desktop and systemRoot, so they are ready when those are
// built from them. Changing home later updates neither.
FakePlatform::FakePlatform(std::string h, std::string t)
    : home(std::move(h)),
      trash(std::move(t)),
      desktop(platform::DesktopHome{home, home + "/" + trash}),
      systemRoot(home + ".no-system") {}

std::optional<std::string> FakePlatform::folderVariable(std::string_view name) const {
    // A variable set to an empty string counts as unset.
    if (auto it = variables.find(name); it != variables.end() && !it->second.empty()) return it->second;
    return std::nullopt;
}

std::string FakePlatform::systemPlace(std::string_view absolute) const {
    return platform::standardizePath(systemRoot + "/" + std::string(absolute));
}

std::string FakePlatform::toolPath(platform::Tool tool) const {
    if (auto it = tools.find(tool); it != tools.end()) return it->second;
    return home + "/.no-such-tool/" + platform::toolName(tool);
}

std::vector<platform::HeldPath> FakePlatform::heldPaths(const std::string& folder) const {
    std::vector<platform::HeldPath> out;
    for (const auto& h : held) {
        // The added slash keeps siblings out: "/h/a" matches "/h/a/b" but not "/h/ab". Pass the
        // folder without a trailing slash.
        if (h.path == folder || h.path.starts_with(folder + "/")) out.push_back(h);
    }
    return out;
}

std::optional<std::string> FakePlatform::applicationDisplayName(std::string_view bundleId) const {
    if (auto it = appNames.find(bundleId); it != appNames.end()) return it->second;
    return std::nullopt;
}

std::optional<platform::FileDates> FakePlatform::fileDates(const std::string& path) const {
    // Injected dates win before the disk is touched, so the path need not exist.
    if (auto it = dates.find(path); it != dates.end()) return it->second;
    struct stat st;
    // lstat gives a link's own dates, not its target's.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    auto tp = [](const timespec& ts) {
        return platform::TimePoint(std::chrono::duration_cast<platform::TimePoint::duration>(
            std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
    };
    return platform::FileDates{tp(st.st_atim), tp(st.st_mtim), addedDate ? *addedDate : tp(st.st_ctim)};
}

platform::ToolLimits FakePlatform::toolLimits(platform::ToolTask task) const {
    if (auto it = limits.find(task); it != limits.end()) return it->second;
    return platform::defaultToolLimits(task);
}

std::optional<std::string> FakePlatform::readSystemFile(const std::string& path) const {
    if (auto it = systemFiles.find(path); it != systemFiles.end()) return it->second;
    return std::nullopt;
}

std::vector<std::optional<std::string>> FakePlatform::applicationsNamedLike(
    const std::vector<std::string>& folderNames) const {
    return platform::namesForFolders(desktopEntries, folderNames);
}

}  // namespace velmora::testing
