// The running-application guard: which applications are open, whether a folder
// name belongs to one of them, and the reasons shown for blocked items.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "platform/platform.h"

namespace velmora::scanner {


// Builds the records from what the workspace reports: skips entries without a
// bundle identifier and this process, keeps system order.
std::vector<RunningApp> runningAppsFrom(const std::vector<platform::ProcessApp>& reported, int ownPid);
std::vector<RunningApp> collectRunningApps(const platform::Platform& platform);

// displayName of the first application whose bundle identifier or name the
// folder name matches by the five rules, or nothing.
std::optional<std::string> runningAppName(std::string_view folderName, const std::vector<RunningApp>& apps);

bool isXcodeRunning(const std::vector<RunningApp>& apps);

// Unicode default lower-casing, independent of the locale.
std::string lowercased(std::string_view text);
// Count of user-perceived characters (extended grapheme clusters).
std::size_t perceivedLength(std::string_view text);

}  // namespace velmora::scanner
