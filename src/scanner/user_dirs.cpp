/*
 * Turns the desktop settings text into two optional paths. The text is read whole, then cut into
 * lines, and each value is unquoted before it is resolved against the home folder. A missing or
 * unreadable file gives empty text, so both defaults apply.
 */
#include "scanner/user_dirs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace velmora::scanner {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A shell-quoted value: "…" with backslash escapes.
std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

std::optional<std::string> folderOf(const std::string& value, const std::string& home) {
    std::string path;
    if (value == "$HOME") {
        path = home;
    } else if (value.starts_with("$HOME/")) {
        // Dropping the five characters of "$HOME" keeps the slash: "$HOME/Bureau" adds "/Bureau"
        // to the home path.
        path = home + value.substr(5);
    } else if (value.starts_with("/")) {
        path = value;
    } else {
        return std::nullopt;
    }
    path = platform::standardizePath(path);
    // The length test comes first so that the index stays in range; the slash test keeps
    // /home/annex from passing as inside /home/ann.
    if (path.size() <= home.size() || !path.starts_with(home) || path[home.size()] != '/') return std::nullopt;
    return path;
}

std::string readSmall(const std::string& path) {
    // Non-blocking, so that opening a pipe at this path cannot hang.
    int fd = platform::openatNoAtime(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error keeps what was read so far; the size is tested before appending, so the
        // text may pass 1 MiB by up to one buffer.
        if (n <= 0 || text.size() > (1u << 20)) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

UserFolders parseUserFolders(std::string_view text, const std::string& home) {
    // The outer optional says an entry was seen, the inner whether it names a usable folder; only
    // an unseen entry gets the default.
    std::optional<std::optional<std::string>> download, desktop;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        // On a last line without a newline, npos + 1 would wrap to 0 and the loop would never end.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line.front() == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        std::optional<std::string> folder = folderOf(unquoted(trim(line.substr(eq + 1))), home);
        if (key == "XDG_DOWNLOAD_DIR") download = folder;
        if (key == "XDG_DESKTOP_DIR") desktop = folder;
    }
    return UserFolders{download.value_or(home + "/Downloads"), desktop.value_or(home + "/Desktop")};
}

UserFolders userFolders(const platform::Platform& platform) {
    return parseUserFolders(readSmall(platform.configFolder() + "/user-dirs.dirs"), platform.homeFolder());
}

}  // namespace velmora::scanner
