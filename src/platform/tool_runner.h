// Running a command-line tool: the one way the engine starts another program.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmora::platform {

struct ToolOutput {
    int status = -1;         // exit status; -1 when the tool could not be started or was stopped
    std::string output;      // standard output, invalid UTF-8 replaced by U+FFFD
    bool timedOut = false;   // stopped at its deadline
    bool overflowed = false; // stopped for writing more than its limit
};

// Runs an executable with exactly these arguments: no shell, environment and
// working folder inherited, standard error discarded.
//
// The tool runs in a process group of its own. When it has not closed its
// standard output and exited by the deadline, or writes more than the output
// limit, the whole group is killed and the result is status -1 with no output.
// A tool that leaves a child holding its output open counts as not finished.
ToolOutput runTool(const std::string& path, const std::vector<std::string>& arguments,
                   const ToolLimits& limits);
// With the longest limits (those for erasing).
ToolOutput runTool(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace velmora::platform
