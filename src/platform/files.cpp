/*
 * Wraps the file system calls the platform code relies on: bounded reads, mount lookups, folder
 * listings and small questions about a path. Mount ids come from statx, or from fdinfo where statx
 * cannot tell, and are the key by which the parse functions pick a line of the text mountTable
 * returns. Those parsers work on text alone and touch no file. Most failures come back as an empty
 * optional or false, so callers cannot tell a missing file from a forbidden one. Several opens go
 * through openatNoAtime, which avoids changing access times where the kernel allows it.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/lines.h"

namespace velmora::platform {

// The held descriptor is closed before the new one is taken over, so `fd` must be a different one.
// A negative value just closes.
void Fd::reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::optional<std::string> readFile(int dirFd, const char* name, const ReadLimits& limits) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    Fd fd(openatNoAtime(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (limits.noFollow ? O_NOFOLLOW : 0)));
    if (!fd) return std::nullopt;
    struct stat st;
    if (limits.regularOnly) {
        // Asked of the open descriptor and not of the name, so the answer is about the very file
        // that is read below.
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        // A file that says it is too long is not read at all (files in /proc say 0).
        if (!limits.keepStart && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > limits.limit)
            return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    while (true) {
        // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
        const std::size_t wanted = limits.limit + 1 - text.size();
        // `wanted` is at least 1 here, because text never exceeds the limit at the top of the
        // loop. With a limit of 10, a file of 10 bytes needs a second read that returns 0; one of
        // 11 is refused, or cut to 10 with keepStart.
        const ssize_t got = ::read(fd.get(), buffer, std::min(sizeof buffer, wanted));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > limits.limit) {
            if (!limits.keepStart) return std::nullopt;
            text.resize(limits.limit);
            return text;
        }
    }
}

namespace {

// Kernels before 5.8 have no STATX_MNT_ID; /proc/self/fdinfo has said
// "mnt_id:" for much longer.
std::optional<std::uint64_t> mountIdFromFdinfo(int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    const auto text = readFile(AT_FDCWD, path, {.limit = 64 * 1024});
    if (!text) return std::nullopt;
    for (std::string_view line : Lines(*text)) {
        if (!line.starts_with("mnt_id:")) continue;
        line.remove_prefix(7);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::uint64_t id = 0;
        bool any = false;
        // "mnt_id:\t29" gives 29. A line without digits is passed over instead of counting as
        // mount 0.
        for (char c : line) {
            if (c < '0' || c > '9') break;
            id = id * 10 + static_cast<std::uint64_t>(c - '0');
            any = true;
        }
        if (any) return id;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> statxMountId(int dirFd, const char* name, int flags) {
    struct statx sx {};
    int rc;
    do {
        rc = ::statx(dirFd, name, flags, STATX_MNT_ID, &sx);
    } while (rc != 0 && errno == EINTR);
    // statx succeeds even when the kernel does not know the field; only the returned mask tells
    // whether stx_mnt_id was filled in.
    if (rc != 0 || !(sx.stx_mask & STATX_MNT_ID)) return std::nullopt;
    return sx.stx_mnt_id;
}

int octal(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

}  // namespace

std::optional<std::string> realPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which is ours to free. It fails for a
    // path that does not exist.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out = real;
    std::free(real);
    return out;
}

std::optional<std::uint64_t> mountIdOf(int fd) {
    if (fd < 0) return std::nullopt;
    // The empty name with AT_EMPTY_PATH asks about the descriptor itself.
    if (auto id = statxMountId(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW)) return id;
    return mountIdFromFdinfo(fd);
}

std::optional<std::int64_t> birthTimeAt(int dirFd, const char* name) {
    struct statx sx {};
    int rc;
    do {
        rc = ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &sx);
    } while (rc != 0 && errno == EINTR);
    // A file system that keeps no birth time leaves the bit clear; without this test its files
    // would seem born in 1970.
    if (rc != 0 || !(sx.stx_mask & STATX_BTIME)) return std::nullopt;
    // Nanoseconds since the epoch; the cast comes first so that the multiplication is done in 64
    // bits.
    return static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
}

std::optional<std::uint64_t> mountIdAt(int dirFd, const char* name) {
    if (auto id = statxMountId(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT)) return id;
    int opened;
    do {
        // O_PATH needs no read permission on the file and does not wake a device or wait on a
        // FIFO. The descriptor serves only to look up its fdinfo.
        opened = ::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    const Fd fd(opened);
    if (!fd) return std::nullopt;
    return mountIdFromFdinfo(fd.get());
}

std::string unescapeProcPath(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) >= 0 && octal(text[i + 2]) >= 0 &&
            octal(text[i + 3]) >= 0) {
            // The kernel writes a space in a path as \040: 0 * 64 + 4 * 8 + 0 = 32. Decoded bytes
            // are not scanned again, so \134040 becomes a backslash followed by the plain digits
            // 040. A backslash without three octal digits is copied as it stands.
            decoded += static_cast<char>(octal(text[i + 1]) * 64 + octal(text[i + 2]) * 8 + octal(text[i + 3]));
            i += 3;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

namespace {

// Field `index` of a mountinfo line: "id parent major:minor root
// mount-point options ...", separated by spaces; empty where it has fewer.
std::string_view mountField(std::string_view line, std::size_t index) {
    for (std::size_t field = 0, start = 0;; ++field) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (field == index) return line.substr(start, end - start);
        if (end == line.size()) return {};
        start = end + 1;
    }
}

}  // namespace

std::vector<std::string> parseMountPoints(std::string_view text) {
    std::vector<std::string> points;
    for (std::string_view line : Lines(text)) {
        const std::string_view point = mountField(line, 4);
        if (point.empty() || point.front() != '/') continue;
        // Unescaped only after the line is split, or a space in a folder's name would end the
        // field early.
        points.push_back(unescapeProcPath(point));
    }
    return points;
}

std::optional<std::string> parseMountDevice(std::string_view mountinfo, std::uint64_t mountId) {
    for (std::string_view line : Lines(mountinfo)) {
        const std::string_view idText = mountField(line, 0);
        std::uint64_t id = 0;
        const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
        // A number that fills the whole field is required, so mount 3 is not mistaken for mount
        // 36.
        if (error != std::errc() || end != idText.data() + idText.size() || id != mountId) continue;
        const std::string_view device = mountField(line, 2);
        if (device.find(':') == std::string_view::npos) return std::nullopt;
        return std::string(device);
    }
    return std::nullopt;
}

std::optional<std::string> parseMountOptions(std::string_view mountinfo, std::uint64_t mountId) {
    for (std::string_view line : Lines(mountinfo)) {
        const std::string_view idText = mountField(line, 0);
        std::uint64_t id = 0;
        const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
        if (error != std::errc() || end != idText.data() + idText.size() || id != mountId) continue;
        // Field 5 holds the options of this one mount, such as "rw,noatime"; those of the file
        // system itself come after the " - ".
        const std::string_view options = mountField(line, 5);
        if (options.empty()) return std::nullopt;
        return std::string(options);
    }
    return std::nullopt;
}

std::optional<std::string> mountTable() {
    // Far more than any real mount table.
    return readFile(AT_FDCWD, "/proc/self/mountinfo", {.limit = std::size_t{64} << 20});
}

std::vector<std::string> mountPoints() {
    const auto text = mountTable();
    return text ? parseMountPoints(*text) : std::vector<std::string>{};
}

int openatNoAtime(int dirFd, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    // The kernel grants O_NOATIME only to the file's owner or a privileged process and answers
    // EPERM to others, who then get a plain open. Any other error is final, with errno left for
    // the caller.
    if (fd >= 0 || errno != EPERM) return fd;
    do {
        fd = ::openat(dirFd, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::optional<std::vector<std::string>> listChildren(const std::string& path) {
    // A missing folder, or a link to nothing, has no children; one that exists but cannot be read
    // gives nullopt instead, so the two stay distinct.
    if (!fileExists(path)) return std::vector<std::string>{};
    // Follows a final link, as listing a folder through a link does.
    const Fd fd(openatNoAtime(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return std::nullopt;

    std::string base = path;
    // Keeps the children of "/" from starting with two slashes.
    if (base.empty() || base.back() != '/') base.push_back('/');
    std::vector<std::string> children;
    std::vector<char> buffer(64 * 1024);
    auto keep = [&](const char* name, unsigned char) {
        if (std::strcmp(name, ".DS_Store") == 0 || std::strcmp(name, ".localized") == 0) return;
        children.push_back(base + name);
    };
    // An error partway drops what was gathered, so a partial list is not taken for the whole.
    if (forEachEntry(fd.get(), buffer.data(), buffer.size(), keep) != 0) return std::nullopt;
    return children;
}

bool resourceFlag(const std::string& path, ResourceKey key) {
    struct stat st;
    // lstat looks at the link itself: a link to a folder is a symbolic link here and not a
    // directory.
    if (::lstat(path.c_str(), &st) != 0) return false;
    switch (key) {
        case ResourceKey::isSymbolicLink:
            return S_ISLNK(st.st_mode);
        case ResourceKey::isDirectory:
            return S_ISDIR(st.st_mode);
    }
    return false;
}

bool fileExists(const std::string& path) {
    struct stat st;
    // Follows links, so a dangling one does not exist. A path behind a folder that may not be
    // searched also counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    // The regular-file test is needed because X_OK also holds for folders that may be searched.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

namespace {

// The cache directory tag's signature, which the first 43 bytes must be.
constexpr std::string_view kCachedirSignature = "Signature: 8a477f597d28d172789f06886806bc55";

}  // namespace

bool hasValidCachedirTag(int folderFd) {
    int fd = openatNoAtime(folderFd, "CACHEDIR.TAG", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char head[kCachedirSignature.size()];
    std::size_t got = 0;
    // A read may return less than asked for, so it goes on until all 43 bytes are there or the
    // file ends. Anything after them is ignored.
    while (got < sizeof head) {
        ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == sizeof head && std::string_view(head, got) == kCachedirSignature;
}

bool fillsWholeListings(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    // f_type is signed, and where long has 32 bits the btrfs number would be negative; the cast
    // lets it match its label. A failed fstatfs gives the same answer as an unlisted file system.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // XFS
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
            return true;
        default:
            return false;
    }
}

}  // namespace velmora::platform
