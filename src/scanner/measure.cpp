// Tree walks are done relative to open directory descriptors, never by
// re-resolving path strings, so a folder swapped for a link mid-walk is not
// followed and depth is not limited by the path length limit. The directory
// listing's entry types let us stat only the entries whose size we need.
#include "scanner/measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/files.h"

namespace velmora::scanner {

namespace {

using platform::Fd;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
constexpr std::size_t kListBuffer = 128 * 1024;
// Past the descriptor budget, subfolders are reopened from an anchor further
// up; these bound the cost of each reopen (and keep it below PATH_MAX). A
// tree branching at every level thousands deep then holds about one
// descriptor per kMaxComponents levels beyond the budget.
constexpr std::size_t kMaxRelative = 2048;
constexpr std::size_t kMaxComponents = 16;

std::int64_t allocatedBytes(const struct stat& st) { return static_cast<std::int64_t>(st.st_blocks) * 512; }

// An open folder that queued subfolders are opened relative to. The jobs
// below it share it; the last one to let go closes it.
class Anchor {
public:
    Anchor(Fd fd, std::atomic<std::size_t>& openCount) : fd_(std::move(fd)), openCount_(openCount) {
        openCount_.fetch_add(1, std::memory_order_relaxed);
    }
    ~Anchor() { openCount_.fetch_sub(1, std::memory_order_relaxed); }
    Anchor(const Anchor&) = delete;
    Anchor& operator=(const Anchor&) = delete;

    int fd() const { return fd_.get(); }

private:
    Fd fd_;
    std::atomic<std::size_t>& openCount_;
};

// One folder to list.
struct Job {
    std::shared_ptr<const Anchor> anchor;
    std::string relative;  // empty for the anchor itself; else one name, or a few joined by "/"
    std::string path;      // from the walk's root; kept only when the walk needs paths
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
Fd openRelative(int base, const std::string& relative) {
    if (relative.find('/') == std::string::npos) return Fd(platform::openatNoAtime(base, relative.c_str(), kDirFlags));
    Fd current;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        Fd next(platform::openatNoAtime(current ? current.get() : base, part.c_str(), kDirFlags));
        if (!next) return next;
        current = std::move(next);
        start = end + 1;
    }
    return current;
}

std::string joinPath(const std::string& base, std::string_view name) {
    std::string path = base;
    if (!path.empty()) path += '/';
    path += name;
    return path;
}

// A thread's room for listing folders, kept from one folder to the next.
struct Scratch {
    std::vector<char> buffer = std::vector<char>(kListBuffer);
    std::vector<std::string> subfolders;  // names, in the folder being listed
};

// What one call does: which folders it leaves out, what it looks for, and
// what each thread has found so far. Any thread may visit any job; each
// writes only its own slot, which the caller reads once the walk is done.
class Walk {
public:
    Walk(unsigned threads, std::size_t descriptorBudget, const SkipSet& skip, const FindRequest* find,
         MeasureProgress* progress)
        : slots_(threads),
          budget_(descriptorBudget),
          skip_(skip),
          find_(find),
          tracksPaths_(find || !skip.empty()),
          progress_(progress) {}

    // The job for the root folder, held by `fd`.
    Job root(Fd fd) { return Job{std::make_shared<const Anchor>(std::move(fd), openAnchors_), {}, {}, 0}; }

