// The disk outside the home folder: what each part the system keeps there
// (the platform's systemParts) takes, measured as the user running Velmora
// can, and the deleted files still held whose path lay outside the home.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "model/records.h"
#include "platform/platform.h"
#include "scanner/walker.h"

namespace velmora::scanner {

// Measures each part of platform.systemParts(home), in its order, then the
// part "held": allocated bytes as `du --one-file-system` counts the measured
// places together (folders' and links' own blocks too), never following a
// link and never entering another mount. A file with several links, or
// blocks several files refer to, count once across the disk: in the home
// folder where `inHome` (what its walk counted) holds them, else in the
// first part, in this order, that met them. A place that is a file (a swap
// file) counts in its own part alone, also where it lies in another's place. A place is measured where it is no link, no mount point, on the
// home folder's file system and not inside the home folder; of a place that
// holds the home folder, all but the home folder's tree (the folders on the
// way to it count their own blocks). A per-place command goes with its
// place. A part left without places, or measured and empty, is left out.
// What cannot be read is left out and the rest still counted: such a part
// is `partial`; one nothing of which could be read has no size.
//
// `heldDeleted` is what platform.heldDeletedSpace(home) said (the scan reads
// it once, beside its walk of the home folder): the entries that lay outside
// the home folder make "held", with no places and no command.
//
// One deadline bounds it all: the walks look at it between entries and
// nothing more is asked of the disk once it has passed, or once `*cancel`
// (when given) is set. The parts not measured to their end by then are
// `unfinished` (the places not looked at are listed as the platform names
// them). A part's commands that free only what lies beyond a size
// (SystemPart::commandsWhen) are kept only where that is known to be so.
// `source` lists the places (a Walker), counting as du does
// (MeasureRules::ownBlocks; one that does not is replaced by a walker that
// does for the call); `progress`, when given, counts the places that are
// files (a walker counts the folders it lists into its own).
std::vector<OutsidePart> measureOutside(const platform::Platform& platform, ListingSource& source,
                                        const std::string& home, const std::vector<platform::HeldSpace>& heldDeleted,
                                        std::chrono::steady_clock::time_point deadline,
                                        MeasureProgress* progress = nullptr, const std::atomic<bool>* cancel = nullptr,
                                        const CountedOnce* inHome = nullptr);

// The same for a scan's map of the whole home folder: its home, what its
// walk counted, the deleted files held that lay outside it, and the
// platform's deadline (outsideDeadline) from now.
std::vector<OutsidePart> outsideOf(const platform::Platform& platform, const UsageMap& map,
                                   MeasureProgress* progress = nullptr, const std::atomic<bool>* cancel = nullptr);

}  // namespace velmora::scanner
