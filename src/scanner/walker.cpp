// Tree walks are done relative to open directory descriptors, never by
// re-resolving path strings, so a folder swapped for a link mid-walk is not
// followed and depth is not limited by the path length limit. The directory
// listing's entry types let us stat only the entries whose size we need.
#include "scanner/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/extents.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace velmora::scanner {

using platform::allocatedBytes;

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
// Threads that read files' extents at once, where that is quick.
constexpr std::ptrdiff_t kExtentReaders = 6;


// On a pool thread, where the descriptors of folders it is done with go to
// be closed in a batch (see closeAll).
thread_local std::vector<int>* finishedFolders = nullptr;

// An open folder that queued subfolders are opened relative to. The jobs
// below it share it; the last one to let go hands it on for closing.
class Anchor {
public:
    Anchor(Fd fd, std::atomic<std::size_t>& openCount) : fd_(std::move(fd)), openCount_(openCount) {
        openCount_.fetch_add(1, std::memory_order_relaxed);
    }
    ~Anchor() {
        if (finishedFolders && fd_) finishedFolders->push_back(fd_.release());
        openCount_.fetch_sub(1, std::memory_order_relaxed);
    }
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
    std::string path;      // from the walk's root; kept only where mount points lie below it
    std::uint32_t depth = 0;
    std::uint32_t number = 0;  // the consumer's
};

// Paths below a walk's root, relative to it, that the walk must not enter.
using SkipSet = std::unordered_set<std::string>;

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

// Closes descriptors this walk opened, a run of consecutive numbers in one
// call where it can: a system call costs more than the closing, and
// descriptors opened one after another mostly take consecutive numbers.
// Every number in a run is one of `fds`, so nothing else is ever closed.
void closeAll(std::vector<int>& fds) {
    std::sort(fds.begin(), fds.end());
    for (std::size_t i = 0; i < fds.size();) {
        std::size_t j = i + 1;
        while (j < fds.size() && fds[j] == fds[j - 1] + 1) ++j;
        if (j - i == 1 || ::close_range(static_cast<unsigned>(fds[i]), static_cast<unsigned>(fds[j - 1]), 0) != 0) {
            for (std::size_t k = i; k < j; ++k) platform::Fd(fds[k]).reset();
        }
        i = j;
    }
    fds.clear();
}

// A thread's room for listing folders, kept from one folder to the next.
struct Scratch {
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { closeAll(finished); }

    std::vector<char> buffer = std::vector<char>(kListBuffer);
    // What the folder being listed holds, handed to the consumer.
    std::vector<LinkedFile> linked;
    // Where blocks may be shared or compressed: those of its files, and
    // where their other extents start.
    std::vector<SharedExtent> extents;
    std::vector<std::uint64_t> starts;
    platform::FileBlocks blocks;
    std::vector<std::string> longFiles;
    std::vector<std::string> subfolders;
    std::vector<std::string> mountPoints;
    std::vector<NextFolder> next;  // what the consumer asks for
    std::vector<int> finished;     // descriptors of folders listed, to close
};

// One call of Walker::walk: what it leaves out, what it notices, and whom it
// tells. Any thread may list any folder.
class Walk {
public:
    Walk(std::size_t descriptorBudget, const SkipSet& skip, const Notice& notice, MeasureProgress* progress,
         const MeasureRules& rules, const platform::BlockSharing& sharing, WalkConsumer& consumer,
         const WalkStop* stop)
        : budget_(descriptorBudget),
          skip_(skip),
          notice_(notice),
          progress_(progress),
          rules_(rules),
          sharing_(sharing),
          consumer_(consumer),
          stop_(stop) {
        for (const auto& name : notice_.fileNames)
            if (name.size() < 64) noticedLengths_ |= std::uint64_t{1} << name.size();
        for (const auto& name : notice_.entryNames)
            if (name.size() < 64) entryLengths_ |= std::uint64_t{1} << name.size();
    }

    // The job for the root folder, held by `fd`. The walk never leaves its
    // file system, so what the root's says of listings holds everywhere.
    Job root(Fd fd) {
        shortListingsEnd_ = platform::fillsWholeListings(fd.get());
        return Job{std::make_shared<const Anchor>(std::move(fd), openAnchors_), {}, {}, 0, 0};
    }