    // Lists one folder: counts its regular files into this thread's slot and
    // appends a job for each subfolder to enter to `children`.
    void visit(const Job& job, unsigned thread, Scratch& scratch, std::vector<Job>& children) {
        Slot& mine = slots_[thread];
        std::int64_t listedBytes = 0;  // this folder's, for the progress counter
        std::uint64_t listedFiles = 0;
        const FolderMarks* marks = find_ ? find_->marks : nullptr;
        unsigned present = 0;
        std::vector<std::string>& subfolders = scratch.subfolders;
        subfolders.clear();
        Fd own;  // the folder itself, when it is not its job's anchor
        int fd = job.anchor->fd();
        if (!job.relative.empty()) {
            own = openRelative(fd, job.relative);
            if (!own) return;  // unreadable or gone: left out, the walk goes on
            fd = own.get();
        }

        auto addFolder = [&](const char* name) {
            // A mount point is another file system, or another view of one: never entered.
            if (!skip_.empty() && skip_.contains(joinPath(job.path, name))) return;
            if (find_ && !(*find_->enter)(name, job.depth + 1)) return;
            subfolders.emplace_back(name);
        };
        auto visitEntry = [&](const char* name, unsigned char type) {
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
                mine.bytes += allocatedBytes(st);
                listedBytes += allocatedBytes(st);
                ++listedFiles;
                if (find_ && st.st_size > find_->minimumLength) mine.found.push_back(joinPath(job.path, name));
                if (marks) {
                    for (std::size_t i = 0; i < marks->names.size(); ++i)
                        if (marks->names[i] == name) present |= 1u << i;
                }
            } else if (S_ISDIR(st.st_mode)) {
                addFolder(name);
            }
        };
        platform::forEachEntry(fd, scratch.buffer.data(), scratch.buffer.size(), visitEntry);
        if (progress_) {
            progress_->folders.fetch_add(1, std::memory_order_relaxed);
            progress_->files.fetch_add(listedFiles, std::memory_order_relaxed);
            progress_->bytes.fetch_add(listedBytes, std::memory_order_relaxed);
        }
        if (marks) {
            // A folder that is a find is not walked further; subfolders that
            // are finds are recorded and not entered.
            std::vector<std::string> foundHere;
            if (marks->inspect(fd, job.path, present, subfolders, foundHere)) {
                mine.foundFolders.push_back(job.path);
                subfolders.clear();
            }
            for (const auto& name : foundHere) mine.foundFolders.push_back(joinPath(job.path, name));
        }
        if (subfolders.empty()) return;

        // Which open folder the subfolders are opened from.
        std::shared_ptr<const Anchor> anchor = job.anchor;
        std::string prefix;
        if (!job.relative.empty()) {
            std::size_t longest = 0;
            for (const auto& name : subfolders) longest = std::max(longest, name.size());
            const bool reachable =
                job.relative.size() + 1 + longest <= kMaxRelative &&
                static_cast<std::size_t>(std::count(job.relative.begin(), job.relative.end(), '/')) + 2 <=
                    kMaxComponents;
            if (!reachable || openAnchors_.load(std::memory_order_relaxed) < budget_) {
                anchor = std::make_shared<const Anchor>(std::move(own), openAnchors_);
            } else {
                // Too many folders held open: reach the children from our own
                // anchor instead, and let this folder go.
                prefix = job.relative + "/";
            }
        }
        for (const auto& name : subfolders)
            children.push_back(Job{anchor, prefix + name, tracksPaths_ ? joinPath(job.path, name) : std::string(),
                                   job.depth + 1});
    }

    std::int64_t bytes() const {
        std::int64_t sum = 0;
        for (const Slot& slot : slots_) sum += slot.bytes;
        return sum;
    }

    FoundPaths takeFound() {
        FoundPaths found;
        for (Slot& slot : slots_) {
            for (auto& path : slot.found) found.files.push_back(std::move(path));
            for (auto& path : slot.foundFolders) found.folders.push_back(std::move(path));
        }
        return found;
    }

private:
    struct alignas(64) Slot {
        std::int64_t bytes = 0;
        std::vector<std::string> found;
        std::vector<std::string> foundFolders;
    };

    std::vector<Slot> slots_;
    const std::size_t budget_;
    const SkipSet& skip_;
    const FindRequest* find_;
    const bool tracksPaths_;
    MeasureProgress* const progress_;  // optional
    std::atomic<std::size_t> openAnchors_{0};
};

}  // namespace

