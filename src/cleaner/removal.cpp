#include "cleaner/removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/files.h"

namespace velmora::cleaner {

namespace {

// Folder descriptors a tree removal keeps open at most; deeper folders are
// re-reached through ".." and checked against what was recorded on the way down.
constexpr std::size_t kMaxOpenFolders = 32;


using platform::Fd;


// A mount id the system would not tell counts as another mount: nothing is
// entered on a guess.
bool sameMount(const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b) {
    return a && b && *a == *b;
}

CleanError refused() { return CleanError::of(CleanError::Kind::refused, &Words::refused); }
CleanError changed() { return CleanError::of(CleanError::Kind::system, &Words::changedWhileRemoved); }
CleanError mountError(CleanError::Word word) { return CleanError::of(CleanError::Kind::mount, word); }

// The failure for a target that could not be reached.
CleanError unreachable(int code) {
    if (code == ELOOP) return refused();  // a link on the way, refused like a link at the end
    if (code == EXDEV) return mountError(&Words::insideMount);
    return systemError(code);
}

// Whether `name` in the held folder `dirFd` is still the object `expected`,
// just before it is removed by name.
bool stillNames(int dirFd, const char* name, const Identity& expected) {
    struct stat st;
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && expected.is(st);
}

}  // namespace

int openExpected(int dirFd, const char* name, int flags, const Identity* expected,
                 const std::optional<std::uint64_t>& mount, const dev_t* device, HeldFolder& out) {
    Fd fd(::openat(dirFd, name, flags));
    if (!fd) {
        const int e = errno;
        // A link answers ENOTDIR to a folder's open without O_PATH's help:
        // say ELOOP, as openat2 does, so that a link is refused alike everywhere.
        struct stat at;
        if (e == ENOTDIR && ::fstatat(dirFd, name, &at, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(at.st_mode)) return ELOOP;
        return e;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return errno;
    // O_PATH with O_NOFOLLOW can hand back a link itself.
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (expected && !expected->is(st)) return kChanged;
    if ((device && st.st_dev != *device) || !sameMount(platform::mountIdOf(fd.get()), mount)) return kMounted;
    out.fd = std::move(fd);
    out.st = st;
    return kOpened;
}

bool splitRelative(std::string_view relative, std::vector<std::string>& out) {
    out.clear();
    std::size_t i = 0;
    while (i <= relative.size()) {
        std::size_t j = relative.find('/', i);
        if (j == std::string_view::npos) j = relative.size();
        std::string_view piece = relative.substr(i, j - i);
        if (piece.empty() || piece == "." || piece == "..") return false;
        out.emplace_back(piece);
        i = j + 1;
    }
    return !out.empty();
}

const char* stepName(RemovalStep step) {
    switch (step) {
        case RemovalStep::reachingParent: return "reachingParent";
        case RemovalStep::walkingComponent: return "walkingComponent";
        case RemovalStep::checkedLeaf: return "checkedLeaf";
        case RemovalStep::openedFolder: return "openedFolder";
        case RemovalStep::removingEntry: return "removingEntry";
        case RemovalStep::removingFolder: return "removingFolder";
        case RemovalStep::reservedTrashName: return "reservedTrashName";
    }
    return "";
}

CleanError systemError(int code) {
    return CleanError::saying(CleanError::Kind::system, std::generic_category().message(code));
}

HomeAccess::HomeAccess(const platform::Platform& platform, RemovalHooks hooks, const LayoutProfile& profile)
    : platform_(platform), hooks_(std::move(hooks)), profile_(profile), safety_(platform, profile) {
    // The home folder itself may be reached through a link (as /home often is);
    // nothing below it is.
    homeFd_.reset(::open(platform_.homeFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!homeFd_) {
        homeError_ = errno;
        return;
    }
    homeMount_ = platform::mountIdOf(homeFd_.get());
    sharing_ = platform::blockSharingOf(homeFd_.get());
}

void HomeAccess::commit() {
    if (!sharing_.readsExtents) return;
    const Fd home(::open(platform_.homeFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!home) return;
    if (sharing_.btrfs)
        ::syncfs(home.get());
    else
        for (int i = 0; i < 5; ++i) platform::finishDeferredFrees(home.get(), sharing_);
}

std::optional<std::int64_t> HomeAccess::freedByUnlinking(int dirFd, const char* name, const struct stat& st) {
    // A file whose other links remain frees nothing, whatever its blocks.
    if (!sharing_.readsExtents || !S_ISREG(st.st_mode) || st.st_nlink > 1 || st.st_blocks == 0) return std::nullopt;
    auto read = platform::freedByUnlinking(dirFd, name, st, sharing_);
    if (!read) return std::nullopt;
    // Blocks it shares with a file this clean already removed may be its
    // alone now, once the file system has let go of the other's (XFS does
    // so a moment later): a short while is given for that.
    auto sharesReleased = [&] {
        return std::any_of(read->shared.begin(), read->shared.end(),
                           [&](std::uint64_t start) { return releasedShared_.contains(start); });
    };
    for (int attempt = 0; attempt < 20 && !sharing_.btrfs && sharesReleased(); ++attempt) {
        platform::finishDeferredFrees(dirFd, sharing_);
        auto again = platform::freedByUnlinking(dirFd, name, st, sharing_);
        if (!again) break;
        read = std::move(again);
    }
    releasedShared_.insert(read->shared.begin(), read->shared.end());
    return read->freed;
}

HomeAccess::~HomeAccess() = default;

void HomeAccess::step(RemovalStep s, const std::string& where) const {
    if (hooks_.between) hooks_.between(s, where);
}

bool HomeAccess::onHomeMount(int fd) const { return sameMount(platform::mountIdOf(fd), homeMount_); }

void HomeAccess::unlinked(const struct stat& st, std::optional<std::int64_t> honest) {
    const std::int64_t blocks = static_cast<std::int64_t>(st.st_blocks) * 512;
    if (S_ISLNK(st.st_mode) && profile_.countsOwnBlocks) freedBytes_ += blocks;
    if (!S_ISREG(st.st_mode)) return;
    // The data stays for the other names of a file with more than one link.
    if (st.st_nlink > 1) return;
    // Where blocks may be shared or compressed, what they really held.
    const std::int64_t bytes = honest.value_or(blocks);
    freedBytes_ += bytes;
    releasedFiles_.push_back(
        Released{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), bytes});
}

void HomeAccess::removedFolder(const struct stat& st) {
    if (profile_.countsOwnBlocks) freedBytes_ += static_cast<std::int64_t>(st.st_blocks) * 512;
}

int HomeAccess::reachFolder(const std::vector<std::string>& relative, const std::string& whereText) {
    if (!homeFd_) return -homeError_;
    step(RemovalStep::reachingParent, whereText);
    if (relative.empty()) {
        int fd = ::fcntl(homeFd_.get(), F_DUPFD_CLOEXEC, 0);
        return fd >= 0 ? fd : -errno;
    }
    for (const auto& piece : relative) {
        if (piece.empty() || piece == "." || piece == ".." || piece.find('/') != std::string::npos) return -EINVAL;
    }

    if (openat2Usable_ && !hooks_.forceFallbackWalk) {
        std::string joined;
        for (const auto& piece : relative) {
            if (!joined.empty()) joined += '/';
            joined += piece;
        }
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
        for (int attempt = 0; attempt < 8; ++attempt) {
            long fd = ::syscall(SYS_openat2, homeFd_.get(), joined.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno == EAGAIN || errno == EINTR) continue;  // a rename raced the lookup; try again
            break;
        }
        if (errno != ENOSYS && errno != EPERM) return -errno;
        // The kernel or a sandbox refuses openat2: walk instead, from now on.
        openat2Usable_ = false;
    }

    Fd current(::fcntl(homeFd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!current) return -errno;
    std::string where = wantsPaths() ? platform_.homeFolder() : std::string();
    for (const auto& piece : relative) {
        if (wantsPaths()) {
            where += '/';
            where += piece;
        }
        step(RemovalStep::walkingComponent, where);
        // Opening a mount point lands on what is mounted there: never go on from it.
        HeldFolder next;
        const int code = openExpected(current.get(), piece.c_str(), kPathFlags, nullptr, homeMount_, nullptr, next);
        if (code == kMounted) return -EXDEV;
        if (code != kOpened) return -code;
        current = std::move(next.fd);
    }
    return current.release();
}


int HomeAccess::listFolder(int fd, std::vector<FolderEntry>& out) {
    out.clear();
    alignas(struct dirent64) char buffer[32768];
    return platform::forEachEntry(fd, buffer, sizeof buffer, [&out](const char* name, unsigned char type) {
        out.push_back(FolderEntry{name, type});
    });
}

std::optional<CleanError> HomeAccess::reachTarget(const std::string& path, Target& out) {
    const std::string& home = platform_.homeFolder();
    const std::string standard = platform::standardizePath(path);
    if (standard.size() <= home.size() + 1 || !standard.starts_with(home) || standard[home.size()] != '/')
        return refused();
    std::vector<std::string> parts;
    if (!splitRelative(std::string_view(standard).substr(home.size() + 1), parts)) return refused();
    out.leaf = parts.back();
    parts.pop_back();

    int fd = reachFolder(parts, wantsPaths() ? standard.substr(0, standard.rfind('/')) : std::string());
    if (fd < 0) return unreachable(-fd);
    out.parent.reset(fd);
    if (::fstatat(fd, out.leaf.c_str(), &out.leafStat, AT_SYMLINK_NOFOLLOW) != 0) return systemError(errno);
    if (S_ISLNK(out.leafStat.st_mode)) return refused();
    if (!sameMount(platform::mountIdAt(fd, out.leaf.c_str()), homeMount_)) return mountError(&Words::mountPoint);
    return std::nullopt;
}

std::optional<CleanError> HomeAccess::removePath(const std::string& path) {
    Target target;
    if (auto error = reachTarget(path, target)) return error;
    return removeExamined(target.parent.get(), target.leaf, target.leafStat, path);
}

std::optional<CleanError> HomeAccess::removeEntryAt(int dirFd, const std::string& name, const std::string& path) {
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return systemError(errno);
    }
    return removeExamined(dirFd, name, st, path);
}

std::optional<CleanError> HomeAccess::removeExamined(int dirFd, const std::string& name, const struct stat& st,
                                                     const std::string& path) {
    step(RemovalStep::checkedLeaf, path);
    if (!S_ISDIR(st.st_mode)) {
        const auto honest = freedByUnlinking(dirFd, name.c_str(), st);
        // A folder put here since the check makes this fail with EISDIR: never followed.
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) {
            unlinked(st, honest);
            return std::nullopt;
        }
        const int e = errno;
        // A file with something mounted over it cannot be unlinked.
        if (e == EBUSY && !sameMount(platform::mountIdAt(dirFd, name.c_str()), platform::mountIdOf(dirFd)))
            return mountError(&Words::mountPoint);
        return systemError(e);
    }
    struct stat parent;
    if (::fstat(dirFd, &parent) != 0) return systemError(errno);
    if (parent.st_dev != st.st_dev ||
        !sameMount(platform::mountIdAt(dirFd, name.c_str()), platform::mountIdOf(dirFd)))
        return mountError(&Words::mountPoint);
    return removeTree(dirFd, name, st, path);
}

std::optional<CleanError> HomeAccess::removeTree(int parentFd, const std::string& name, const struct stat& expected,
                                                 const std::string& path) {
    struct Frame {
        HeldFolder folder;
        std::vector<FolderEntry> entries;
        // What each folder among the entries was as it was listed (none for the others).
        std::vector<std::optional<Identity>> listed;
        std::size_t next = 0;
        std::string name;  // in the folder above
        std::string path;  // only kept for the test seam
    };
    const dev_t device = expected.st_dev;
    // The tree's folders all lie on the mount of the folder that holds it.
    const std::optional<std::uint64_t> mount = platform::mountIdOf(parentFd);

    // Enters a folder of the tree and lists it: `must` is what it was seen to
    // be before (the item as examined, or the entry as the listing above it
    // found it). The folders it lists are looked at as they are listed.
    auto openFolder = [&](int dirFd, const std::string& entryName, const std::string& entryPath, const Identity& must,
                          Frame& frame) -> int {
        if (int code = openExpected(dirFd, entryName.c_str(), kListFlags, &must, mount, &device, frame.folder))
            return code;
        step(RemovalStep::openedFolder, entryPath);
        if (int e = listFolder(frame.folder.fd.get(), frame.entries)) return e;
        frame.listed.assign(frame.entries.size(), std::nullopt);
        for (std::size_t i = 0; i < frame.entries.size(); ++i) {
            const FolderEntry& entry = frame.entries[i];
            if (entry.type != DT_DIR && entry.type != DT_UNKNOWN) continue;
            struct stat st;
            if (::fstatat(frame.folder.fd.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode))
                frame.listed[i] = Identity::of(st);
        }
        frame.name = entryName;
        frame.path = entryPath;
        return kOpened;
    };
    auto errorFor = [](int code) {
        if (code == kChanged) return changed();
        if (code == kMounted) return mountError(&Words::mountedInside);
        return systemError(code);
    };

    // The first problem is the item's reason, unless a mount point turns up:
    // that one always is, since it explains the rest.
    std::optional<CleanError> first;
    auto note = [&first](CleanError e) {
        if (!first || (e.kind == CleanError::Kind::mount && first->kind != CleanError::Kind::mount))
            first = std::move(e);
    };

    std::vector<Frame> frames;
    frames.emplace_back();
    if (int code = openFolder(parentFd, name, path, Identity::of(expected), frames.back())) return errorFor(code);
    std::size_t open = 1;

    while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.next < top.entries.size()) {
            const std::size_t index = top.next++;
            const FolderEntry& entry = top.entries[index];
            const std::optional<Identity> listedAs = top.listed[index];
            std::string entryPath = wantsPaths() ? top.path + "/" + entry.name : std::string();
            step(RemovalStep::removingEntry, entryPath);
            const int topFd = top.folder.fd.get();
            if (!listedAs) {
                // Whatever is not listed as a folder is unlinked as it is; if a
                // folder took its place, EISDIR sends it down the folder path.
                // Files are looked at first only to know what unlinking frees.
                struct stat fileStat;
                const bool looked = entry.type == DT_REG || entry.type == DT_UNKNOWN ||
                                    (entry.type == DT_LNK && profile_.countsOwnBlocks);
                const bool known = looked && ::fstatat(topFd, entry.name.c_str(), &fileStat, AT_SYMLINK_NOFOLLOW) == 0;
                const auto honest = known ? freedByUnlinking(topFd, entry.name.c_str(), fileStat) : std::nullopt;
                if (::unlinkat(topFd, entry.name.c_str(), 0) == 0) {
                    if (known) unlinked(fileStat, honest);
                    continue;
                }
                if (errno == ENOENT) continue;
                if (errno == EBUSY &&
                    !sameMount(platform::mountIdAt(topFd, entry.name.c_str()), platform::mountIdOf(topFd))) {
                    note(mountError(&Words::mountedInside));
                    continue;
                }
                // A folder where the listing had something else: not what was listed.
                note(errno == EISDIR ? changed() : systemError(errno));
                continue;
            }
            // The folder entered must be the one listed.
            Frame child;
            if (int code = openFolder(topFd, entry.name, entryPath, *listedAs, child)) {
                if (code != ENOENT) note(errorFor(code));
                continue;
            }
            frames.push_back(std::move(child));
            if (++open > kMaxOpenFolders) {
                for (auto& frame : frames) {
                    if (frame.folder.fd) {
                        frame.folder.fd.reset();
                        --open;
                        break;
                    }
                }
            }
            continue;
        }

        // The folder on top is empty (or as empty as it will get): remove it.
        if (frames.size() == 1) {
            const struct stat rootStat = top.folder.st;
            frames.clear();
            step(RemovalStep::removingFolder, path);
            if (!stillNames(parentFd, name.c_str(), Identity::of(rootStat))) note(changed());
            else if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) note(systemError(errno));
            else removedFolder(rootStat);
            break;
        }
        Frame& above = frames[frames.size() - 2];
        if (!above.folder.fd) {
            // Climb back through "..", which must still be the folder recorded on the way down.
            const Identity recorded = Identity::of(above.folder.st);
            if (openExpected(top.folder.fd.get(), "..", kListFlags, &recorded, mount, &device, above.folder) != kOpened) {
                note(changed());
                return first;
            }
            ++open;
        }
        std::string childName = std::move(top.name);
        std::string childPath = std::move(top.path);
        const struct stat childStat = top.folder.st;
        frames.pop_back();
        --open;
        step(RemovalStep::removingFolder, childPath);
        const int aboveFd = frames.back().folder.fd.get();
        if (!stillNames(aboveFd, childName.c_str(), Identity::of(childStat)))
            note(changed());
        else if (::unlinkat(aboveFd, childName.c_str(), AT_REMOVEDIR) == 0)
            removedFolder(childStat);
        else if (errno != ENOENT)
            note(systemError(errno));
    }
    return first;
}

