// The companion's commands. Each takes the arguments after its name and
// returns the exit status; a bad command line throws UsageError.
#pragma once

#include <string>
#include <vector>

namespace velmora::cli {

int runScan(const std::vector<std::string>& args);
int runClean(const std::vector<std::string>& args);
int runUsage(const std::vector<std::string>& args);

}  // namespace velmora::cli
