// Fake command-line tools for the cleaner's tests: small shell scripts.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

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

}  // namespace velmora::cleaner::testtools
