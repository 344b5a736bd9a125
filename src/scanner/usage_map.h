// The map of the whole home folder, read off the scan's one walk: its
// biggest folders down to a small share of the whole, what the findings
// cover in each, and what else keeps space that the findings cannot free.
#pragma once

#include <vector>

#include "model/records.h"
#include "platform/platform.h"
#include "scanner/home_index.h"

namespace velmora::scanner {

// How much of the walk the map keeps: each folder's biggest subfolders, no
// folder below a share of the whole, and no more than so many folders. What
// is left out is counted in the folder above it ("everything else in it").
struct MapLimits {
    std::size_t subfolders = 12;
    double smallestShare = 0.0001;
    std::size_t folders = 50'000;
};

// The map from `root` (absolute; the home folder when empty), its shares of
// that folder's size. Empty when the walk did not see `root` as a folder.
// `held` is what running programs keep of deleted files that lay in the home
// folder; `disk` the scan's one reading of the file system holding it, and
// `snapshots` whether that file system keeps snapshots.
UsageMap usageMap(const HomeIndex& index, const std::vector<CleanCategory>& categories,
                  const std::vector<platform::HeldSpace>& held, bool snapshots,
                  const std::optional<DiskFigures>& disk, const std::string& root = {}, const MapLimits& limits = {});

}  // namespace velmora::scanner
