// The index is parsed by libgit2's own reader, which checks the format and
// its checksum. libgit2 opens the file by name, so it is handed this
// process's descriptor of it (/proc/self/fd/N): what it reads is the file
// checked here, never what a link or a rename put in its place since.
#include "platform/git_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <git2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "platform/files.h"

namespace velmora::platform {

namespace {

// Every entry takes at least its fixed fields and one byte of name.
constexpr std::size_t kSmallestEntry = 62;
constexpr std::size_t kHeader = 12;
constexpr std::size_t kSmallestTrailer = 20;

std::uint32_t bigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A path as a work tree can hold it: relative, with real names only.
bool isTreePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (std::size_t i = 0; i <= path.size();) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == "." || part == "..") return false;
        i = j + 1;
    }
    return true;
}

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { git_libgit2_init(); });
}

}  // namespace

TrackedFiles::TrackedFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {
    if (!std::is_sorted(paths_.begin(), paths_.end())) std::sort(paths_.begin(), paths_.end());
    paths_.erase(std::unique(paths_.begin(), paths_.end()), paths_.end());
}

bool TrackedFiles::coversAnyAt(std::string_view relative) const {
    if (relative.empty()) return !paths_.empty();
    // "a/b" itself, then anything below "a/b/"; "a/b-c" sorts between them.
    if (std::binary_search(paths_.begin(), paths_.end(), relative, std::less<>{})) return true;
    std::string below(relative);
    below += '/';
    const auto it = std::lower_bound(paths_.begin(), paths_.end(), below, std::less<>{});
    return it != paths_.end() && it->starts_with(below);
}

std::optional<TrackedFiles> readGitIndex(int gitDirFd, const char* name) {
    // A git command writing the index holds this lock: what it replaces is
    // about to change.
    struct stat lock;
    const std::string lockName = std::string(name) + ".lock";
    if (::fstatat(gitDirFd, lockName.c_str(), &lock, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return std::nullopt;

    const Fd fd(openatNoAtime(gitDirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto size = static_cast<std::size_t>(st.st_size);
    if (st.st_size < 0 || size > kMostIndexBytes || size < kHeader + kSmallestTrailer) return std::nullopt;

    // The header first: a count of entries the file cannot hold is refused
    // before anything is made for them.
    std::array<unsigned char, kHeader> header{};
    if (::pread(fd.get(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) return std::nullopt;
    if (header[0] != 'D' || header[1] != 'I' || header[2] != 'R' || header[3] != 'C') return std::nullopt;
    const std::uint32_t version = bigEndian(header.data() + 4);
    const std::uint32_t count = bigEndian(header.data() + 8);
    if (version < 2 || version > 4) return std::nullopt;
    if (count > (size - kHeader - kSmallestTrailer) / kSmallestEntry) return std::nullopt;

    initialiseOnce();
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    git_index* index = nullptr;
    if (git_index_open(&index, self.c_str()) != 0) return std::nullopt;
    const std::size_t entries = git_index_entrycount(index);
    std::vector<std::string> paths;
    paths.reserve(entries);
    bool valid = entries == count;
    for (std::size_t i = 0; valid && i < entries; ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        if (!entry || !entry->path || !isTreePath(entry->path)) valid = false;
        else paths.emplace_back(entry->path);
    }
    git_index_free(index);
    if (!valid) return std::nullopt;
    return TrackedFiles(std::move(paths));
}

std::optional<std::string> gitDirFromFile(std::string_view text, const std::string& workTree) {
    constexpr std::string_view kKey = "gitdir:";
    if (!text.starts_with(kKey)) return std::nullopt;
    text.remove_prefix(kKey.size());
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // One line: git writes the path and a line feed.
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string_view::npos) {
        for (char c : text.substr(end))
            if (c != '\r' && c != '\n') return std::nullopt;
        text = text.substr(0, end);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    if (text.front() == '/') return std::string(text);
    return workTree + "/" + std::string(text);
}

}  // namespace velmora::platform
