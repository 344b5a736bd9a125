// What the command-line programs share: the common options, the platform and
// running applications they name, terminal-safe text, and the scan and clean
// on a thread with a known stack.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/layout.h"
#include "model/records.h"
#include "platform/linux_platform.h"

namespace velmora::cli {

// A bad command line: printed as one line, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CommonOptions {
    std::optional<std::string> home;
    std::optional<std::string> appsFile;
    std::map<platform::Tool, std::string> tools;
    bool json = false;
    // Whose home-folder layout is read: the host's unless --layout says otherwise.
    Layout layout = hostLayout();
};

// Consumes the common option at args[i] (--home DIR, --apps FILE,
// --tool NAME=PATH, --layout macos|linux, --json) and advances i past its value. False when
// args[i] is not a common option; throws UsageError for a bad value.
bool parseCommonOption(const std::vector<std::string>& args, std::size_t& i, CommonOptions& out);

std::unique_ptr<platform::LinuxPlatform> makePlatform(const CommonOptions& options);

// The running applications: from --apps FILE (a JSON list of {"bundleID", "name"}),
// else the ones really running. Throws UsageError for an unreadable or malformed file.
std::vector<RunningApp> loadRunningApps(const CommonOptions& options, const platform::Platform& platform);

// Text shown on a terminal with control characters (C0, DEL, C1 written as
// UTF-8) replaced by "?", so a file name cannot move the cursor or change colours.
std::string printable(const std::string& text);

// Scans with the given options, printing the stage lines on standard error
// when a person is watching it (a terminal). The scan runs on a thread with
// a stack of platform::kWorkStackBytes, as it does in the window.
ScanOutput scanWithProgress(const CommonOptions& options, const platform::Platform& platform);

// Cleans the items as the executor does, on a thread with the scan's stack.
CleanResult cleanItems(const platform::Platform& platform, const std::vector<CleanItem>& items, Layout layout);

}  // namespace velmora::cli
