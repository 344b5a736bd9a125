// velmora_slow_fs SOURCE MOUNTPOINT DELAY_MS LOG [HANG]: a read-only FUSE view
// of the folder SOURCE at MOUNTPOINT that answers each call after DELAY_MS
// milliseconds, as a network or user-space file system under load does. Each
// path asked about is appended to LOG, one a line, so a test can tell what the
// program it watches is doing. A call about a file or folder named HANG never
// answers. Runs in the foreground until it is sent SIGTERM.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::string source;
int delayMs = 0;
std::string hang;
FILE* logFile = nullptr;
std::mutex logMutex;

std::string real(const char* path) { return source + path; }

// Every call waits, and says what it was about.
void slowly(const char* path) {
    {
        std::lock_guard lock(logMutex);
        std::fprintf(logFile, "%s\n", path);
        std::fflush(logFile);
    }
    if (!hang.empty()) {
        // Held until the server itself is asked to end.
        const char* slash = std::strrchr(path, '/');
        fuse_session* session = fuse_get_session(fuse_get_context()->fuse);
        if (slash && hang == slash + 1)
            while (!fuse_session_exited(session)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
}

void* init(fuse_conn_info*, fuse_config* config) {
    // The source's own inode numbers, so that hard links look like hard links;
    // nothing cached, so that every look is a call.
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

int getattr(const char* path, struct stat* st, fuse_file_info*) {
    slowly(path);
    return ::lstat(real(path).c_str(), st) == 0 ? 0 : -errno;
}

int readlink(const char* path, char* buffer, size_t size) {
    slowly(path);
    const ssize_t n = ::readlink(real(path).c_str(), buffer, size - 1);
    if (n < 0) return -errno;
    buffer[n] = '\0';
    return 0;
}

int opendir(const char* path, fuse_file_info* fi) {
    slowly(path);
    DIR* dir = ::opendir(real(path).c_str());
    if (!dir) return -errno;
    fi->fh = reinterpret_cast<std::uintptr_t>(dir);
    return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
    slowly(path);
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
    }
    return 0;
}

int releasedir(const char*, fuse_file_info* fi) {
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int open(const char* path, fuse_file_info* fi) {
    slowly(path);
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    const int fd = ::open(real(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    slowly(path);
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int release(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int statfs(const char* path, struct statvfs* st) {
    slowly(path);
    return ::statvfs(source.c_str(), st) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_MS LOG [HANG]\n", argv[0]);
        return 2;
    }
    source = argv[1];
    delayMs = std::atoi(argv[3]);
    logFile = std::fopen(argv[4], "a");
    if (!logFile) return 1;
    if (argc == 6) hang = argv[5];

    fuse_operations ops{};
    ops.init = init;
    ops.getattr = getattr;
    ops.readlink = readlink;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.releasedir = releasedir;
    ops.open = open;
    ops.read = read;
    ops.release = release;
    ops.statfs = statfs;
    // In the foreground, serving up to 64 calls at once.
    char foreground[] = "-f";
    char options[] = "-omax_threads=64";
    char* args[] = {argv[0], argv[2], foreground, options, nullptr};
    return fuse_main(4, args, &ops, nullptr);
}
