#pragma once

#include <string>
#include <vector>

namespace velmora::scanner {

struct ToolOutput {
    int status = -1;     // exit status; -1 when the tool could not be started
    std::string output;  // standard output, invalid UTF-8 replaced by U+FFFD
};

// Runs an executable with exactly these arguments: no shell, environment and
// working folder inherited, standard error discarded.
ToolOutput runTool(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace velmora::scanner
