// The path safety check: what the cleaner may delete or move to the Trash.
// The scan asks it too, so that nothing is offered that a clean would refuse.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "layouts/profile.h"
#include "model/records.h"
#include "platform/platform.h"

namespace velmora::cleaner {

// Judges path text only: true when the path may be deleted or moved to the Trash.
// `homePath` is standardized with no trailing slash; `trashRelative` is the home
// trash relative to it (for example ".local/share/Trash").
// The profile decides which places are sensitive and which cache-like places
// may go; the rest of the rule is the same for every layout.
// `moved` are places of the layout that the user's settings moved elsewhere
// in the home folder (a version manager's folder moved by its variable):
// each a folder relative to the home folder, taken as it is, and the place
// below it.
struct MovedPlace {
    std::string folder;
    std::string below;
};
bool isSafe(std::string_view path, std::string_view homePath, std::string_view trashRelative,
            const LayoutProfile& profile, const std::vector<MovedPlace>& moved = {});

// The check for one home folder, with the user's own folders read once: where
// the layout reads the desktop's settings, each of those folders (documents,
// downloads, pictures, ...) is refused, and so is every folder that holds one.
class SafetyCheck {
public:
    SafetyCheck(const platform::Platform& platform, const LayoutProfile& profile);

    bool allows(std::string_view path) const;
    // Whether the executor would act on this item at all: its path passes
    // the check, an emulator's folder is where emulators live, a simulator
    // id is one. Emptying the Trash has no path of its own to judge.
    bool allowsItem(const CleanItem& item) const;
    // Whether the path is where an app keeps its own Trash (a snap's,
    // "snap/SNAP/REVISION/.local/share/Trash"): emptying one empties that
    // Trash alone, never the home Trash. It passes as an item where its
    // files and records are allowed.
    bool isAppTrash(std::string_view path) const;

private:
    // An emulator's folder: "NAME.avd" right inside the layout's emulators'
    // folder, and nowhere else.
    bool isEmulatorFolder(const std::string& path) const;

    const platform::Platform& platform_;
    const LayoutProfile& profile_;
    std::vector<std::string> userFolders_;  // standardized, absolute
    std::vector<MovedPlace> moved_;         // version managers moved by their variables
};

bool isSafe(const platform::Platform& platform, std::string_view path, const LayoutProfile& profile);

// A simulator id as the developer tools print it: upper-case hexadecimal
// digits in groups of 8, 4, 4, 4 and 12, joined by dashes. Nothing else,
// not even a trailing line break, since the text goes straight to a command.
bool isSimulatorId(const std::string& udid);

}  // namespace velmora::cleaner
