/*
 * Builds a temporary root with a home and a folder beside it, fills them with files of known
 * content and allocation, and removes the root on destruction. The creating methods resolve their
 * relative path through at() and make missing parents; those that write data end in settled(), so
 * that block counts hold still. The free functions then measure or record what is on disk without
 * following links below the starting path, which lets a test compare the state before and after an
 * operation.
 */
#include "support/fixture_home.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace velmora::testing {

FixtureHome::FixtureHome() {
    std::string tmpl = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a NUL.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    // The temporary folder may itself be reached through a link; resolving it here gives tests the
    // real path to compare with.
    root_ = fs::canonical(buf.data()).string();
    home_ = root_ + "/home";
    outside_ = root_ + "/outside";
    fs::create_directories(home_);
    fs::create_directories(outside_);
}

FixtureHome::~FixtureHome() {
    std::error_code ec;
    // Tests may leave folders without permissions; restore them so cleanup works.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // is_directory follows links, so without the second check a link would have its target's
        // mode changed. The chmod comes before the increment that enters the folder, so a locked
        // folder can be opened by then.
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
    chmod(root_.c_str(), 0755);
    // The error_code overload reports failures without throwing a filesystem error out of the
    // destructor.
    fs::remove_all(root_, ec);
}

std::string FixtureHome::at(std::string_view relative) const {
    // An empty path gives the home without a trailing slash. Nothing is normalized, so
    // "../outside/x" reaches the folder beside the home.
    if (relative.empty()) return home_;
    return home_ + "/" + std::string(relative);
}

std::string FixtureHome::dir(std::string_view relative) const {
    auto p = at(relative);
    fs::create_directories(p);
    return p;
}

namespace {

// A file system that allocates late (ext4) gives a file its blocks only when
// it writes the data out, and while it does a stat may count a block twice
// (allocated, and not yet taken off what was reserved); a file written in
// more pieces than its inode holds also gains an extent index block then.
// The fixture writes out what it writes, so that a figure taken now stays
// the figure, whenever the kernel or another test flushes the disk.
void settled(int fd, std::int64_t written) {
    // A length of 0 in the call means up to the end of the file; written only decides whether
    // there is anything to flush.
    if (written > 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

}  // namespace

std::string FixtureHome::file(std::string_view relative, std::int64_t size) const {
    auto p = at(relative);
    fs::create_directories(fs::path(p).parent_path());
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + p);
    std::vector<char> block(1 << 16, 'v');
    std::int64_t left = size;
    while (left > 0) {
        // The last piece is cut to what remains: 150,000 bytes go out as 65,536, 65,536 and
        // 18,928.
        auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
        left -= static_cast<std::int64_t>(n);
    }
    settled(fd, size - left);
    ::close(fd);
    return p;
}

std::string FixtureHome::reserve(std::string_view relative, std::int64_t length) const {
    auto p = at(relative);
    fs::create_directories(fs::path(p).parent_path());
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + p);
    // posix_fallocate rejects a length of 0, so an empty file skips it. It returns its error
    // number, hence the comparison with 0.
    const bool reserved = length == 0 || ::posix_fallocate(fd, 0, length) == 0;
    ::close(fd);
    // file() truncates and writes real data, so the blocks are allocated either way, only more
    // slowly.
    if (!reserved) return file(relative, length);
    return p;
}

std::string FixtureHome::sparse(std::string_view relative, std::int64_t length) const {
    auto p = at(relative);
    fs::create_directories(fs::path(p).parent_path());
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + p);
    // Growing a file this way sets its length without writing data, which leaves a hole.
    if (ftruncate(fd, length) != 0) throw std::runtime_error("ftruncate failed");
    ::close(fd);
    return p;
}

std::string FixtureHome::symlink(std::string_view relative, const std::string& target) const {
    auto p = at(relative);
    fs::create_directories(fs::path(p).parent_path());
    // The target is stored as given and need not exist. An existing entry at p makes this throw.
    fs::create_symlink(target, p);
    return p;
}

void FixtureHome::write(std::string_view relative, std::string_view content) const {
    auto p = at(relative);
    fs::create_directories(fs::path(p).parent_path());
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + p);
    // A partial write throws, so a test does not go on with cut-off content.
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        ::close(fd);
        throw std::runtime_error("short write");
    }
    settled(fd, static_cast<std::int64_t>(content.size()));
    ::close(fd);
}

// mkdtemp makes the root with mode 0700; only that folder is opened up here, not the ones inside.
void FixtureHome::letOthersIn() const { ::chmod(root_.c_str(), 0755); }

std::int64_t allocated(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// Folders' own blocks and links add nothing, and a file with two hard links in the tree counts
// twice. A missing path gives 0.
std::int64_t allocatedTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return static_cast<std::int64_t>(st.st_blocks) * 512;
    if (!S_ISDIR(st.st_mode)) return 0;
    std::int64_t sum = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        struct stat s;
        if (::lstat(it->path().c_str(), &s) == 0 && S_ISREG(s.st_mode))
            sum += static_cast<std::int64_t>(s.st_blocks) * 512;
    }
    return sum;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat makes a dangling link count as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> snapshotTree(const std::string& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        const auto& p = it->path();
        // Links are tested first because is_directory would report a link to a folder as a folder.
        if (it->is_symlink(ec)) {
            out[p.string()] = "link -> " + fs::read_symlink(p, ec).string();
        } else if (it->is_directory(ec)) {
            out[p.string()] = "dir";
        } else {
            // Whole contents are held in memory, so keep the tree small. A file that cannot be
            // opened is recorded as empty.
            std::ifstream in(p);
            std::stringstream buf;
            buf << in.rdbuf();
            out[p.string()] = buf.str();
        }
    }
    return out;
}

int openDescriptorCount() {
    int count = 0;
    // The open listing holds a descriptor of its own, so compare two counts rather than reading
    // one as absolute; -1 means the listing failed.
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    while (auto* e = ::readdir(d))
        if (e->d_name[0] != '.') ++count;
    ::closedir(d);
    return count;
}

}  // namespace velmora::testing
