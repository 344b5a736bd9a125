// What the three programs (velmora, velmora-cli, velmora-shot) take alike:
// the home folder to read, the layout, running applications from a file and
// other tool paths, each checked the same way with the same error texts, and
// the platform they name.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/args.h"
#include "layouts/profile.h"
#include "model/records.h"
#include "platform/linux_platform.h"

namespace velmora::launch {

struct LaunchOptions {
    // Resolved as the kernel resolves it (see applyLaunchOption).
    std::optional<std::string> home;
    std::optional<std::string> appsFile;
    std::map<platform::Tool, std::string> tools;
    // Whose home-folder layout is read: the host's unless --layout says otherwise.
    const LayoutProfile* profile = &profileFor(hostLayout());
};

// The shared options, as each program lists them in its help.
OptionDef homeOptionDef();
OptionDef layoutOptionDef();
OptionDef appsOptionDef();
OptionDef toolOptionDef();
OptionDef helpOptionDef();
OptionDef versionOptionDef();

// Applies one shared option by its long name ("home", "apps", "tool",
// "layout") with its value; throws UsageError for a bad value: a --home that
// is not an existing folder other than the root (after its links and ".."
// are resolved; the resolved path is what `out` keeps), a --tool that is not
// NAME=PATH with a known NAME and an absolute PATH, the same tool twice, an
// unknown layout. False when `name` is not one of them.
bool applyLaunchOption(std::string_view name, const std::string& value, LaunchOptions& out);

// The platform the options name. The system's places outside the home folder
// are read under VELMORA_SYSTEM_ROOT where that is set (throws UsageError
// unless it is an absolute path to a folder), else under "/"; measuring
// them may take VELMORA_OUTSIDE_DEADLINE seconds where that is set (throws
// UsageError unless it is a number from 0.1 to 86400), else 60.
std::unique_ptr<platform::LinuxPlatform> makePlatform(const LaunchOptions& options);

// The running applications: from --apps FILE (a JSON list of {"bundleID", "name"}),
// else the ones really running. Throws UsageError for an unreadable or malformed file,
// one larger than 4 MB, or anything but a regular file.
std::vector<RunningApp> loadRunningApps(const LaunchOptions& options, const platform::Platform& platform);

}  // namespace velmora::launch
