// Blocked while in use, by what the user's processes hold: an item is in use
// when a process has a file open, its working folder or a mapped file at or
// below it. Read once per scan, matched by path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace velmora::scanner {

class InUse {
public:
    InUse() = default;
    explicit InUse(std::vector<platform::HeldPath> held);

    // The program that holds `path` or something below it, or nothing.
    std::optional<std::string> holderOf(std::string_view path) const;

private:
    std::vector<platform::HeldPath> held_;  // by path, then process id
};

}  // namespace velmora::scanner