    // Lists one folder, tells the consumer, and appends a job for each
    // subfolder it asks for to `children`.
    void visit(const Job& job, unsigned thread, Scratch& scratch, std::vector<Job>& children) {
        scratch.linked.clear();
        scratch.extents.clear();
        scratch.starts.clear();
        scratch.longFiles.clear();
        scratch.subfolders.clear();
        scratch.mountPoints.clear();
        scratch.next.clear();
        Listing listing;
        listing.number = job.number;
        listing.depth = job.depth;
        listing.thread = thread;
        listing.longFiles = &scratch.longFiles;
        listing.subfolders = &scratch.subfolders;
        listing.mountPoints = &scratch.mountPoints;

        Fd held;  // the folder itself, when it is not its job's anchor
        // Not closed here: the pool closes finished folders in batches.
        struct Finish {
            Fd& fd;
            std::vector<int>& finished;
            ~Finish() {
                if (fd) finished.push_back(fd.release());
            }
        } finish{held, scratch.finished};
        if (stop_ && stop_->due()) {
            listing.stopped = true;
            consumer_.listed(listing, scratch.next);
            return;
        }
        int fd = job.anchor->fd();
        if (!job.relative.empty()) {
            held = openRelative(fd, job.relative);
            if (!held) {
                // Unreadable or gone: said so, and the walk goes on. A folder
                // that cannot be opened still takes its own blocks, as du counts them.
                listing.unreadable = true;
                struct stat self;
                if (rules_.ownBlocks && ::fstatat(fd, job.relative.c_str(), &self, kStatFlags) == 0 &&
                    S_ISDIR(self.st_mode))
                    listing.ownBytes = listing.folderBytes = allocatedBytes(self);
                consumer_.listed(listing, scratch.next);
                return;
            }
            fd = held.get();
        }
        listing.fd = fd;
        list(job, fd, scratch, listing);
        listing.linked = scratch.linked;
        listing.extents = scratch.extents;
        listing.extentStarts = scratch.starts;
        consumer_.listed(listing, scratch.next);
        if (!scratch.next.empty()) queueChildren(job, held, scratch.next, children);
    }

private:
    // Reads the entries of the open folder `fd` into `scratch` and the
    // figures of `listing`: what only its entries take, what it notices,
    // whether it could be read to the end.
    void list(const Job& job, int fd, Scratch& scratch, Listing& listing) {
        std::int64_t own = 0;
        if (rules_.ownBlocks) {
            struct stat self;
            if (::fstat(fd, &self) == 0) {
                own = listing.folderBytes = allocatedBytes(self);
                listing.device = static_cast<std::uint64_t>(self.st_dev);
                listing.inode = static_cast<std::uint64_t>(self.st_ino);
            }
        }
        std::int64_t listedBytes = 0;  // for the progress counter
        std::uint64_t listedFiles = 0;
        unsigned noticed = 0;
        const std::size_t fileNameCount = notice_.fileNames.size();
        // A mount point is another file system, or another view of one:
        // never listed, never counted.
        auto mounted = [&](const char* name) {
            if (skip_.empty() || !skip_.contains(joinPath(job.path, name))) return false;
            scratch.mountPoints.emplace_back(name);
            return true;
        };
        auto addFolder = [&](const char* name) {
            if (mounted(name)) return;
            for (std::size_t i = 0; i < notice_.folderNames.size(); ++i)
                if (notice_.folderNames[i] == name) noticed |= 1u << (fileNameCount + i);
            scratch.subfolders.emplace_back(name);
        };
        auto regularFile = [&](const char* name, const struct stat& st) {
            std::int64_t bytes = allocatedBytes(st);
            // Where blocks may be shared or compressed, what they really hold.
            if (sharing_.readsExtents && bytes > 0) bytes = readBlocks(fd, name, st, job.number, scratch).value_or(bytes);
            listedBytes += bytes;
            ++listedFiles;
            if (st.st_nlink > 1) {
                scratch.linked.push_back(LinkedFile{static_cast<std::uint64_t>(st.st_dev),
                                                    static_cast<std::uint64_t>(st.st_ino), bytes,
                                                    static_cast<std::uint32_t>(st.st_nlink), job.number});
            } else {
                own += bytes;
            }
            if (notice_.longerThan && st.st_size > *notice_.longerThan) scratch.longFiles.emplace_back(name);
            // Most names are of no noticed name's length: one test, no comparing.
            const std::string_view n(name);
            if (n.size() < 64 && (noticedLengths_ >> n.size()) & 1u) {
                for (std::size_t i = 0; i < fileNameCount; ++i)
                    if (notice_.fileNames[i] == n) noticed |= 1u << i;
            }
        };
        const unsigned entryBits = static_cast<unsigned>(fileNameCount + notice_.folderNames.size());
        auto visitEntry = [&](const char* name, unsigned char type) {
            // Before each entry: a slow file system answers each call late,
            // the stat of a file and the next part of a long listing alike.
            if (stop_ && stop_->due()) return false;
            if (entryLengths_) {
                const std::string_view n(name);
                if (n.size() < 64 && (entryLengths_ >> n.size()) & 1u) {
                    for (std::size_t i = 0; i < notice_.entryNames.size(); ++i)
                        if (notice_.entryNames[i] == n) noticed |= 1u << (entryBits + i);
                }
            }
            switch (type) {
                case DT_DIR:
                    addFolder(name);
                    return true;
                case DT_REG:
                case DT_UNKNOWN:
                    break;
                case DT_LNK:
                    if (!rules_.ownBlocks) return true;
                    break;
                default:
                    return true;  // pipes, sockets, devices: nothing, and never opened
            }
            struct stat st;
            if (::fstatat(fd, name, &st, kStatFlags) != 0) return true;
            if (S_ISDIR(st.st_mode)) {
                addFolder(name);
            } else if (mounted(name)) {
                // A file mounted over a file.
            } else if (S_ISREG(st.st_mode)) {
                regularFile(name, st);
            } else if (S_ISLNK(st.st_mode) && rules_.ownBlocks) {
                own += allocatedBytes(st);  // the link itself, never what it points at
            }
            return true;
        };
        const int listed =
            platform::forEachEntry(fd, scratch.buffer.data(), scratch.buffer.size(), visitEntry, shortListingsEnd_);
        if (progress_) {
            progress_->folders.fetch_add(1, std::memory_order_relaxed);
            progress_->files.fetch_add(listedFiles, std::memory_order_relaxed);
            progress_->bytes.fetch_add(listedBytes, std::memory_order_relaxed);
        }
        listing.stopped = listed == ECANCELED;
        listing.unreadable = listed != 0 && !listing.stopped;
        listing.ownBytes = own;
        listing.noticed = noticed;
    }

