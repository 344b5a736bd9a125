#include "cleaner/version_control.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "model/text.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace velmora::cleaner {

namespace {

// A ".git" file is one line naming the git folder.
constexpr std::size_t kMostGitFileBytes = 4096;

// Whether the entry `name` of `folder` is absent for sure; an entry that
// cannot be looked at (a folder without the right to search it) is not.
bool isAbsent(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

VersionControl::VersionControl(std::string home, const VersionControlRules& rules)
    : home_(platform::standardizePath(home)), rules_(rules) {}

const VersionControl::GitEntry& VersionControl::gitEntryOf(const std::string& folder) {
    if (auto it = gitEntries_.find(folder); it != gitEntries_.end()) return it->second;
    GitEntry entry;
    const std::string dotGit = folder + "/.git";
    struct stat st;
    if (::lstat(dotGit.c_str(), &st) != 0) {
        if (!isAbsent(errno)) entry.kind = GitEntry::Kind::unreadable;
    } else if (S_ISDIR(st.st_mode)) {
        entry = {GitEntry::Kind::gitDir, dotGit};
    } else if (S_ISREG(st.st_mode)) {
        // A worktree or a submodule: the file names its git folder.
        const auto text = platform::readFile(
            AT_FDCWD, dotGit.c_str(), {.limit = kMostGitFileBytes, .regularOnly = true, .noFollow = true});
        const auto gitDir = text ? platform::gitDirFromFile(*text, folder) : std::nullopt;
        if (gitDir) entry = {GitEntry::Kind::gitDir, platform::standardizePath(*gitDir)};
        else entry.kind = GitEntry::Kind::unreadable;
    } else {
        // A link, or what no git makes: nothing says which repository this is.
        entry.kind = GitEntry::Kind::unreadable;
    }
    return gitEntries_.emplace(folder, std::move(entry)).first->second;
}

bool VersionControl::holdsOtherSystem(const std::string& folder) {
    if (rules_.otherSystems.empty()) return false;
    if (auto it = otherSystems_.find(folder); it != otherSystems_.end()) return it->second;
    bool holds = false;
    for (const char* name : rules_.otherSystems) {
        struct stat st;
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 || !isAbsent(errno)) {
            holds = true;
            break;
        }
    }
    return otherSystems_.emplace(folder, holds).first->second;
}

const std::optional<platform::TrackedFiles>& VersionControl::trackedIn(const std::string& gitDir) {
    if (auto it = indexes_.find(gitDir); it != indexes_.end()) return it->second;
    std::optional<platform::TrackedFiles> tracked;
    // The git folder is where the ".git" entry says, wherever that is; its
    // index is the one file read there.
    const platform::Fd dir(::open(gitDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        ++indexesRead_;
        tracked = platform::readGitIndex(dir.get());
    }
    return indexes_.emplace(gitDir, std::move(tracked)).first->second;
}

VersionControl::Verdict VersionControl::judge(std::string_view path, bool buildOutput) {
    if (!rules_.reads) return Verdict::free;
    const std::string standard = platform::standardizePath(path);
    if (standard == home_ || !isAtOrBelow(standard, home_)) return Verdict::unknown;
    std::optional<Verdict> git;
    for (std::string folder = standard;;) {
        if (buildOutput && holdsOtherSystem(folder)) return Verdict::otherSystem;
        // The nearest work tree decides; a repository further up does not
        // see into it (a submodule has an index of its own).
        if (!git) {
            const GitEntry& entry = gitEntryOf(folder);
            if (entry.kind == GitEntry::Kind::unreadable) {
                git = Verdict::unknown;
            } else if (entry.kind == GitEntry::Kind::gitDir) {
                if (folder == standard) {
                    git = Verdict::tracked;  // the path is a work tree itself
                } else if (const auto& tracked = trackedIn(entry.gitDir); !tracked) {
                    git = Verdict::unknown;
                } else {
                    const std::string_view relative = std::string_view(standard).substr(folder.size() + 1);
                    git = tracked->coversAnyAt(relative) ? Verdict::tracked : Verdict::free;
                }
            }
            if (git && *git != Verdict::free) return *git;
            // Other systems' work trees matter for build output only.
            if (git && !buildOutput) return *git;
        }
        if (folder == home_) break;
        folder.resize(folder.rfind('/'));
    }
    return git.value_or(Verdict::free);
}

}  // namespace velmora::cleaner