namespace {

// Time this thread has run on a CPU (exact, from the thread's clock) and
// waited for one (the scheduler's accounting, updated as it switches).
struct SchedulerTimes {
    std::uint64_t onCpu = 0;
    std::uint64_t waitingForCpu = 0;
};
std::optional<SchedulerTimes> schedulerTimes() {
    timespec cpu{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) != 0) return std::nullopt;
    SchedulerTimes t;
    t.onCpu = static_cast<std::uint64_t>(cpu.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(cpu.tv_nsec);
    if (const auto text = platform::readFile(AT_FDCWD, "/proc/thread-self/schedstat", {.limit = 256})) {
        char* end = nullptr;
        std::strtoull(text->c_str(), &end, 10);
        if (end != text->c_str()) t.waitingForCpu = std::strtoull(end, nullptr, 10);
    }
    return t;
}

// A walk on a cold cache spends its time waiting for the disk, which serves
// more requests at once than there are CPUs. A thread that finds itself
// mostly blocked (neither running nor waiting for a CPU) asks for more
// threads, up to this many.
constexpr unsigned kMostThreads = 16;
constexpr unsigned kVisitsPerLook = 64;
// Judged over at least this much visiting, several scheduler ticks.
constexpr double kLookNanoseconds = 20e6;
constexpr double kBlockedToGrow = 0.3;

}  // namespace

// Threads that take the jobs of one walk at a time from a shared stack; the
// calling thread works too. A thread keeps going down its own last subfolder
// and leaves the others on the stack for whoever is free. A pool whose size
// the caller left open starts with one thread per CPU and grows while the
// walk waits on the disk.
struct Measurer::Pool {
    Pool(unsigned threads, bool grows, bool growAtOnce)
        : threadCount(grows ? std::max(threads, kMostThreads) : threads),
          grows(grows),
          growAtOnce(grows && growAtOnce),
          budget(descriptorBudget()) {
        std::lock_guard lock(mutex);
        start(threads);
    }

    ~Pool() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : workers) t.join();
    }

    // Starts workers until `count` threads (the caller's included) take jobs. Under `mutex`.
    void start(unsigned count) {
        count = std::min(count, threadCount);
        while (started < count) {
            const unsigned id = started++;
            if (id > 0) workers.emplace_back([this, id] { work(id, false); });
        }
    }

    // Every few visits a thread looks at how it spent its time since the last
    // look; mostly blocked means the disk is the limit, and more threads help.
    // Only the time spent visiting counts: a thread idle for want of jobs is
    // not waiting on the disk.
    struct Look {
        unsigned visits = 0;
        double visiting = 0;  // nanoseconds since the last look
        std::optional<SchedulerTimes> times;
    };
    void lookAtTime(Look& look, std::chrono::steady_clock::duration visit) {
        if (!grows) return;
        if (growAtOnce) {
            std::lock_guard lock(mutex);
            if (started < threadCount) start(threadCount);
            return;
        }
        look.visiting += std::chrono::duration<double, std::nano>(visit).count();
        if (++look.visits < kVisitsPerLook || (look.times && look.visiting < kLookNanoseconds)) return;
        const auto times = schedulerTimes();
        if (look.times && times && look.visiting > 0) {
            const double busy = static_cast<double>(times->onCpu - look.times->onCpu) +
                                static_cast<double>(times->waitingForCpu - look.times->waitingForCpu);
            if ((look.visiting - busy) / look.visiting > kBlockedToGrow) {
                std::lock_guard lock(mutex);
                if (started < threadCount) start(threadCount);
            }
        }
        look.visits = 0;
        look.visiting = 0;
        look.times = times;
    }

    // Runs a walk from its root until every job it made is done.
    void run(Walk& walk, Job root) {
        std::lock_guard call(callMutex);
        {
            std::lock_guard lock(mutex);
            current = &walk;
            pending = 1;
            stack.push_back(std::move(root));
        }
        wake.notify_all();
        work(0, true);
        std::lock_guard lock(mutex);
        current = nullptr;
    }

    // The caller's loop ends when its walk is done; a worker's when the pool stops.
    void work(unsigned id, bool caller) {
        Scratch scratch;
        std::vector<Job> children;
        std::optional<Job> job;
        Walk* walk = nullptr;
        Look look;
        while (true) {
            if (!job) {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return !stack.empty() || stopping || (caller && pending == 0); });
                if (stack.empty()) return;  // stopping, or the caller's walk is done
                job = std::move(stack.back());
                stack.pop_back();
                walk = current;
            }
            children.clear();
            const auto began = grows ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
            walk->visit(*job, id, scratch, children);
            job.reset();  // lets go of its anchor
            if (grows) lookAtTime(look, std::chrono::steady_clock::now() - began);

            // The job's end is published under the lock, and with it what the job found.
            std::lock_guard lock(mutex);
            if (children.empty()) {
                if (--pending == 0) wake.notify_all();
                continue;
            }
            pending += children.size() - 1;
            job = std::move(children.back());
            children.pop_back();
            for (Job& child : children) stack.push_back(std::move(child));
            if (!children.empty()) wake.notify_all();
        }
    }

    const unsigned threadCount;  // the most threads there may be: one result slot each
    const bool grows;
    const bool growAtOnce;
    const std::size_t budget;  // anchors a walk keeps open before it reopens from further up
    unsigned started = 0;      // threads taking jobs, the caller's included; under `mutex`
    std::vector<std::thread> workers;
    std::mutex callMutex;  // one walk at a time
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Job> stack;
    std::size_t pending = 0;  // jobs of the current walk not yet done
    bool stopping = false;
    Walk* current = nullptr;  // the walk whose jobs are on the stack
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

