#include "cleaner/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "cleaner/removal.h"
#include "model/text.h"
#include "platform/files.h"
#include "platform/lines.h"
#include "platform/tool_runner.h"

namespace velmora::cleaner {

namespace trash {

std::string deletionDate(platform::TimePoint when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

std::string infoText(std::string_view absolutePath, platform::TimePoint when) {
    std::string text = "[Trash Info]\nPath=";
    text += percentEncoded(absolutePath);
    text += "\nDeletionDate=";
    text += deletionDate(when);
    text += '\n';
    return text;
}

std::optional<TrashInfo> parseInfo(std::string_view text) {
    std::optional<std::string> path, date;
    bool inGroup = false, sawGroup = false;
    for (std::string_view line : platform::Lines(text)) {
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Trash Info]";
            if (inGroup) {
                if (sawGroup) return std::nullopt;
                sawGroup = true;
            }
            continue;
        }
        if (!inGroup) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "Path" && !path) {
            path = percentDecoded(value);
            if (!path) return std::nullopt;
        } else if (key == "DeletionDate" && !date) {
            date = std::string(value);
        }
    }
    if (!sawGroup || !path || !date) return std::nullopt;
    return TrashInfo{*path, *date};
}

std::string candidateName(std::string_view base, int n) {
    std::string suffix = n <= 1 ? std::string() : "." + std::to_string(n);
    // The record is NAME.trashinfo and must fit in NAME_MAX bytes.
    constexpr std::size_t kMax = 255 - (sizeof(".trashinfo") - 1);
    std::size_t keep = base.size();
    if (keep + suffix.size() > kMax) {
        keep = kMax - suffix.size();
        // Back up to the start of a UTF-8 sequence so no character is cut in half.
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    }
    return std::string(base.substr(0, keep)) + suffix;
}

}  // namespace trash

namespace {

using platform::Fd;

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: the record reserved the name, so
    // only a stray entry without one can be in the way.
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

}  // namespace

