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

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

using platform::Fd;

bool sameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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

}  // namespace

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
        Fd next(::openat(current.get(), piece.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            int e = errno;
            // A link answers ENOTDIR here; say ELOOP, as openat2 does, so both ways refuse alike.
            struct stat st;
            if (e == ENOTDIR && ::fstatat(current.get(), piece.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                e = ELOOP;
            return -e;
        }
        // O_PATH with O_NOFOLLOW can hand back the link itself; make sure it is a folder.
        struct stat st;
        if (::fstat(next.get(), &st) != 0) return -errno;
        if (S_ISLNK(st.st_mode)) return -ELOOP;
        if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
        // Opening a mount point lands on what is mounted there: never go on from it.
        if (!onHomeMount(next.get())) return -EXDEV;
        current = std::move(next);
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
        Fd fd;
        struct stat st {};
        std::vector<FolderEntry> entries;
        std::size_t next = 0;
        std::string name;  // in the folder above
        std::string path;  // only kept for the test seam
    };
    enum : int { kOk = 0, kChanged = -1, kMounted = -2 };
    const dev_t device = expected.st_dev;
    // The tree's folders all lie on the mount of the folder that holds it.
    const std::optional<std::uint64_t> mount = platform::mountIdOf(parentFd);

    // Opens a folder below a held one without following a link, checks it is
    // the expected object on the same file system, and lists it.
    auto openFolder = [&](int dirFd, const std::string& entryName, const std::string& entryPath,
                          const struct stat* must, Frame& frame) -> int {
        Fd fd(::openat(dirFd, entryName.c_str(), kOpenFolderFlags));
        if (!fd) return errno;
        if (::fstat(fd.get(), &frame.st) != 0) return errno;
        if (must && !sameObject(*must, frame.st)) return kChanged;
        if (frame.st.st_dev != device || !sameMount(platform::mountIdOf(fd.get()), mount)) return kMounted;
        step(RemovalStep::openedFolder, entryPath);
        if (int e = listFolder(fd.get(), frame.entries)) return e;
        frame.fd = std::move(fd);
        frame.name = entryName;
        frame.path = entryPath;
        return kOk;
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
    if (int code = openFolder(parentFd, name, path, &expected, frames.back())) return errorFor(code);
    std::size_t open = 1;

    while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.next < top.entries.size()) {
            const FolderEntry& entry = top.entries[top.next++];
            std::string entryPath = wantsPaths() ? top.path + "/" + entry.name : std::string();
            step(RemovalStep::removingEntry, entryPath);
            if (entry.type != DT_DIR) {
                // Whatever is not listed as a folder is unlinked as it is; if a
                // folder took its place, EISDIR sends it down the folder path.
                // Files are looked at first only to know what unlinking frees.
                struct stat fileStat;
                const bool looked = entry.type == DT_REG || entry.type == DT_UNKNOWN ||
                                    (entry.type == DT_LNK && profile_.countsOwnBlocks);
                const bool known =
                    looked && ::fstatat(top.fd.get(), entry.name.c_str(), &fileStat, AT_SYMLINK_NOFOLLOW) == 0;
                const auto honest =
                    known ? freedByUnlinking(top.fd.get(), entry.name.c_str(), fileStat) : std::nullopt;
                if (::unlinkat(top.fd.get(), entry.name.c_str(), 0) == 0) {
                    if (known) unlinked(fileStat, honest);
                    continue;
                }
                if (errno == ENOENT) continue;
                if (errno == EBUSY && !sameMount(platform::mountIdAt(top.fd.get(), entry.name.c_str()),
                                                 platform::mountIdOf(top.fd.get()))) {
                    note(mountError(&Words::mountedInside));
                    continue;
                }
                if (errno != EISDIR) {
                    note(systemError(errno));
                    continue;
                }
            }
            Frame child;
            if (int code = openFolder(top.fd.get(), entry.name, entryPath, nullptr, child)) {
                if (code != ENOENT) note(errorFor(code));
                continue;
            }
            frames.push_back(std::move(child));
            if (++open > kMaxOpenFolders) {
                for (auto& frame : frames) {
                    if (frame.fd) {
                        frame.fd.reset();
                        --open;
                        break;
                    }
                }
            }
            continue;
        }

        // The folder on top is empty (or as empty as it will get): remove it.
        if (frames.size() == 1) {
            const struct stat rootStat = top.st;
            frames.clear();
            step(RemovalStep::removingFolder, path);
            if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) note(systemError(errno));
            else removedFolder(rootStat);
            break;
        }
        Frame& above = frames[frames.size() - 2];
        if (!above.fd) {
            // Climb back through "..", which must still be the folder recorded on the way down.
            Fd up(::openat(top.fd.get(), "..", kOpenFolderFlags));
            struct stat st;
            if (!up || ::fstat(up.get(), &st) != 0 || !sameObject(st, above.st)) {
                note(changed());
                return first;
            }
            above.fd = std::move(up);
            ++open;
        }
        std::string childName = std::move(top.name);
        std::string childPath = std::move(top.path);
        const struct stat childStat = top.st;
        frames.pop_back();
        --open;
        step(RemovalStep::removingFolder, childPath);
        if (::unlinkat(frames.back().fd.get(), childName.c_str(), AT_REMOVEDIR) == 0)
            removedFolder(childStat);
        else if (errno != ENOENT)
            note(systemError(errno));
    }
    return first;
}

std::optional<CleanError> HomeAccess::removeContents(const std::string& folder) {
    Target target;
    if (auto error = reachTarget(folder, target)) return error;
    const std::string standard = platform::standardizePath(folder);
    step(RemovalStep::checkedLeaf, standard);
    Fd fd(::openat(target.parent.get(), target.leaf.c_str(), kOpenFolderFlags));
    if (!fd) return errno == ELOOP ? refused() : systemError(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return systemError(errno);
    if (!sameObject(st, target.leafStat)) return changed();
    if (!onHomeMount(fd.get())) return mountError(&Words::mountPoint);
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
    Target target;
    if (auto error = reachTarget(folder, target)) return error;
    const std::string standard = platform::standardizePath(folder);
    step(RemovalStep::checkedLeaf, standard);
    Fd fd(::openat(target.parent.get(), target.leaf.c_str(), kOpenFolderFlags));
    if (!fd) return errno == ELOOP ? refused() : systemError(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return systemError(errno);
    if (!sameObject(st, target.leafStat)) return changed();
    if (!onHomeMount(fd.get())) return mountError(&Words::mountPoint);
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
