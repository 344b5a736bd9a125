// Removal that cannot be tricked into acting outside the home folder.
//
// Every operation starts from one descriptor of the home folder, opened once,
// and reaches its target without following a symbolic link: openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS, or, where the
// kernel refuses openat2, a walk one component at a time with O_NOFOLLOW. The
// target is re-examined with fstatat(AT_SYMLINK_NOFOLLOW) once its folder is
// held; a link is removed as a link; a folder tree is removed through folder
// descriptors only, never by re-resolving a path.
//
// No mount point is ever crossed, whatever is mounted there (another file
// system, or a bind mount of this one, which st_dev cannot tell apart): the
// lookup uses RESOLVE_NO_XDEV, and every folder on the way down is checked to
// lie on the home folder's mount by its mount id. A mount point at the target
// is refused before anything is touched; one inside it is left alone and the
// item fails with that reason.
//
// Paths handed in are absolute texts that already passed the safety check.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "cleaner/cleaner.h"
#include "platform/extents.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace velmora::cleaner {

// The moments at which the file system may change under a removal. Each is a
// window between checking something and acting on it.
enum class RemovalStep {
    reachingParent,     // about to reach `where`, the folder that holds the target
    walkingComponent,   // fallback walk only: about to open `where`, one component
    checkedLeaf,        // `where` was examined and is about to be unlinked, opened or moved
    openedFolder,       // `where`, a folder of a tree, is held by descriptor and about to be listed
    removingEntry,      // about to unlink or open `where`, an entry of a held folder
    removingFolder,     // `where` was emptied and is about to be removed from its parent
    reservedTrashName,  // the trash record is written; `where` is about to be moved
};

const char* stepName(RemovalStep step);

// Test seam: `between` runs at each step; `forceFallbackWalk` skips openat2 so
// both ways of reaching a target can be tested on any kernel.
struct RemovalHooks {
    std::function<void(RemovalStep, const std::string& where)> between;
    bool forceFallbackWalk = false;
    // When not 0, the move into the trash fails with this error number as if
    // the kernel had answered it (a second file system cannot always be mounted).
    int failTrashMoveWith = 0;
};

// Which object a file or folder is, on which device.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;

    static Identity of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
    bool is(const struct stat& st) const { return st.st_dev == device && st.st_ino == inode; }
};

// An entry of a folder as listed through its descriptor.
struct FolderEntry {
    std::string name;
    unsigned char type = 0;  // DT_* from the listing; DT_UNKNOWN when the file system does not say
};

// The one way a removal enters a folder: opens `name` below the held folder
// `dirFd` as a folder (`flags`: kListFlags or kPathFlags), never through a
// link (a link answers ELOOP), and checks that it is the object `expected`
// (when given: what was examined, listed or recorded before) and lies on
// `mount` and, when given, on `device`.
enum : int { kOpened = 0, kChanged = -1, kMounted = -2 };
// Folders entered to list them; folders on the way to a target, only to go on from.
inline constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
inline constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
struct HeldFolder {
    platform::Fd fd;
    struct stat st {};  // as it was when opened
};
// kOpened (with `out` holding it), kChanged, kMounted, or the open's error number.
int openExpected(int dirFd, const char* name, int flags, const Identity* expected,
                 const std::optional<std::uint64_t>& mount, const dev_t* device, HeldFolder& out);

class HomeAccess {
public:
    HomeAccess(const platform::Platform& platform, RemovalHooks hooks, const LayoutProfile& profile);
    ~HomeAccess();
    HomeAccess(const HomeAccess&) = delete;
    HomeAccess& operator=(const HomeAccess&) = delete;

    const platform::Platform& platform() const { return platform_; }
    const LayoutProfile& profile() const { return profile_; }

    // Deletes a file or a whole folder tree. A symbolic link is refused.
    std::optional<CleanError> removePath(const std::string& path);

    // Deletes every direct entry of a folder that passes the safety check
    // (links as links). Entries that are refused or cannot be deleted are passed
    // over; only a folder that is a link (refused) or cannot be listed fails.
    std::optional<CleanError> removeContents(const std::string& folder);

    // Deletes the entries of a folder with these names, those that are
    // there: a folder as a tree, anything else unlinked; a link named so is
    // left alone, and so is whatever it points at. Every name is tried; the
    // first failure is the answer.
    std::optional<CleanError> removeNamed(const std::string& folder, const std::vector<std::string>& names);

    // Moves a file or folder into the home trash with its record. A symbolic
    // link is refused; a move across file systems fails and leaves it in place.
    // On success `trashedName`, when given, receives the name used in files/.
    std::optional<CleanError> moveToTrash(const std::string& path, std::string* trashedName = nullptr);

    // Empties the home trash's files/ folder (entries that pass the safety
    // check) with their records and the size cache. Entries named in `keep`
    // stay, with their records; so does a mount point among the entries,
    // which fails the emptying once the rest is gone. A missing trash is
    // empty. When the trash exists but files/ cannot be listed, `unlistable`
    // receives the error number (it is 0 for every other outcome): the one
    // case where the desktop's own tool may still help.
    std::optional<CleanError> purgeTrashFolder(const std::set<std::string>& keep, int& unlistable);