std::optional<CleanError> HomeAccess::moveToTrash(const std::string& path, std::string* trashedName) {
    Target target;
    if (auto error = reachTarget(path, target)) return error;
    const std::string standard = platform::standardizePath(path);

    // The trash folders, made on first use, each on the home folder's own
    // mount: a record written through a link or into a mounted folder would
    // land outside the home folder.
    auto folderError = [](int negative) {
        if (negative == -ELOOP || negative == -EXDEV) return CleanError::of(CleanError::Kind::system, &Words::trashUnsafe);
        return systemError(-negative);
    };
    std::vector<std::string> parts;
    if (!splitRelative(platform_.trashRelative(), parts)) return systemError(EINVAL);
    Fd root(::fcntl(homeFd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!root) return systemError(errno);
    for (const auto& piece : parts) {
        int fd = openTrashFolder(root.get(), piece, true);
        if (fd < 0) return folderError(fd);
        root = Fd(fd);
    }
    int filesFd = openTrashFolder(root.get(), "files", true);
    if (filesFd < 0) return folderError(filesFd);
    Fd files(filesFd);
    int infoFd = openTrashFolder(root.get(), "info", true);
    if (infoFd < 0) return folderError(infoFd);
    Fd info(infoFd);

    step(RemovalStep::checkedLeaf, standard);
    const std::string record = trash::infoText(standard, platform_.now());
    for (int n = 1; n < 100000; ++n) {
        const std::string name = trash::candidateName(target.leaf, n);
        const std::string infoName = name + ".trashinfo";
        // Reserving the record first makes the name ours before anything moves.
        Fd reserved(::openat(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!reserved) {
            if (errno == EEXIST) continue;
            return systemError(errno);
        }
        if (!writeAll(reserved.get(), record)) {
            int e = errno;
            ::unlinkat(info.get(), infoName.c_str(), 0);
            return systemError(e);
        }
        reserved.reset();

        step(RemovalStep::reservedTrashName, standard);
        int e = hooks_.failTrashMoveWith
                    ? hooks_.failTrashMoveWith
                    : renameNoReplace(target.parent.get(), target.leaf.c_str(), files.get(), name.c_str());
        if (e != 0) {
            ::unlinkat(info.get(), infoName.c_str(), 0);
            if (e == EEXIST) continue;  // an entry without a record holds the name
            if (e == EXDEV) return CleanError::of(CleanError::Kind::system, &Words::otherDrive);
            return systemError(e);
        }

        // The rename took whatever had the name at that moment; if that is not
        // what was examined, put it back and report the item as not moved.
        struct stat moved;
        if (::fstatat(files.get(), name.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
            (moved.st_dev != target.leafStat.st_dev || moved.st_ino != target.leafStat.st_ino)) {
            if (renameNoReplace(files.get(), name.c_str(), target.parent.get(), target.leaf.c_str()) == 0)
                ::unlinkat(info.get(), infoName.c_str(), 0);
            return CleanError::of(CleanError::Kind::system, &Words::changedWhileTrashed);
        }
        if (trashedName) *trashedName = name;
        return std::nullopt;
    }
    return systemError(EEXIST);
}

int HomeAccess::openTrashFolder(int dirFd, const std::string& name, bool create) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        HeldFolder held;
        const int code = openExpected(dirFd, name.c_str(), kPathFlags, nullptr, homeMount_, nullptr, held);
        if (code == kOpened) return held.fd.release();
        if (code == kMounted) return -EXDEV;
        if (code != ENOENT || !create) return -code;
        if (::mkdirat(dirFd, name.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
    }
    return -ENOENT;
}

int HomeAccess::reachTrash(const std::string& whereText) {
    std::vector<std::string> parts;
    if (!splitRelative(platform_.trashRelative(), parts)) return -EINVAL;
    return reachFolder(parts, whereText);
}

std::optional<CleanError> HomeAccess::purgeTrashFolder(const std::set<std::string>& keep, int& unlistable) {
    unlistable = 0;
    const std::string trashPath = platform_.inHome(platform_.trashRelative());
    auto cannotList = [&unlistable](int code) {
        unlistable = code;
        return systemError(code);
    };
    int rootFd = reachTrash(trashPath);
    if (rootFd < 0) {
        if (rootFd == -ENOENT) return std::nullopt;  // no trash at all: nothing to empty
        if (rootFd == -ELOOP || rootFd == -EXDEV) return CleanError::of(CleanError::Kind::system, &Words::trashUnsafe);
        return cannotList(-rootFd);
    }
    Fd root(rootFd);
    int filesFd = openTrashFolder(root.get(), "files", false);
    if (filesFd < 0) {
        if (filesFd == -ENOENT) return std::nullopt;
        if (filesFd == -ELOOP || filesFd == -EXDEV) return CleanError::of(CleanError::Kind::system, &Words::trashUnsafe);
        return cannotList(-filesFd);
    }
    Fd filesPath(filesFd);
    Fd files(::openat(filesPath.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!files) return cannotList(errno);
    std::vector<FolderEntry> entries;
    if (int e = listFolder(files.get(), entries)) return cannotList(e);

    int infoFd = openTrashFolder(root.get(), "info", false);
    if (infoFd == -ELOOP || infoFd == -EXDEV) return CleanError::of(CleanError::Kind::system, &Words::trashUnsafe);
    Fd info(infoFd >= 0 ? infoFd : -1);
    const std::string filesFolder = trashPath + "/files";
    bool mounted = false;
    for (const auto& entry : entries) {
        const std::string entryPath = filesFolder + "/" + entry.name;
        if (keep.contains(entry.name) || !safety_.allows(entryPath)) continue;
        // A record goes only with its item, so what stays behind is still listed properly.
        if (auto error = removeEntryAt(files.get(), entry.name, entryPath)) {
            if (error->kind == CleanError::Kind::mount) mounted = true;
            continue;
        }
        if (info) removeRecord(info.get(), entry.name + ".trashinfo");
    }
    removeRecord(root.get(), "directorysizes");
    if (mounted) return CleanError::of(CleanError::Kind::mount, &Words::mountedInside);
    return std::nullopt;
}

void HomeAccess::removeRecord(int dirFd, const std::string& name) {
    // What the record took counts where the layout shows it with the Trash.
    struct stat st;
    const bool counted = profile_.trashCountsRecords && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (::unlinkat(dirFd, name.c_str(), 0) == 0 && counted) unlinked(st);
}

std::optional<CleanError> HomeAccess::purgeAppTrash(const std::string& trash) {
    const std::string& home = platform_.homeFolder();
    const std::string standard = platform::standardizePath(trash);
    std::vector<std::string> parts;
    if (standard.size() <= home.size() + 1 || !isAtOrBelow(standard, home) ||
        !splitRelative(std::string_view(standard).substr(home.size() + 1), parts))
        return CleanError::of(CleanError::Kind::refused, &Words::refused);
    const int rootFd = reachFolder(parts, standard);
    if (rootFd < 0) {
        if (rootFd == -ENOENT) return std::nullopt;  // nothing left to empty
        if (rootFd == -ELOOP || rootFd == -EXDEV) return CleanError::of(CleanError::Kind::system, &Words::trashUnsafe);
        return systemError(-rootFd);
    }
    Fd root(rootFd);
    // One of the Trash's own folders, held for reading; -ENOENT when it is not there.
    auto openPart = [&](const char* name, Fd& out) -> std::optional<CleanError> {
        const int fd = openTrashFolder(root.get(), name, false);
        if (fd == -ENOENT) return std::nullopt;
        if (fd == -ELOOP || fd == -EXDEV) return CleanError::of(CleanError::Kind::system, &Words::trashUnsafe);
        if (fd < 0) return systemError(-fd);
        Fd path(fd);
        out.reset(::openat(path.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
        if (!out) return systemError(errno);
        return std::nullopt;
    };
    Fd files, info;
    if (auto error = openPart("files", files)) return error;
    if (auto error = openPart("info", info)) return error;

    bool mounted = false;
    std::set<std::string> stayed;
    if (files) {
        std::vector<FolderEntry> entries;
        if (int e = listFolder(files.get(), entries)) return systemError(e);
        for (const auto& entry : entries) {
            const std::string path = standard + "/files/" + entry.name;
            std::optional<CleanError> error;
            if (!safety_.allows(path)) error = CleanError::of(CleanError::Kind::refused, &Words::refused);
            else error = removeEntryAt(files.get(), entry.name, path);
            if (!error) continue;
            if (error->kind == CleanError::Kind::mount) mounted = true;
            stayed.insert(entry.name);
        }
    }
    // A record goes with its item, and one whose item is gone already goes too.
    if (info) {
        std::vector<FolderEntry> records;
        if (int e = listFolder(info.get(), records)) return systemError(e);
        constexpr std::string_view kRecord = ".trashinfo";
        for (const auto& record : records) {
            const std::string_view name = record.name;
            if (name.ends_with(kRecord) && stayed.contains(std::string(name.substr(0, name.size() - kRecord.size()))))
                continue;
            const std::string path = standard + "/info/" + record.name;
            if (safety_.allows(path)) removeEntryAt(info.get(), record.name, path);
        }
    }
    // The size cache speaks of what was there.
    const std::string sizes = standard + "/directorysizes";
    struct stat st;
    if (safety_.allows(sizes) && ::fstatat(root.get(), "directorysizes", &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
        removeEntryAt(root.get(), "directorysizes", sizes);
    if (mounted) return CleanError::of(CleanError::Kind::mount, &Words::mountedInside);
    return std::nullopt;
}

std::optional<bool> HomeAccess::trashIsEmpty() {
    int rootFd = reachTrash(platform_.inHome(platform_.trashRelative()));
    if (rootFd == -ENOENT) return true;
    if (rootFd < 0) return std::nullopt;
    Fd root(rootFd);
    int filesFd = openTrashFolder(root.get(), "files", false);
    if (filesFd == -ENOENT) return true;
    if (filesFd < 0) return std::nullopt;
    Fd filesPath(filesFd);
    Fd files(::openat(filesPath.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    std::vector<FolderEntry> entries;
    if (!files || listFolder(files.get(), entries) != 0) return std::nullopt;
    return entries.empty();
}

namespace {

// The desktop's tool empties the Trash of the home folder in its environment,
// which need not be the one being cleaned (another --home, or HOME changed).
bool desktopEmptiesThisTrash(const platform::Platform& platform) {
    auto desktop = platform.desktopHome();
    return desktop && platform::standardizePath(desktop->home) == platform.homeFolder() &&
           platform::standardizePath(desktop->trash) ==
               platform::standardizePath(platform.inHome(platform.trashRelative()));
}

}  // namespace

std::optional<CleanError> purgeTrashWith(HomeAccess& access, const std::set<std::string>& keep) {
    int unlistable = 0;
    auto error = access.purgeTrashFolder(keep, unlistable);
    // Only a files/ folder that cannot be listed is left to the desktop's tool;
    // a link or a mount point in the way is never handed to anything.
    if (!error || !unlistable) return error;
    // The tool would empty everything, including what is to be kept.
    if (!keep.empty()) return error;
    const auto& platform = access.platform();
    if (!desktopEmptiesThisTrash(platform)) return CleanError::of(CleanError::Kind::system, &Words::trashNotOurs);

    auto out = platform::runTool(platform.toolPath(platform::Tool::gio), {"trash", "--empty"},
                                 platform.toolLimits(platform::ToolTask::erasing));
    if (out.timedOut) return CleanError::of(CleanError::Kind::finder, &Words::trashToolSilent);
    if (out.status == 0) {
        // Success is what the folder shows afterwards: without a session the
        // tool may exit 0 having done nothing.
        if (access.trashIsEmpty().value_or(false)) return std::nullopt;
        return CleanError::of(CleanError::Kind::finder, &Words::trashDeclined);
    }
    // The tool's own first line of output, when it says anything, is the better reason.
    std::string_view text = out.output;
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) return CleanError::of(CleanError::Kind::finder, &Words::trashDeclined);
    return CleanError::saying(CleanError::Kind::finder, std::string(text));
}

}  // namespace velmora::cleaner
