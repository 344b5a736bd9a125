// What version control keeps, judged for one path of the home folder: the
// scan asks before it offers an item, and the clean asks again before it
// removes one, since a pull may have brought tracked files in meanwhile.
// Only the work tree's ".git" entry and the index of the git folder it
// names are read; git itself is never run, and no git configuration read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/profile.h"
#include "platform/git_index.h"

namespace velmora::cleaner {

class VersionControl {
public:
    // `home`: the home folder, standardized; no folder above it is looked at.
    VersionControl(std::string home, const VersionControlRules& rules);

    enum class Verdict {
        free,         // nothing at or below the path is kept in version control
        tracked,      // a repository tracks a file at or below it, or it holds a work tree
        unknown,      // it lies in a git work tree whose index cannot be read
        otherSystem,  // build output inside another system's work tree
    };

    // The verdict for `path` (absolute, inside the home folder). Build output
    // is also judged by the other systems' work trees above it. What lies
    // below the path is not walked: only a work tree at its top is seen here
    // (the scan's walk of the home folder knows the rest).
    Verdict judge(std::string_view path, bool buildOutput);

    // How many indexes were read so far: one per repository asked about.
    std::size_t indexesRead() const { return indexesRead_; }

private:
    // What a folder's ".git" entry says: none, a git folder, or nothing readable.
    struct GitEntry {
        enum class Kind { none, gitDir, unreadable } kind = Kind::none;
        std::string gitDir;
    };
    const GitEntry& gitEntryOf(const std::string& folder);
    bool holdsOtherSystem(const std::string& folder);
    // The index of a git folder, read once; nothing when it cannot be read.
    const std::optional<platform::TrackedFiles>& trackedIn(const std::string& gitDir);

    std::string home_;
    const VersionControlRules& rules_;
    std::map<std::string, GitEntry> gitEntries_;
    std::map<std::string, bool> otherSystems_;
    std::map<std::string, std::optional<platform::TrackedFiles>> indexes_;
    std::size_t indexesRead_ = 0;
};

}  // namespace velmora::cleaner
