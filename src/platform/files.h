// Small file-system services shared by the scanner, the cleaner and the
// platform itself: owning a descriptor, reading a whole file, which mount an
// object lies on, which mounts lie below a folder, opening files without
// changing their access times, and the questions the scanner asks of single
// paths (what a folder lists, what a path is, whether it may run, whether a
// folder is tagged as a cache).
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmora::platform {

// Owns one open file descriptor and closes it exactly once.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the held descriptor (close() is never retried: on Linux the
    // descriptor is gone even when it reports EINTR) and holds `fd` instead.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// Calls `visit(name, type)` for each entry but "." and ".." of the folder
// held by `fd` (opened for reading), with the DT_* type its listing gives
// (DT_UNKNOWN where the file system does not say), listing into `buffer`.
// 0 once the whole folder is listed, else the error number that ended the
// listing part-way. A visit that returns a bool ends the listing by returning
// false: ECANCELED then.
// With `shortMeansEnd`, a listing that leaves room for another entry in the
// buffer is taken as the whole folder, saving the call that would only say
// so: true of the local file systems that fill the buffer whenever they can
// (see fillsWholeListings).
template <typename Visit>
int forEachEntry(int fd, char* buffer, std::size_t size, Visit&& visit, bool shortMeansEnd = false) {
    // The longest entry: its header and a name of NAME_MAX bytes, padded.
    constexpr std::size_t kLongestEntry = 512;
    while (true) {
        const ssize_t got = ::getdents64(fd, buffer, size);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if constexpr (std::is_same_v<std::invoke_result_t<Visit&, const char*, unsigned char>, bool>) {
                if (!visit(name, entry->d_type)) return ECANCELED;
            } else {
                visit(name, entry->d_type);
            }
        }
        if (shortMeansEnd && size - static_cast<std::size_t>(got) >= kLongestEntry) return 0;
    }
}

// Whether the file system holding an open folder fills a listing's buffer
// whenever more entries remain (ext4, XFS, btrfs, tmpfs), so that a short
// listing is the whole folder. Network and user-space file systems may not.
bool fillsWholeListings(int fd);

// How readFile treats what it finds.
struct ReadLimits {
    // Most bytes read. A longer file is no answer, unless `keepStart`.
    std::size_t limit = std::size_t{1} << 20;
    // Answer with the first `limit` bytes of a longer file instead of nothing.
    bool keepStart = false;
    // Refuse anything but a regular file (a FIFO, a device, a folder).
    bool regularOnly = false;
    // Refuse a link, rather than read what it points at.
    bool noFollow = false;
};

// The contents of `name` (relative to the held folder `dirFd`, or AT_FDCWD),
// or nothing when it cannot be opened or read. Never blocks on a FIFO, retries
// interrupted calls, and leaves the access time as it was where it may.
std::optional<std::string> readFile(int dirFd, const char* name, const ReadLimits& limits);

// The path with every link on the way resolved (realpath), or nothing where
// some part of it cannot be reached.
std::optional<std::string> realPath(const std::string& path);

// What a file takes on the disk: its allocated blocks, as du counts them.
inline std::int64_t allocatedBytes(const struct stat& st) { return static_cast<std::int64_t>(st.st_blocks) * 512; }

// Id of the mount that holds what an open descriptor refers to (O_PATH
// descriptors included); nothing when the system cannot say.
std::optional<std::uint64_t> mountIdOf(int fd);

// Id of the mount that holds `name` inside the held folder `dirFd`, without
// following a final link or triggering an automount. For a mount point this
// is the mounted file system's id, not that of the folder it covers.
std::optional<std::uint64_t> mountIdAt(int dirFd, const char* name);

// When `name` inside the held folder `dirFd` was made (its birth time, in
// nanoseconds since 1970), without following a final link; nothing where the
// file system keeps no such time or cannot be asked.
std::optional<std::int64_t> birthTimeAt(int dirFd, const char* name);

// A path as /proc/self/mountinfo and /proc/swaps write it, where space, tab,
// line feed and backslash are a backslash and three octal digits.
std::string unescapeProcPath(std::string_view text);

// The mount points listed in a /proc/PID/mountinfo text, unescaped.
std::vector<std::string> parseMountPoints(std::string_view mountinfo);

// This process's mount table, as /proc/self/mountinfo reads now.
std::optional<std::string> mountTable();

// Mount points of this process's mount table, read once per call.
std::vector<std::string> mountPoints();

// The device of the file system that mount `mountId` shows, as a mountinfo
// text writes it ("0:44"); nothing when no line has that id. Every subvolume
// of one btrfs has the same one, though each gives its files an st_dev of
// its own.
std::optional<std::string> parseMountDevice(std::string_view mountinfo, std::uint64_t mountId);

// The options of mount `mountId` as a mountinfo text writes them, for that
// mount alone ("rw,nosuid,noatime"); nothing when no line has that id.
std::optional<std::string> parseMountOptions(std::string_view mountinfo, std::uint64_t mountId);

// openat() that leaves the access time alone where the system lets us
// (O_NOATIME needs the file's owner or CAP_FOWNER); elsewhere a plain open.
int openatNoAtime(int dirFd, const char* name, int flags);

// Direct entries of a folder as absolute paths, hidden ones included,
// ".DS_Store" and ".localized" left out. Empty when nothing exists at the
// path; nothing (absent) when it exists but cannot be listed (or is a file).
std::optional<std::vector<std::string>> listChildren(const std::string& path);

enum class ResourceKey { isSymbolicLink, isDirectory };

// One yes/no property of a path, read without following a final link;
// false when it cannot be read.
bool resourceFlag(const std::string& path, ResourceKey key);

// True when something exists at the path, following symbolic links.
bool fileExists(const std::string& path);

// True for a regular file (following links) that this process may run.
bool isExecutableFile(const std::string& path);

// Whether the folder held by `folderFd` holds a CACHEDIR.TAG, not a link,
// whose first 43 bytes are the cache directory tag's signature.
bool hasValidCachedirTag(int folderFd);

}  // namespace velmora::platform