    // What the blocks of the regular file `name` (status `st`) hold besides
    // the extents it adds to `scratch`; nothing where the file cannot be
    // opened or the file system would not say: it then counts as anywhere.
    std::optional<std::int64_t> readBlocks(int fd, const char* name, const struct stat& st, std::uint32_t folder,
                                           Scratch& scratch) {
        // Opening and closing a file takes the process's descriptor table's
        // lock: where reading the extents is quick (XFS), past a few threads
        // at once they only wait on one another there. btrfs takes longer
        // over each file, and gains from every thread.
        const bool limited = !sharing_.btrfs;
        if (limited) extentReaders_.acquire();
        struct Release {
            std::counting_semaphore<kExtentReaders>* s;
            ~Release() {
                if (s) s->release();
            }
        } release{limited ? &extentReaders_ : nullptr};
        const Fd file(platform::openatNoAtime(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file) return std::nullopt;
        struct stat now;
        // What was opened must be what was looked at.
        if (::fstat(file.get(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) return std::nullopt;
        platform::FileBlocks& blocks = scratch.blocks;
        if (!platform::readFileBlocks(file.get(), st, sharing_, blocks)) return std::nullopt;
        for (const platform::FileExtent& e : blocks.extents) {
            scratch.extents.push_back(SharedExtent{sharing_.volume, e.physical, e.length, e.estimate,
                                                   static_cast<std::uint64_t>(st.st_dev),
                                                   static_cast<std::uint64_t>(st.st_ino),
                                                   static_cast<std::uint32_t>(st.st_nlink), folder, e.shared, e.encoded});
        }
        // Where its extents start bounds what its compressed ones take; a
        // file with none needs no place kept (most of a big walk's files).
        if (std::any_of(blocks.extents.begin(), blocks.extents.end(), [](const auto& e) { return e.encoded; }))
            scratch.starts.insert(scratch.starts.end(), blocks.starts.begin(), blocks.starts.end());
        return blocks.bytes;
    }

    // A job for each subfolder the consumer asked for, opened from the folder
    // just listed (`held`, empty where that is its job's anchor) or, with too
    // many folders held open, from the job's own anchor.
    void queueChildren(const Job& job, Fd& held, const std::vector<NextFolder>& next, std::vector<Job>& children) {
        std::shared_ptr<const Anchor> anchor = job.anchor;
        std::string prefix;
        if (!job.relative.empty()) {
            std::size_t longest = 0;
            for (const auto& folder : next) longest = std::max(longest, folder.name.size());
            const bool reachable =
                job.relative.size() + 1 + longest <= kMaxRelative &&
                static_cast<std::size_t>(std::count(job.relative.begin(), job.relative.end(), '/')) + 2 <=
                    kMaxComponents;
            if (!reachable || openAnchors_.load(std::memory_order_relaxed) < budget_) {
                anchor = std::make_shared<const Anchor>(std::move(held), openAnchors_);
            } else {
                prefix = job.relative + "/";  // `held` goes to be closed with the others
            }
        }
        const bool tracksPaths = !skip_.empty();
        for (const NextFolder& folder : next) {
            children.push_back(Job{anchor, prefix + std::string(folder.name),
                                   tracksPaths ? joinPath(job.path, folder.name) : std::string(), job.depth + 1,
                                   folder.number});
        }
    }

    const std::size_t budget_;
    const SkipSet& skip_;
    const Notice& notice_;
    MeasureProgress* const progress_;  // optional
    const MeasureRules rules_;
    const platform::BlockSharing sharing_;
    std::counting_semaphore<kExtentReaders> extentReaders_{kExtentReaders};
    WalkConsumer& consumer_;
    const WalkStop* const stop_;  // optional
    std::uint64_t noticedLengths_ = 0;  // bit n: some noticed file name is n bytes long
    std::uint64_t entryLengths_ = 0;    // the same for the names noticed as entries of any kind
    bool shortListingsEnd_ = false;
    std::atomic<std::size_t> openAnchors_{0};
};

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
constexpr unsigned kVisitsPerCheck = 64;
// Judged over at least this much visiting, several scheduler ticks.
constexpr double kCheckNanoseconds = 20e6;
constexpr double kBlockedToGrow = 0.3;

// The mount points strictly below a folder, relative to it. Mount points are
// listed by their real paths, so the folder is resolved first.
SkipSet mountsBelow(const std::vector<std::string>& mounts, const std::string& folder) {
    SkipSet below;
    if (mounts.empty()) return below;
    const auto real = platform::realPath(folder);
    if (!real) return below;
    std::string prefix = *real;
    if (prefix.back() != '/') prefix += '/';
    for (const auto& point : mounts) {
        if (point.size() > prefix.size() && point.starts_with(prefix)) below.insert(point.substr(prefix.size()));
    }
    return below;
}

}  // namespace

// Threads that take the jobs of one walk at a time from a shared stack; the
// calling thread works too. A thread keeps going down its own last subfolder
// and leaves the others on the stack for whoever is free. A pool whose size
// the caller left open starts with one thread per CPU and grows while the
// walk waits on the disk.
struct Walker::Pool {
    Pool(unsigned threads, bool grows, bool growAtOnce)
        : threadCount(grows ? std::max(threads, kMostThreads) : threads),
          grows(grows),
          growAtOnce(grows && growAtOnce),
          budget(descriptorBudget()),
          closeBatch(std::max<std::size_t>(1, budget / 4)) {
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

    // Every few visits a thread checks how it spent its time since the last
    // check; mostly blocked means the disk is the limit, and more threads
    // help. Only the time spent visiting counts: a thread idle for want of
    // jobs is not waiting on the disk.
    struct BlockedTimeCheck {
        unsigned visits = 0;
        double visiting = 0;  // nanoseconds since the last check
        std::optional<SchedulerTimes> times;
    };
    void checkBlockedTime(BlockedTimeCheck& check, std::chrono::steady_clock::duration visit) {
        if (!grows) return;
        if (growAtOnce) {
            std::lock_guard lock(mutex);
            if (started < threadCount) start(threadCount);
            return;
        }
        check.visiting += std::chrono::duration<double, std::nano>(visit).count();
        if (++check.visits < kVisitsPerCheck || (check.times && check.visiting < kCheckNanoseconds)) return;
        const auto times = schedulerTimes();
        if (check.times && times && check.visiting > 0) {
            const double busy = static_cast<double>(times->onCpu - check.times->onCpu) +
                                static_cast<double>(times->waitingForCpu - check.times->waitingForCpu);
            if ((check.visiting - busy) / check.visiting > kBlockedToGrow) {
                std::lock_guard lock(mutex);
                if (started < threadCount) start(threadCount);
            }
        }
        check.visits = 0;
        check.visiting = 0;
        check.times = times;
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
        // While this thread works, anchors it lets go of join its batch for closing.
        struct ClosingBatchScope {
            explicit ClosingBatchScope(std::vector<int>* batch) { finishedFolders = batch; }
            ~ClosingBatchScope() { finishedFolders = nullptr; }
        } closing_scope(&scratch.finished);
        std::vector<Job> children;
        std::optional<Job> job;
        Walk* walk = nullptr;
        BlockedTimeCheck check;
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
            if (grows) checkBlockedTime(check, std::chrono::steady_clock::now() - began);

            // The job's end is published under the lock, and with it what the job found.
            std::unique_lock lock(mutex);
            closing.insert(closing.end(), scratch.finished.begin(), scratch.finished.end());
            scratch.finished.clear();
            // A full batch is closed; the walk's last job closes the rest,
            // also what others left while it was closing.
            while (!closing.empty() && (closing.size() >= closeBatch || pending == 1)) {
                std::swap(closing, scratch.finished);
                lock.unlock();
                closeAll(scratch.finished);
                lock.lock();
            }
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
    const std::size_t budget;      // anchors a walk keeps open before it reopens from further up
    const std::size_t closeBatch;  // finished folders whose descriptors are closed together
    unsigned started = 0;          // threads taking jobs, the caller's included; under `mutex`
    std::vector<std::thread> workers;
    std::mutex callMutex;  // one walk at a time
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Job> stack;
    std::size_t pending = 0;   // jobs of the current walk not yet done
    bool stopping = false;
    Walk* current = nullptr;   // the walk whose jobs are on the stack
    std::vector<int> closing;  // finished folders' descriptors, not yet closed
};

Walker::Walker(unsigned threads, MeasureProgress* progress, Growth growth, MeasureRules rules)
    : progress_(progress), rules_(rules) {
    const bool grows = threads == 0;
    if (grows) threads = std::max(1u, std::thread::hardware_concurrency());
    pool_ = std::make_unique<Pool>(threads, grows, growth == Growth::afterFirstFolder);
}

Walker::~Walker() = default;

unsigned Walker::threadCount() const { return pool_->threadCount; }

const std::vector<std::string>& Walker::mounts() {
    if (!mounts_) mounts_ = platform::mountPoints();
    return *mounts_;
}

bool Walker::isMountPoint(const std::string& path) {
    const auto& points = mounts();
    if (points.empty()) return false;
    // Resolving costs a system call per component. A path whose last name is
    // no link keeps that name when resolved, so only a mount point of the
    // same name can be it.
    const std::string_view name = platform::baseName(path);
    if (!name.empty() && name != "." && name != ".." && name != "/" &&
        std::none_of(points.begin(), points.end(),
                     [&](const std::string& point) { return platform::baseName(point) == name; }))
        return false;
    const auto real = platform::realPath(path);
    return real && std::find(points.begin(), points.end(), *real) != points.end();
}

bool Walker::walk(const std::string& root, const Notice& notice, WalkConsumer& consumer, const WalkStop* stop) {
    // Each name noticed is one bit of Listing::noticed.
    assert(notice.fileNames.size() + notice.folderNames.size() + notice.entryNames.size() <= 32);
    // The root itself may be reached through a link (a home folder on
    // another disk often is); nothing below it is.
    Fd fd(platform::openatNoAtime(AT_FDCWD, root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    const SkipSet skip = mountsBelow(mounts(), root);
    // Once per walk: it never leaves the root's file system.
    const platform::BlockSharing sharing = platform::blockSharingOf(fd.get());
    Walk walk(pool_->budget, skip, notice, progress_, rules_, sharing, consumer, stop);
    pool_->run(walk, walk.root(std::move(fd)));
    return true;
}

CountedOnce::Blocks placeOf(const ExtentGroup& group) {
    CountedOnce::Blocks place{group.refs.front().volume, group.refs.front().physical, group.refs.front().physical};
    for (const SharedExtent& ref : group.refs) {
        place.start = std::min(place.start, ref.physical);
        const std::uint64_t length = ref.encoded ? static_cast<std::uint64_t>(std::max<std::int64_t>(group.bytes, 1))
                                                 : ref.length;
        place.end = std::max(place.end, ref.physical + length);
    }
    return place;
}

std::vector<ExtentGroup> sharedExtentGroups(std::vector<SharedExtent>& extents, std::vector<std::uint64_t>& starts) {
    std::vector<ExtentGroup> groups;
    if (extents.empty()) return groups;
    std::sort(starts.begin(), starts.end());
    std::sort(extents.begin(), extents.end(), [](const SharedExtent& a, const SharedExtent& b) {
        if (a.volume != b.volume) return a.volume < b.volume;
        if (a.physical != b.physical) return a.physical < b.physical;
        return a.length > b.length;
    });
    // Where a reference's blocks end on the disk: a compressed extent's no
    // further than the next extent's start.
    auto room = [&](const SharedExtent& e) {
        return e.encoded ? platform::roomBeforeNext(e.physical, e.length, starts)
                         : static_cast<std::int64_t>(e.length);
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> files;  // (device, inode) of a group's references
    for (std::size_t i = 0; i < extents.size();) {
        ExtentGroup group;
        const std::uint64_t volume = extents[i].volume;
        std::uint64_t end = extents[i].physical;
        std::uint64_t covered = 0;  // of plain blocks, what the references cover together
        std::int64_t stored = 0;    // of a compressed extent
        std::int64_t before = 0;
        std::size_t j = i;
        for (; j < extents.size() && extents[j].volume == volume && (j == i || extents[j].physical < end); ++j) {
            const SharedExtent& e = extents[j];
            const std::int64_t r = room(e);
            const std::uint64_t to = e.physical + static_cast<std::uint64_t>(std::max<std::int64_t>(r, 1));
            if (e.encoded) {
                stored = std::max(stored, platform::storedBytes(platform::FileExtent{e.physical, e.length, e.estimate,
                                                                                   e.shared, true},
                                                                r));
                before = std::max(before, static_cast<std::int64_t>(e.length));
                group.unknown = group.unknown || e.estimate < 0;
            } else if (to > end) {
                covered += to - std::max(end, e.physical);
            }
            end = std::max(end, to);
            group.flaggedShared = group.flaggedShared || e.shared;
        }
        group.refs = std::span<const SharedExtent>(extents.data() + i, j - i);
        group.bytes = static_cast<std::int64_t>(covered) + stored;
        group.before = static_cast<std::int64_t>(covered) + before;
        files.clear();
        for (const SharedExtent& e : group.refs) files.emplace_back(e.device, e.inode);
        std::sort(files.begin(), files.end());
        // A file with several links is seen once per link: all of them, or
        // some lie elsewhere.
        std::size_t distinct = 0;
        for (std::size_t a = 0; a < files.size();) {
            std::size_t b = a;
            while (b < files.size() && files[b] == files[a]) ++b;
            ++distinct;
            const auto ref = std::find_if(group.refs.begin(), group.refs.end(), [&](const SharedExtent& e) {
                return e.device == files[a].first && e.inode == files[a].second;
            });
            if (b - a < ref->links) group.allLinksSeen = false;
            a = b;
        }
        group.seenOnce = group.flaggedShared && distinct == 1;
        groups.push_back(group);
        i = j;
    }
    return groups;
}

}  // namespace velmora::scanner
