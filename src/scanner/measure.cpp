// Tree walks are done relative to open directory descriptors, never by
// re-resolving path strings, so a folder swapped for a link mid-walk is not
// followed and depth is not limited by the path length limit. The directory
// listing's entry types let us stat only the entries whose size we need.
#include "scanner/measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/files.h"

namespace velmora::scanner {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
constexpr std::size_t kListBuffer = 128 * 1024;
// Past the descriptor budget, subfolders are reopened from an anchor further
// up; these bound the cost of each reopen (and keep it below PATH_MAX). A
// tree branching at every level thousands deep then holds about one
// descriptor per kMaxComponents levels beyond the budget.
constexpr std::size_t kMaxRelative = 2048;
constexpr std::size_t kMaxComponents = 16;

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

long readEntries(int fd, char* buffer, std::size_t size) {
    long got;
    do {
        got = ::syscall(SYS_getdents64, fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

void closeFd(int fd) {
    // close() must not be retried on EINTR on Linux: the descriptor is gone.
    ::close(fd);
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls `visit(name, d_type)` for each entry but "." and ".."; false when the
// listing fails part-way.
template <typename Visit>
bool forEachEntry(int fd, char* buffer, std::size_t size, Visit&& visit) {
    while (true) {
        long got = readEntries(fd, buffer, size);
        if (got == 0) return true;
        if (got < 0) return false;
        for (long pos = 0; pos < got;) {
            auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + pos);
            pos += entry->d_reclen;
            if (isDotOrDotDot(entry->d_name)) continue;
            visit(entry->d_name, entry->d_type);
        }
    }
}

std::int64_t allocatedBytes(const struct stat& st) { return static_cast<std::int64_t>(st.st_blocks) * 512; }

// An open folder that queued subfolders are opened relative to; closed by
// whoever drops the last reference.
struct Anchor {
    int fd;
    std::atomic<std::size_t> refs;
};

struct Job {
    Anchor* anchor;
    std::string relative;  // one name, or a few joined by "/" when the anchor is further up
    std::string path;      // from the walk's root; kept only when finding files
    int depth = 0;
};

// Paths below a walk's root, relative to it, that the walk must not enter.
using SkipSet = std::unordered_set<std::string>;

// What a file search asks of a walk.
struct FindRequest {
    std::int64_t minimumLength;
    const std::function<bool(std::string_view, int)>* enter;
    const FolderMarks* marks = nullptr;
};

std::size_t descriptorBudget() {
    struct rlimit limit{};
    std::size_t soft = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = static_cast<std::size_t>(limit.rlim_cur);
    return std::clamp<std::size_t>(soft / 4, 16, 256);
}

// Opens a folder below `base` one component at a time, never following a link.
int openRelative(int base, const std::string& relative) {
    if (relative.find('/') == std::string::npos) {
        return platform::openatNoAtime(base, relative.c_str(), kDirFlags);
    }
    int current = base;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        int next = platform::openatNoAtime(current, part.c_str(), kDirFlags);
        if (current != base) closeFd(current);
        if (next < 0) return -1;
        current = next;
        start = end + 1;
    }
    return current;
}

}  // namespace

struct Measurer::Pool {
    Pool(unsigned threads, MeasureProgress* progress)
        : workerCount(threads), budget(descriptorBudget()), progress(progress) {
        totals = std::make_unique<Slot[]>(threads);
        for (unsigned i = 1; i < threads; ++i) workers.emplace_back([this, i] { workerLoop(i); });
    }

    ~Pool() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : workers) t.join();
    }

    // Sum of the regular files below an open folder; takes ownership of `fd`.
    std::int64_t measureTree(int fd, const SkipSet& skipping) {
        std::lock_guard call(callMutex);
        find = nullptr;
        skip = &skipping;
        walk(fd);
        skip = nullptr;
        std::int64_t sum = 0;
        for (unsigned i = 0; i < workerCount; ++i) sum += totals[i].bytes;
        return sum;
    }

    // Relative paths of the files a search asks for; takes ownership of `fd`.
    FoundPaths findTree(int fd, const FindRequest& request, const SkipSet& skipping) {
        std::lock_guard call(callMutex);
        find = &request;
        skip = &skipping;
        walk(fd);
        find = nullptr;
        skip = nullptr;
        FoundPaths found;
        for (unsigned i = 0; i < workerCount; ++i) {
            for (auto& path : totals[i].found) found.files.push_back(std::move(path));
            for (auto& path : totals[i].foundFolders) found.folders.push_back(std::move(path));
            totals[i].found.clear();
            totals[i].foundFolders.clear();
        }
        return found;
    }

