// What the cleaner may delete or move to the Trash, as data: the places
// every layout refuses and allows (sharedSafetyPolicy), to which each layout
// adds its own. The check that applies it is the cleaner's (cleaner/safety.h);
// nothing else decides what may go.
//
// Places are written relative to the home folder. Allowed places match by
// component, each as nameMatches reads it ("*" any one name, "*.log" any name
// longer than ".log" that ends so, "*.log.#" a log rotated away); a path
// matches where it is the place or lies inside it. Protected places match as text: a path is refused where its part below
// the home folder begins with the place, holds "/" and then the place, or
// holds the place and then "/", so that a name which only begins or ends
// like a sensitive place is refused too ("Library/Mail Downloads",
// "Holiday.photoslibrary").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Whether a name matches one component of a place: "*" stands for one or more
// of any characters, "#" for one or more ASCII digits and "%" for exactly one;
// every other character for itself.
bool nameMatches(std::string_view name, std::string_view pattern);

struct SafetyPolicy {
    // Refused wherever they appear, before anything is allowed.
    std::vector<std::string> protectedPlaces = {};
    // Allowed, with everything inside them.
    std::vector<std::string> allowedPlaces = {};
    // Folders directly in the home folder refused with all they hold, but
    // for what an allowed place lets go.
    std::vector<std::string> refusedTopFolders = {};
    // Hidden names a project's build folder may have: such a folder may go
    // where it is the path's only hidden name.
    std::vector<std::string> hiddenBuildFolders = {};
    // Otherwise a path may go where it lies at least two names below the
    // home folder and no name of it is hidden.

    // This policy with each list of `more` appended to its own.
    SafetyPolicy with(const SafetyPolicy& more) const;
};

// What every layout refuses and allows: a Mac's sensitive places (".ssh"
// matters on every system, and nothing of a Linux home lives in "Library"),
// a Mac's Library, and the developer tools' caches every system keeps.
const SafetyPolicy& sharedSafetyPolicy();

// The fragments that keep a cache or a log from ever being listed, when its
// lower-cased name holds one: the stores of a Mac's own services, of cloud
// and sync apps, of Velmora itself.
const std::vector<std::string>& sharedProtectedFragments();

}  // namespace velmora
