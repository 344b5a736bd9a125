// Built-in findings for velmora-shot: a card of every kind (blocked row,
// warning, note), tips, the Full Disk Access banner, enough swap for the
// restart callout and a map of a believable home folder, with no home folder
// to scan and nothing on disk touched.
#pragma once

#include <vector>

#include "layouts/profile.h"
#include "model/records.h"
#include "probes/probes.h"

namespace shot {

// The profile's own sample: its categories with their texts, its first tips,
// and the map of its made-up home folder.
velmora::ScanOutput sampleFindings(const velmora::LayoutProfile& profile);
// That map alone: folders of a home of this layout with the sample's findings
// in them, a program holding deleted files, another drive mounted inside and
// two folders that could not be read.
velmora::UsageMap sampleMap(const velmora::LayoutProfile& profile, const std::vector<velmora::CleanCategory>& findings);
velmora::MemoryInfo sampleMemory();
velmora::DiskInfo sampleDisk();
// What a clean of these items would report; nothing is deleted.
velmora::CleanResult sampleClean(const std::vector<velmora::CleanItem>& items);

}  // namespace shot
