// Blocked while in use, by what processes hold: an item is in use when a
// process has a file open, its working folder or a mapped file at or below
// it. Matched by path, and by identity for what /proc could only name by
// device and inode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace velmora::platform {

class HeldFiles {
public:
    HeldFiles() = default;
    explicit HeldFiles(std::vector<HeldPath> held);

    // The program that holds `path` or something below it, or nothing. When
    // some held file is known only by identity, the tree at `path` is walked
    // (without following links or crossing onto another device) to look for it.
    // Of several programs, the same one on every scan, whichever process
    // started first: one a desktop entry names before one it does not, then
    // the first by name.
    std::optional<std::string> holderOf(std::string_view path) const;

    bool empty() const { return byPath_.empty() && byIdentity_.empty(); }

private:
    std::vector<HeldPath> byPath_;      // by path, then process id
    std::vector<HeldPath> byIdentity_;  // by device and inode, then process id
};

}  // namespace velmora::platform
