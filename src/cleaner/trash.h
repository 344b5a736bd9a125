// The freedesktop.org home trash: items in files/, one record per item in
// info/NAME.trashinfo, moves by atomic rename on the same file system.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cleaner/cleaner.h"
#include "platform/platform.h"

namespace velmora::cleaner {

class HomeAccess;

namespace trash {

// Local time as YYYY-MM-DDThh:mm:ss.
std::string deletionDate(platform::TimePoint when);

// The whole record for one trashed item; its "Path=" is percent-encoded.
std::string infoText(std::string_view absolutePath, platform::TimePoint when);

struct TrashInfo {
    std::string path;          // decoded
    std::string deletionDate;  // as written
};
// Reads a record back; nothing when it is not a valid one.
std::optional<TrashInfo> parseInfo(std::string_view text);

// The name tried the n-th time (n from 1) for an item called `base`: the base
// itself, then "base.2", "base.3", ... shortened on a character boundary so
// that the record's name still fits a file name.
std::string candidateName(std::string_view base, int n);

}  // namespace trash

// Empties the trash through `access`; asks the desktop's trash tool only when
// the files/ folder cannot be listed. Entries of files/ named in `keep` (what a
// clean has just moved there) stay; the tool cannot spare them, so with
// anything to keep an unlistable files/ fails with its error instead.
std::optional<CleanError> purgeTrashWith(HomeAccess& access, const std::set<std::string>& keep = {});

}  // namespace velmora::cleaner
