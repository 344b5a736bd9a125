#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace velmora::platform {

namespace {

// Kernels before 5.8 have no STATX_MNT_ID; /proc/self/fdinfo has said
// "mnt_id:" for much longer.
std::optional<std::uint64_t> mountIdFromFdinfo(int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    int info = ::open(path, O_RDONLY | O_CLOEXEC);
    if (info < 0) return std::nullopt;
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(info, buffer, sizeof buffer - 1);
    } while (n < 0 && errno == EINTR);
    ::close(info);
    if (n <= 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(n));
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with("mnt_id:")) continue;
        line.remove_prefix(7);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::uint64_t id = 0;
        bool any = false;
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
    if (rc != 0 || !(sx.stx_mask & STATX_MNT_ID)) return std::nullopt;
    return sx.stx_mnt_id;
}

int octal(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

}  // namespace

std::optional<std::uint64_t> mountIdOf(int fd) {
    if (fd < 0) return std::nullopt;
    if (auto id = statxMountId(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW)) return id;
    return mountIdFromFdinfo(fd);
}

std::optional<std::uint64_t> mountIdAt(int dirFd, const char* name) {
    if (auto id = statxMountId(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT)) return id;
    int fd;
    do {
        fd = ::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    auto id = mountIdFromFdinfo(fd);
    ::close(fd);
    return id;
}

std::vector<std::string> parseMountPoints(std::string_view text) {
    std::vector<std::string> points;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // "id parent major:minor root mount-point options ..." separated by spaces.
        std::size_t field = 0, start = 0;
        std::string_view point;
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i < line.size() && line[i] != ' ') continue;
            if (field == 4) {
                point = line.substr(start, i - start);
                break;
            }
            ++field;
            start = i + 1;
        }
        if (point.empty() || point.front() != '/') continue;
        // Space, tab, line feed and backslash are written as \ and three octal digits.
        std::string decoded;
        decoded.reserve(point.size());
        for (std::size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size() && octal(point[i + 1]) >= 0 && octal(point[i + 2]) >= 0 &&
                octal(point[i + 3]) >= 0) {
                decoded += static_cast<char>(octal(point[i + 1]) * 64 + octal(point[i + 2]) * 8 + octal(point[i + 3]));
                i += 3;
            } else {
                decoded += point[i];
            }
        }
        points.push_back(std::move(decoded));
    }
    return points;
}

std::vector<std::string> mountPoints() {
    int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parseMountPoints(text);
}

int openatNoAtime(int dirFd, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EPERM) return fd;
    do {
        fd = ::openat(dirFd, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace velmora::platform
