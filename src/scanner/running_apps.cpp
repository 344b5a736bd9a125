// Placeholder until the running-application guard lands.
#include "scanner/running_apps.h"

namespace velmora::scanner {

std::vector<RunningApp> runningAppsFrom(const std::vector<platform::ProcessApp>&, int) { return {}; }
std::vector<RunningApp> collectRunningApps(const platform::Platform&) { return {}; }
std::optional<std::string> runningAppName(std::string_view, const std::vector<RunningApp>&) { return std::nullopt; }
bool isXcodeRunning(const std::vector<RunningApp>&) { return false; }
std::string lowercased(std::string_view text) { return std::string(text); }
std::size_t perceivedLength(std::string_view text) { return text.size(); }

}  // namespace velmora::scanner