std::optional<CleanError> HomeAccess::enterTarget(const std::string& folder, Fd& held) {
    Target target;
    if (auto error = reachTarget(folder, target)) return error;
    step(RemovalStep::checkedLeaf, platform::standardizePath(folder));
    // What is entered must be what was examined, on the home folder's mount.
    const Identity examined = Identity::of(target.leafStat);
    HeldFolder opened;
    switch (const int code =
                openExpected(target.parent.get(), target.leaf.c_str(), kListFlags, &examined, homeMount_, nullptr, opened)) {
        case kOpened: held = std::move(opened.fd); return std::nullopt;
        case kChanged: return changed();
        case kMounted: return mountError(&Words::mountPoint);
        case ELOOP: return refused();
        default: return systemError(code);
    }
}

std::optional<CleanError> HomeAccess::removeContents(const std::string& folder) {
    Fd fd;
    if (auto error = enterTarget(folder, fd)) return error;
    const std::string standard = platform::standardizePath(folder);
    std::vector<FolderEntry> entries;
    if (int e = listFolder(fd.get(), entries)) return systemError(e);
    // Entries that are refused or cannot be deleted are passed over; a mount
    // point among them is left alone and fails the item once the rest is gone.
    bool mounted = false;
    for (const auto& entry : entries) {
        std::string entryPath = standard + "/" + entry.name;
        if (!safety_.allows(entryPath)) continue;
        auto error = removeEntryAt(fd.get(), entry.name, entryPath);
        if (error && error->kind == CleanError::Kind::mount) mounted = true;
    }
    if (mounted) return mountError(&Words::mountedInside);
    return std::nullopt;
}

std::optional<CleanError> HomeAccess::removeNamed(const std::string& folder, const std::vector<std::string>& names) {
    Fd fd;
    if (auto error = enterTarget(folder, fd)) return error;
    const std::string standard = platform::standardizePath(folder);
    std::optional<CleanError> first;
    for (const auto& name : names) {
        const std::string entryPath = standard + "/" + name;
        std::optional<CleanError> error;
        struct stat entry;
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
            !safety_.allows(entryPath)) {
            error = refused();
        } else if (::fstatat(fd.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) error = systemError(errno);
        } else if (!S_ISLNK(entry.st_mode)) {
            error = removeExamined(fd.get(), name, entry, entryPath);
        }
        if (error && !first) first = std::move(error);
    }
    return first;
}

}  // namespace velmora::cleaner
