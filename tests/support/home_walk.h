// The scan's own walk of a fixture home (scanner::indexHome), and scan
// contexts over it: builders under test measure exactly as the program does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cleaner/safety.h"
#include "layouts/profile.h"
#include "platform/held_files.h"
#include "platform/platform.h"
#include "scanner/builders.h"
#include "scanner/walker.h"

namespace velmora::testing {

class WalkedHome {
public:
    WalkedHome(const platform::Platform& platform, const LayoutProfile& profile);

    // Walks the home folder again, as a scan does: call it once the fixture
    // is made, and after it changes.
    const scanner::HomeIndex& walk();
    const scanner::HomeIndex& index() const { return index_; }
    // A context as the scan gives its builders.
    scanner::ScanContext context(const platform::HeldFiles* inUse = nullptr) const;
    // What the walk measured at a path: what deleting it would free.
    std::int64_t bytesOf(const std::string& path) const { return index_.measure(path).bytes; }

private:
    const platform::Platform& platform_;
    const LayoutProfile& profile_;
    std::optional<cleaner::SafetyCheck> safety_;  // read when walked, as the scan reads it
    scanner::Walker walker_;
    scanner::HomeIndex index_;
};

}  // namespace velmora::testing
