// Built-in findings for velmora-shot: a card of every kind (blocked row,
// warning, note), tips, the Full Disk Access banner and enough swap for the
// restart callout, with no home folder to scan and nothing on disk touched.
#pragma once

#include <vector>

#include "layouts/profile.h"
#include "model/records.h"
#include "probes/probes.h"

namespace shot {

// The profile's own sample: its categories with their texts, its first tips.
velmora::ScanOutput sampleFindings(const velmora::LayoutProfile& profile);
velmora::MemoryInfo sampleMemory();
velmora::DiskInfo sampleDisk();
// What a clean of these items would report; nothing is deleted.
velmora::CleanResult sampleClean(const std::vector<velmora::CleanItem>& items);

}  // namespace shot