    // Empties an app's own Trash (a snap's) at `trash`: every entry of its
    // files/ folder, its records in info/ (but those of entries that stay)
    // and its size cache, each path judged by the safety check; the folders
    // stay. Reached like every target, never through a link nor onto another
    // mount. A files/ folder that cannot be listed fails: no desktop tool
    // is asked, as the desktop's own emptying empties the home Trash.
    std::optional<CleanError> purgeAppTrash(const std::string& trash);

    // Whether the trash's files/ folder is missing or empty; nothing when it
    // cannot be listed safely.
    std::optional<bool> trashIsEmpty();

    // What this access released: the files it unlinked for good (their last
    // link), and where the profile counts them, the folders and links it
    // removed. A file whose other links remain frees nothing.
    std::int64_t freedBytes() const { return freedBytes_; }
    // The files among those whose last link went: a program that still holds
    // one open keeps its space until it closes it.
    struct Released {
        std::uint64_t device;
        std::uint64_t inode;
        std::int64_t bytes;
    };
    const std::vector<Released>& releasedFiles() const { return releasedFiles_; }
    void forgetReleasedFiles() { releasedFiles_.clear(); }

    // Asks a file system that frees blocks only when it commits (btrfs) to
    // commit now, so that what was removed shows as free space; nothing
    // elsewhere.
    void commit();

    // --- building blocks, public for the trash and for tests ---

    // The folder at `relative` (components below the home folder, no "." or
    // ".."), opened O_PATH without following any link. Returns a descriptor the
    // caller closes, or -errno.
    int reachFolder(const std::vector<std::string>& relative, const std::string& whereText);

    // Removes `name` inside the held folder `dirFd`: a non-folder is unlinked
    // (a link as a link), a folder tree removed through descriptors.
    std::optional<CleanError> removeEntryAt(int dirFd, const std::string& name, const std::string& path);

    // Lists a held folder (O_RDONLY descriptor). 0 or an error number.
    static int listFolder(int fd, std::vector<FolderEntry>& out);

private:
    // The folder holding a target, held by descriptor, and the target as examined.
    struct Target {
        platform::Fd parent;
        std::string leaf;
        struct stat leafStat {};
    };
    std::optional<CleanError> reachTarget(const std::string& path, Target& out);
    // Reaches the folder `folder` and holds it open for listing, once it is
    // seen to be the object examined there, on the home folder's mount.
    std::optional<CleanError> enterTarget(const std::string& folder, platform::Fd& held);
    std::optional<CleanError> removeExamined(int dirFd, const std::string& name, const struct stat& st,
                                             const std::string& path);
    std::optional<CleanError> removeTree(int parentFd, const std::string& name, const struct stat& expected,
                                         const std::string& path);
    // Opens one of the trash's own folders below a held one (making it when
    // asked), refusing a link or a mount point. A descriptor or -errno, with
    // ELOOP for a link and EXDEV for a mount point.
    int openTrashFolder(int dirFd, const std::string& name, bool create);
    // Reaches the trash itself; -ELOOP or -EXDEV when a link or a mount point is in the way.
    int reachTrash(const std::string& whereText);
    // What unlinking a regular file frees where its blocks may be shared or
    // compressed, read just before; nothing to read elsewhere.
    std::optional<std::int64_t> freedByUnlinking(int dirFd, const char* name, const struct stat& st);
    // Unlinks one of the trash's own files in the held folder `dirFd` (an
    // entry's record, the size cache), counted where the profile counts them.
    void removeRecord(int dirFd, const std::string& name);
    // Counts what unlinking an entry with this status releases: `honest`
    // where its blocks were read.
    void unlinked(const struct stat& st, std::optional<std::int64_t> honest = std::nullopt);
    // Counts what removing an empty folder with this status releases.
    void removedFolder(const struct stat& st);
    bool onHomeMount(int fd) const;
    void step(RemovalStep s, const std::string& where) const;
    bool wantsPaths() const { return static_cast<bool>(hooks_.between); }

    const platform::Platform& platform_;
    RemovalHooks hooks_;
    const LayoutProfile& profile_;
    SafetyCheck safety_;
    platform::Fd homeFd_;
    int homeError_ = 0;
    std::optional<std::uint64_t> homeMount_;
    platform::BlockSharing sharing_;
    // Where the shared extents of the files this access unlinked start.
    std::unordered_set<std::uint64_t> releasedShared_;
    bool openat2Usable_ = true;
    std::int64_t freedBytes_ = 0;
    std::vector<Released> releasedFiles_;
};

// The failure for a system error number, with the system's own description.
CleanError systemError(int code);

CleanResult run(const platform::Platform& platform, const std::vector<CleanItem>& items, const RemovalHooks& hooks,
                const LayoutProfile& profile, std::vector<FailedItem>* failed = nullptr,
                const std::atomic<bool>* stop = nullptr);
std::optional<CleanError> purgeTrash(const platform::Platform& platform, const RemovalHooks& hooks,
                                     const LayoutProfile& profile);

// Splits a standardized relative path into its components; false when a
// component is empty, "." or "..".
bool splitRelative(std::string_view relative, std::vector<std::string>& out);

}  // namespace velmora::cleaner
