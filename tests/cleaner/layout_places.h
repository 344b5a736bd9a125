// The cleaner's tables run once per layout. A row that needs a place the
// layout treats specially takes it from here, so that it means the same in
// each: the places below are checked against each profile's safety rules
// (safety_test.cpp, EachLayoutsPlaces).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "layouts/profile.h"
#include "scanner/measure.h"

namespace velmora::cleaner::testplaces {

struct LayoutPlaces {
    const char* name;  // in the names of the tests: "macos", "linux"
    const LayoutProfile* profile;
    // Relative to the home folder.
    const char* caches;      // app caches: each entry may go, the folder itself never
    const char* logs;        // a log folder: each entry may go
    const char* buildFiles;  // a tool's build files: the folder may go, and everything in it
    const char* keys;        // a key store: never, whatever is in it
    // The failure when the desktop would not empty the Trash, as the layout says it.
    const char* trashDeclined;

    const Words& words() const { return profile->words; }
};

inline void PrintTo(const LayoutPlaces& places, std::ostream* out) { *out << places.name; }

inline const std::vector<LayoutPlaces>& layouts() {
    static const std::vector<LayoutPlaces> all = {
        {"macos", &macosProfile(), "Library/Caches", "Library/Logs", "Library/Developer/Xcode/DerivedData",
         "Library/Keychains", "Finder declined"},
        {"linux", &linuxProfile(), ".cache", ".local/state/app/logs", ".cache/tool", ".gnupg",
         "the Trash couldn't be emptied"},
    };
    return all;
}

// What deleting a file or a folder tree frees, as the layout measures it.
inline std::int64_t frees(const LayoutPlaces& places, const std::string& path) {
    scanner::Walker walker(1, nullptr, scanner::Walker::Growth::whenWaitingOnDisk,
                           scanner::MeasureRules{places.profile->countsOwnBlocks});
    return scanner::measure(walker, path).bytes;
}

// What deleting a folder's contents frees: the folder itself stays.
inline std::int64_t freesInside(const LayoutPlaces& places, const std::string& folder) {
    struct stat st {};
    ::lstat(folder.c_str(), &st);
    return frees(places, folder) - (places.profile->countsOwnBlocks ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0);
}

// The place `relative` below one of the layout's places: at(places.caches, "x").
inline std::string at(const char* place, const std::string& relative) { return std::string(place) + "/" + relative; }

}  // namespace velmora::cleaner::testplaces
