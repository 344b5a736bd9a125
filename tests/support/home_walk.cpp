/*
 * Indexes a home through scanner::indexHome and keeps the result for contexts and measurements, so
 * walk() must run before they have anything to read.
 */
#include "support/home_walk.h"

#include "scanner/scanner.h"

namespace velmora::testing {

WalkedHome::WalkedHome(const platform::Platform& platform, const LayoutProfile& profile)
    : platform_(platform),
      profile_(profile),
      walker_(2, nullptr, scanner::Walker::Growth::whenWaitingOnDisk, scanner::MeasureRules{profile.countsOwnBlocks}) {}

const scanner::HomeIndex& WalkedHome::walk() {
    // emplace replaces the previous safety check, so a repeated walk uses a new one.
    index_ = scanner::indexHome(walker_, platform_, profile_, safety_.emplace(platform_, profile_));
    return index_;
}

scanner::ScanContext WalkedHome::context(const platform::HeldFiles* inUse) const {
    return scanner::ScanContext{platform_, profile_, index_, inUse};
}

}  // namespace velmora::testing
