// What the command-line programs share: the common options and their checks,
// the platform and running applications they name, terminal-safe text, and
// the scan (with its progress on a terminal) and clean on a thread with a
// known stack.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/cleaner.h"
#include "cli/args.h"
#include "layouts/profile.h"
#include "model/records.h"
#include "model/text.h"
#include "platform/linux_platform.h"

namespace velmora::cli {

struct CommonOptions {
    // Resolved as the kernel resolves it (see applyCommonOption).
    std::optional<std::string> home;
    std::optional<std::string> appsFile;
    std::map<platform::Tool, std::string> tools;
    bool json = false;
    bool quiet = false;
    // Whose home-folder layout is read: the host's unless --layout says otherwise.
    const LayoutProfile* profile = &profileFor(hostLayout());
};

// The options both commands take, --help and --version included.
std::vector<OptionDef> commonOptionDefs();

// Applies one common option by its long name ("home", "apps", "tool",
// "layout", "json", "quiet") with its value; throws UsageError for a bad
// value: a --home that is not an existing folder other than the root (after
// its links and ".." are resolved; the resolved path is what `out` keeps), a
// --tool that is not NAME=PATH with a known NAME and an absolute PATH, the
// same tool twice, an unknown layout. False when `name` is not one of them.
bool applyCommonOption(std::string_view name, const std::string& value, CommonOptions& out);

std::unique_ptr<platform::LinuxPlatform> makePlatform(const CommonOptions& options);

// The running applications: from --apps FILE (a JSON list of {"bundleID", "name"}),
// else the ones really running. Throws UsageError for an unreadable or malformed file,
// one larger than 4 MB, or anything but a regular file.
std::vector<RunningApp> loadRunningApps(const CommonOptions& options, const platform::Platform& platform);

// Text shown on a terminal: what a file name holds cannot move the cursor,
// change colours or turn the line around (see velmora::printable).
using velmora::printable;

// Scans with the given options. When a person is watching (standard error is
// a terminal) and neither --json nor --quiet was given, shows the progress
// line. The scan runs on a thread with a stack of platform::kWorkStackBytes,
// as it does in the window.
ScanOutput scanWithProgress(const CommonOptions& options, const platform::Platform& platform);

// Cleans the items as the executor does, on a thread with the scan's stack;
// `failed`, when given, receives the items that failed (see cleaner::run).
CleanResult cleanItems(const platform::Platform& platform, const std::vector<CleanItem>& items,
                       const LayoutProfile& profile, std::vector<cleaner::FailedItem>* failed = nullptr);

}  // namespace velmora::cli
