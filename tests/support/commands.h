// Running the real tools a test builds its fixture with (git, cmake, python),
// the way a person would run them in a terminal, with a home of the test's own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// Whether a program of this name is on the PATH.
bool hasCommand(const std::string& name);

// Runs `argv` (looked up on the PATH) in `folder`, with HOME set to `home` and
// `env` added to the environment; standard error is discarded. Its standard
// output, or nothing when it could not start or did not exit with 0.
std::optional<std::string> runCommand(const std::vector<std::string>& argv, const std::string& folder,
                                      const std::string& home, const std::map<std::string, std::string>& env = {});

// What `du -scB1` counts of `paths` (absolute) together, with `options`
// before them ("--one-file-system"); nothing where du is missing or fails.
std::optional<std::int64_t> duBytes(const std::vector<std::string>& paths, const std::vector<std::string>& options = {});

// What `du -sB1` counts of each of `paths` given together: a file with
// several links (or a path given twice) only in the first that holds it.
// Folders it could not read count their own blocks, as du says; nothing
// where du is missing or fails otherwise.
std::optional<std::vector<std::int64_t>> duEach(const std::vector<std::string>& paths,
                                                const std::vector<std::string>& options = {});

}  // namespace velmora::testing
