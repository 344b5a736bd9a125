// The reference statement of the path safety rule used by the fuzzer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::fuzzing {

struct Home {
    const char* home;
    const char* trash;
};

enum class Rules { mac, linux };

using Parts = std::vector<std::string>;

// Components of an absolute path after "." and ".." are applied; false for a
// relative path.
bool components(std::string_view path, Parts& out);

bool referenceIsSafe(std::string_view path, const Home& h, Rules rules);

}  // namespace velmora::fuzzing