Measurer::Measurer(unsigned threads, MeasureProgress* progress, Growth growth) : progress_(progress) {
    const bool grows = threads == 0;
    if (grows) threads = std::max(1u, std::thread::hardware_concurrency());
    pool_ = std::make_unique<Pool>(threads, grows, growth == Growth::afterFirstFolder);
}

Measurer::~Measurer() = default;

unsigned Measurer::threadCount() const { return pool_->threadCount; }

bool Measurer::isMountPoint(const std::string& path) {
    const auto& points = mounts();
    if (points.empty()) return false;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    const bool mounted = std::find(points.begin(), points.end(), std::string_view(real)) != points.end();
    std::free(real);
    return mounted;
}

std::int64_t Measurer::diskUsage(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISLNK(st.st_mode)) return 0;
    // Another drive mounted right here is not the home folder's to measure.
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && isMountPoint(path)) return 0;
    if (S_ISREG(st.st_mode)) return allocatedBytes(st);
    if (!S_ISDIR(st.st_mode)) return 0;
    Fd fd(platform::openatNoAtime(AT_FDCWD, path.c_str(), kDirFlags));
    if (!fd) return 0;
    const SkipSet skip = mountsBelow(mounts(), path);
    Walk walk(pool_->threadCount, pool_->budget, skip, nullptr, progress_);
    pool_->run(walk, walk.root(std::move(fd)));
    return walk.bytes();
}

std::vector<std::string> Measurer::findFiles(const std::string& folder, std::int64_t minimumLength,
                                             const std::function<bool(std::string_view, int)>& enter) {
    return find(folder, minimumLength, enter, nullptr).files;
}

FoundPaths Measurer::find(const std::string& folder, std::int64_t minimumLength,
                          const std::function<bool(std::string_view, int)>& enter, const FolderMarks* marks) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    Fd fd(platform::openatNoAtime(AT_FDCWD, folder.c_str(), kDirFlags));
    if (!fd) return {};
    const FindRequest request{minimumLength, &enter, marks};
    const SkipSet skip = mountsBelow(mounts(), folder);
    Walk walk(pool_->threadCount, pool_->budget, skip, &request, progress_);
    pool_->run(walk, walk.root(std::move(fd)));
    FoundPaths found = walk.takeFound();
    const std::string base = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    for (auto* paths : {&found.files, &found.folders}) {
        for (auto& path : *paths) path = path.empty() ? base : (base == "/" ? "/" : base + "/") + path;
        std::sort(paths->begin(), paths->end());
    }
    return found;
}

}  // namespace velmora::scanner