    void walk(int fd) {
        for (unsigned i = 0; i < workerCount; ++i) {
            totals[i].bytes = 0;
            totals[i].found.clear();
        }
        auto* root = new Anchor{fd, {1}};
        openAnchors.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard lock(mutex);
            pending = 1;
            stack.push_back(Job{root, {}, {}, 0});
        }
        wake.notify_all();
        // The calling thread works too, until the whole tree is done.
        runJobs(0, true);
    }

    // What one thread gathered during a call; read by the caller once the
    // call's last job has ended under the lock.
    struct alignas(64) Slot {
        std::int64_t bytes = 0;
        std::vector<std::string> found;
        std::vector<std::string> foundFolders;
    };

    void workerLoop(unsigned id) { runJobs(id, false); }

    // Takes jobs from the shared stack. The caller's loop ends when every job
    // of its call is done; a worker's loop ends when the pool stops.
    void runJobs(unsigned id, bool caller) {
        std::vector<char> buffer(kListBuffer);
        std::vector<std::string> subfolders;
        std::int64_t bytes = 0;
        std::uint64_t folders = 0, files = 0;
        std::optional<Job> job;
        while (true) {
            if (!job) {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return !stack.empty() || stopping || (caller && pending == 0); });
                if (stack.empty()) return;  // stopping, or the caller's tree is done
                job = std::move(stack.back());
                stack.pop_back();
            }
            subfolders.clear();
            Job current = std::move(*job);
            job.reset();
            Anchor* childAnchor = nullptr;
            std::string prefix;
            process(current, buffer, subfolders, bytes, folders, files, totals[id], childAnchor, prefix);
            if (progress) {
                progress->folders.fetch_add(folders, std::memory_order_relaxed);
                progress->files.fetch_add(files, std::memory_order_relaxed);
                progress->bytes.fetch_add(bytes, std::memory_order_relaxed);
            }
            folders = files = 0;

            std::lock_guard lock(mutex);
            // Totals are published under the lock that also publishes the job's end.
            totals[id].bytes += bytes;
            bytes = 0;
            if (subfolders.empty()) {
                if (--pending == 0) wake.notify_all();
                continue;
            }
            pending += subfolders.size() - 1;
            auto child = [&](const std::string& name) {
                return Job{childAnchor, prefix + name, tracksPaths() ? joinPath(current.path, name) : std::string(),
                           current.depth + 1};
            };
            for (std::size_t i = 0; i + 1 < subfolders.size(); ++i) stack.push_back(child(subfolders[i]));
            job = child(subfolders.back());
            if (subfolders.size() > 1) wake.notify_all();
        }
    }

    void release(Anchor* anchor) {
        if (anchor->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            closeFd(anchor->fd);
            openAnchors.fetch_sub(1, std::memory_order_relaxed);
            delete anchor;
        }
    }

    // Lists one folder: adds its regular files to `bytes` and collects the
    // subfolders, which are then to be opened relative to `childAnchor` as
    // `prefix` + name.
    static std::string joinPath(const std::string& base, const char* name) {
        return base.empty() ? std::string(name) : base + "/" + name;
    }
    static std::string joinPath(const std::string& base, const std::string& name) {
        return joinPath(base, name.c_str());
    }

    void process(const Job& job, std::vector<char>& buffer, std::vector<std::string>& subfolders, std::int64_t& bytes,
                 std::uint64_t& folders, std::uint64_t& files, Slot& slot, Anchor*& childAnchor, std::string& prefix) {
        int fd;
        bool isRoot = job.relative.empty();
        if (isRoot) {
            fd = job.anchor->fd;
        } else {
            fd = openRelative(job.anchor->fd, job.relative);
            if (fd < 0) {
                release(job.anchor);
                return;  // unreadable or gone: left out, the walk goes on
            }
        }

        ++folders;
        const FindRequest* request = find;
        const FolderMarks* marks = request ? request->marks : nullptr;
        unsigned present = 0;
        auto addFolder = [&](const char* name) {
            // A mount point is another file system, or another view of one: never entered.
            if (!skip->empty() && skip->contains(joinPath(job.path, name))) return;
            if (!request || (*request->enter)(name, job.depth + 1)) subfolders.emplace_back(name);
        };
        forEachEntry(fd, buffer.data(), buffer.size(), [&](const char* name, unsigned char type) {
            switch (type) {
                case DT_DIR:
                    addFolder(name);
                    return;
                case DT_REG:
                case DT_UNKNOWN:
                    break;
                default:
                    return;  // links, pipes, sockets, devices: nothing, and never opened
            }
            struct stat st;
            if (::fstatat(fd, name, &st, kStatFlags) != 0) return;
            if (S_ISREG(st.st_mode)) {
                bytes += allocatedBytes(st);
                ++files;
                if (request && st.st_size > request->minimumLength) slot.found.push_back(joinPath(job.path, name));
                if (marks) {
                    for (std::size_t i = 0; i < marks->names.size(); ++i)
                        if (marks->names[i] == name) present |= 1u << i;
                }
            } else if (S_ISDIR(st.st_mode)) {
                addFolder(name);
            }
        });
        if (marks) {
            // A folder that is a find is not walked further; subfolders that
            // are finds are recorded and not entered.
            std::vector<std::string> foundHere;
            if (marks->inspect(fd, present, subfolders, foundHere)) {
                slot.foundFolders.push_back(job.path);
                subfolders.clear();
            }
            for (const auto& name : foundHere) slot.foundFolders.push_back(joinPath(job.path, name));
        }

        if (isRoot) {
            // The root anchor is this folder itself.
            if (subfolders.empty()) {
                release(job.anchor);
                return;
            }
            job.anchor->refs.fetch_add(subfolders.size() - 1, std::memory_order_relaxed);
            childAnchor = job.anchor;
            prefix.clear();
            return;
        }
        if (subfolders.empty()) {
            closeFd(fd);
            release(job.anchor);
            return;
        }

        std::size_t longest = 0;
        for (const auto& name : subfolders) longest = std::max(longest, name.size());
        const bool reachable = job.relative.size() + 1 + longest <= kMaxRelative &&
                               static_cast<std::size_t>(std::count(job.relative.begin(), job.relative.end(), '/')) + 2 <=
                                   kMaxComponents;
        if (!reachable || openAnchors.load(std::memory_order_relaxed) < budget) {
            childAnchor = new Anchor{fd, {subfolders.size()}};
            openAnchors.fetch_add(1, std::memory_order_relaxed);
            prefix.clear();
            release(job.anchor);
        } else {
            // Too many folders held open: reach the children from our own
            // anchor instead, and let this folder go.
            closeFd(fd);
            job.anchor->refs.fetch_add(subfolders.size() - 1, std::memory_order_relaxed);
            childAnchor = job.anchor;
            prefix = job.relative + "/";
        }
    }

    const unsigned workerCount;
    const std::size_t budget;
    std::unique_ptr<Slot[]> totals;
    std::vector<std::thread> workers;
    std::mutex callMutex;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Job> stack;
    std::size_t pending = 0;
    bool stopping = false;
    std::atomic<std::size_t> openAnchors{0};
    MeasureProgress* const progress;  // optional
    bool tracksPaths() const { return find || !skip->empty(); }

    const FindRequest* find = nullptr;  // set for the length of a findFiles call
    const SkipSet* skip = nullptr;      // set for the length of every call
};

