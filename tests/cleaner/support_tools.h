// Fake command-line tools for the cleaner's tests: small shell scripts.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "scanner/tool_runner.h"

namespace velmora::cleaner::testtools {

// Writes an executable script and returns its path.
inline std::string script(const std::string& path, const std::string& body) {
    {
        std::ofstream out(path);
        out << "#!/bin/sh\n" << body << "\n";
    }
    ::chmod(path.c_str(), 0755);
    return path;
}

// Whether child processes can be run at all in this build (the tool runner
// may still be a stand-in that starts nothing).
inline bool toolsRun() { return scanner::runTool("/bin/true", {}).status == 0; }

}  // namespace velmora::cleaner::testtools