namespace {

// The mount points strictly below a folder, relative to it. Mount points are
// listed by their real paths, so the folder is resolved first.
SkipSet mountsBelow(const std::vector<std::string>& mounts, const std::string& folder) {
    SkipSet below;
    if (mounts.empty()) return below;
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return below;
    std::string prefix = real;
    std::free(real);
    if (prefix.back() != '/') prefix += '/';
    for (const auto& point : mounts) {
        if (point.size() > prefix.size() && point.starts_with(prefix)) below.insert(point.substr(prefix.size()));
    }
    return below;
}

}  // namespace

const std::vector<std::string>& Measurer::mounts() {
    if (!mounts_) mounts_ = platform::mountPoints();
    return *mounts_;
}

Measurer::Measurer(unsigned threads, MeasureProgress* progress) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    pool_ = std::make_unique<Pool>(threads, progress);
}

Measurer::~Measurer() = default;

unsigned Measurer::threadCount() const { return pool_->workerCount; }

std::int64_t Measurer::diskUsage(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISLNK(st.st_mode)) return 0;
    if (S_ISREG(st.st_mode)) return allocatedBytes(st);
    if (!S_ISDIR(st.st_mode)) return 0;
    int fd = platform::openatNoAtime(AT_FDCWD, path.c_str(), kDirFlags);
    if (fd < 0) return 0;
    return pool_->measureTree(fd, mountsBelow(mounts(), path));
}

std::vector<std::string> Measurer::findFiles(const std::string& folder, std::int64_t minimumLength,
                                             const std::function<bool(std::string_view, int)>& enter) {
    return find(folder, minimumLength, enter, nullptr).files;
}

FoundPaths Measurer::find(const std::string& folder, std::int64_t minimumLength,
                          const std::function<bool(std::string_view, int)>& enter, const FolderMarks* marks) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    int fd = platform::openatNoAtime(AT_FDCWD, folder.c_str(), kDirFlags);
    if (fd < 0) return {};
    FindRequest request{minimumLength, &enter, marks};
    FoundPaths found = pool_->findTree(fd, request, mountsBelow(mounts(), folder));
    const std::string base = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    for (auto* paths : {&found.files, &found.folders}) {
        for (auto& path : *paths) {
            if (path.empty()) path = base;
            else path = (base == "/" ? "/" : base + "/") + path;
        }
        std::sort(paths->begin(), paths->end());
    }
    return found;
}

std::optional<std::vector<std::string>> listChildren(const std::string& path) {
    if (!fileExists(path)) return std::vector<std::string>{};
    // Follows a final link, as listing a folder through a link does.
    int fd = platform::openatNoAtime(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;

    std::string base = path;
    if (base.empty() || base.back() != '/') base.push_back('/');
    std::vector<std::string> children;
    std::vector<char> buffer(64 * 1024);
    bool complete = forEachEntry(fd, buffer.data(), buffer.size(), [&](const char* name, unsigned char) {
        if (std::strcmp(name, ".DS_Store") == 0 || std::strcmp(name, ".localized") == 0) return;
        children.push_back(base + name);
    });
    closeFd(fd);
    if (!complete) return std::nullopt;
    return children;
}

bool resourceFlag(const std::string& path, ResourceKey key) {
    struct stat st;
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
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace velmora::scanner
