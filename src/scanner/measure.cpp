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
#include <tuple>
#include <unordered_set>
#include <utility>

#include "platform/files.h"
#include "platform/platform.h"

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

// On a pool thread, where the descriptors of folders it is done with go to
// be closed in a batch (see closeAll).
thread_local std::vector<int>* finishedFolders = nullptr;

// An open folder that queued subfolders are opened relative to. The jobs
// below it share it; the last one to let go closes it.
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
    std::string path;      // from the walk's root; kept only when the walk needs paths
    int depth = 0;
    std::uint32_t folder = 0;  // its folder in an index
    bool searched = true;      // whether the search looks here (an index walks on where it does not)
};

// The folders of an index, made while the walk runs. They live in chunks that
// never move, so a thread fills in the folder it visits while others add more.
class FolderStore {
public:
    FolderStore() : chunks_(new std::atomic<IndexedFolder*>[kMostChunks]) {
        for (std::size_t i = 0; i < kMostChunks; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
    }
    ~FolderStore() {
        for (std::size_t i = 0; i < kMostChunks; ++i) delete[] chunks_[i].load(std::memory_order_relaxed);
    }
    FolderStore(const FolderStore&) = delete;
    FolderStore& operator=(const FolderStore&) = delete;

    // The first of `n` new folders, in order; nothing when the index is full.
    std::optional<std::uint32_t> add(std::size_t n) {
        std::lock_guard lock(mutex_);
        if (size_ + n > kMostChunks * kChunk) return std::nullopt;
        const std::size_t first = size_;
        size_ += n;
        for (std::size_t chunk = first / kChunk; chunk <= (size_ - 1) / kChunk; ++chunk) {
            if (!chunks_[chunk].load(std::memory_order_relaxed))
                chunks_[chunk].store(new IndexedFolder[kChunk], std::memory_order_release);
        }
        return static_cast<std::uint32_t>(first);
    }
    IndexedFolder& at(std::uint32_t id) {
        return chunks_[id / kChunk].load(std::memory_order_acquire)[id % kChunk];
    }
    // Every folder, once the walk is done: the chunks change hands.
    IndexedFolders take() {
        std::vector<std::unique_ptr<IndexedFolder[]>> chunks;
        for (std::size_t chunk = 0; chunk < kMostChunks; ++chunk) {
            IndexedFolder* held = chunks_[chunk].exchange(nullptr, std::memory_order_relaxed);
            if (!held) break;
            chunks.emplace_back(held);
        }
        const std::size_t size = std::exchange(size_, 0);
        return IndexedFolders(std::move(chunks), size);
    }

private:
    static constexpr std::size_t kChunk = IndexedFolders::kChunk;
    static constexpr std::size_t kMostChunks = std::size_t{1} << 14;  // 67 million folders
    std::unique_ptr<std::atomic<IndexedFolder*>[]> chunks_;
    std::mutex mutex_;
    std::size_t size_ = 0;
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
    std::vector<std::string> subfolders;  // names, in the folder being listed
    std::vector<int> finished;            // descriptors of folders listed, to close
};

// A file with several links, seen at one of them.
struct LinkSeen {
    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t bytes;
    std::uint32_t links;
    std::uint32_t folder;
};

// What one call does: which folders it leaves out, what it looks for, and
// what each thread has found so far. Any thread may visit any job; each
// writes only its own slot (and the folders of an index it visits), which
// the caller reads once the walk is done.
class Walk {
public:
    Walk(unsigned threads, std::size_t descriptorBudget, const SkipSet& skip, const FindRequest* find,
         MeasureProgress* progress, const MeasureRules& rules, FolderStore* index = nullptr)
        : slots_(threads),
          budget_(descriptorBudget),
          skip_(skip),
          find_(find),
          tracksPaths_((find || !skip.empty()) && !index),
          progress_(progress),
          rules_(rules),
          index_(index) {}

    // The job for the root folder, held by `fd`. The walk never leaves its
    // file system, so what the root's says of listings holds everywhere.
    Job root(Fd fd) {
        shortListingsEnd_ = platform::fillsWholeListings(fd.get());
        Job job{std::make_shared<const Anchor>(std::move(fd), openAnchors_), {}, {}, 0};
        if (index_) {
            job.folder = *index_->add(1);
            index_->at(job.folder) = IndexedFolder{};
        }
        return job;
    }

    // A job's path from the walk's root. An index keeps none in its jobs:
    // the few that are needed are read off its folders, whose names and
    // parents are set before their jobs are made.
    std::string pathOf(const Job& job) const {
        if (!index_) return job.path;
        return pathBelowRoot(job.folder, [&](std::uint32_t n) -> const IndexedFolder& { return index_->at(n); });
    }

    // Lists one folder: counts its regular files into this thread's slot and
    // appends a job for each subfolder to enter to `children`.
    void visit(const Job& job, unsigned thread, Scratch& scratch, std::vector<Job>& children) {
        Slot& mine = slots_[thread];
        std::int64_t listedBytes = 0;  // this folder's, for the progress counter
        std::uint64_t listedFiles = 0;
        std::int64_t own = 0;  // what only this folder's entries take
        const bool searched = find_ && job.searched;
        const FolderMarks* marks = searched ? find_->marks : nullptr;
        unsigned present = 0;
        std::uint64_t markLengths = 0;  // bit n: some marker's name is n bytes long
        if (marks) {
            for (const auto& name : marks->names)
                if (name.size() < 64) markLengths |= std::uint64_t{1} << name.size();
        }
        std::vector<std::string>& subfolders = scratch.subfolders;
        subfolders.clear();
        Fd held;  // the folder itself, when it is not its job's anchor
        // Not closed here: the pool closes finished folders in batches.
        struct Finish {
            Fd& fd;
            std::vector<int>& finished;
            ~Finish() {
                if (fd) finished.push_back(fd.release());
            }
        } finish{held, scratch.finished};
        int fd = job.anchor->fd();
        if (!job.relative.empty()) {
            held = openRelative(fd, job.relative);
            if (!held) {
                // Unreadable or gone: left out, the walk goes on.
                if (index_) index_->at(job.folder).unreadable = true;
                return;
            }
            fd = held.get();
        }
        if (rules_.ownBlocks) {
            struct stat self;
            if (::fstat(fd, &self) == 0) own += allocatedBytes(self);
        }

        std::optional<std::string> path;  // this folder's, once needed
        auto here = [&]() -> const std::string& {
            if (!path) path = pathOf(job);
            return *path;
        };
        std::vector<std::string> mountedHere;
        auto addFolder = [&](const char* name) {
            // A mount point is another file system, or another view of one: never entered.
            if (!skip_.empty() && skip_.contains(joinPath(here(), name))) {
                if (index_) mountedHere.push_back(joinPath(here(), name));
                return;
            }
            // A search's marks see every subfolder (a hidden one may be a
            // find); what it then enters, `enter` decides below.
            if (!index_ && find_ && !marks && !(*find_->enter)(name, job.depth + 1)) return;
            if (marks) {
                for (std::size_t i = 0; i < marks->folderNames.size(); ++i)
                    if (marks->folderNames[i] == name) present |= 1u << (marks->names.size() + i);
            }
            subfolders.emplace_back(name);
        };
        auto regularFile = [&](const char* name, const struct stat& st) {
            const std::int64_t bytes = allocatedBytes(st);
            listedBytes += bytes;
            ++listedFiles;
            if (st.st_nlink > 1) {
                mine.links.push_back(LinkSeen{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                              bytes, static_cast<std::uint32_t>(st.st_nlink), job.folder});
            } else {
                own += bytes;
            }
            if (searched && st.st_size > find_->minimumLength) mine.found.push_back(joinPath(here(), name));
            if (marks) {
                // Most names are of no marker's length: one test, no comparing.
                const std::string_view n(name);
                if (n.size() < 64 && (markLengths >> n.size()) & 1u) {
                    for (std::size_t i = 0; i < marks->names.size(); ++i)
                        if (marks->names[i] == n) present |= 1u << i;
                }
            }
        };
        auto visitEntry = [&](const char* name, unsigned char type) {
            switch (type) {
                case DT_DIR:
                    addFolder(name);
                    return;
                case DT_REG:
                case DT_UNKNOWN:
                    break;
                case DT_LNK:
                    if (!rules_.ownBlocks) return;
                    break;
                default:
                    return;  // pipes, sockets, devices: nothing, and never opened
            }
            struct stat st;
            if (::fstatat(fd, name, &st, kStatFlags) != 0) return;
            if (S_ISREG(st.st_mode)) {
                regularFile(name, st);
            } else if (S_ISDIR(st.st_mode)) {
                addFolder(name);
            } else if (S_ISLNK(st.st_mode) && rules_.ownBlocks) {
                own += allocatedBytes(st);  // the link itself, never what it points at
            }
        };
        const int listed =
            platform::forEachEntry(fd, scratch.buffer.data(), scratch.buffer.size(), visitEntry, shortListingsEnd_);
        if (progress_) {
            progress_->folders.fetch_add(1, std::memory_order_relaxed);
            progress_->files.fetch_add(listedFiles, std::memory_order_relaxed);
            progress_->bytes.fetch_add(listedBytes, std::memory_order_relaxed);
        }
        mine.bytes += own;

        // Folders an index walks into without searching them.
        std::vector<std::string> unsearched;
        if (marks) {
            // A folder that is a find is not walked further (an index walks
            // on without searching); subfolders that are finds are recorded
            // and not entered (an index enters them without searching).
            std::vector<std::string> foundHere;
            // Without any of the marked files a folder is never a find.
            if (present != 0 && marks->inspect(fd, here(), present, subfolders, foundHere)) {
                mine.foundFolders.push_back(here());
                if (index_) unsearched.insert(unsearched.end(), subfolders.begin(), subfolders.end());
                subfolders.clear();
            }
            for (auto& name : foundHere) {
                mine.foundFolders.push_back(joinPath(here(), name));
                if (index_) unsearched.push_back(std::move(name));
            }
            if (!index_) {
                std::erase_if(subfolders,
                              [&](const std::string& name) { return !(*find_->enter)(name, job.depth + 1); });
            }
        }
        if (index_) {
            IndexedFolder& folder = index_->at(job.folder);
            folder.own = own;
            if (listed != 0) folder.unreadable = true;
            for (auto& point : mountedHere) mine.mounts.push_back(std::move(point));
        }
        if (subfolders.empty() && unsearched.empty()) return;

        // Which open folder the subfolders are opened from.
        std::shared_ptr<const Anchor> anchor = job.anchor;
        std::string prefix;
        if (!job.relative.empty()) {
            std::size_t longest = 0;
            for (const auto* names : {&subfolders, &unsearched})
                for (const auto& name : *names) longest = std::max(longest, name.size());
            const bool reachable =
                job.relative.size() + 1 + longest <= kMaxRelative &&
                static_cast<std::size_t>(std::count(job.relative.begin(), job.relative.end(), '/')) + 2 <=
                    kMaxComponents;
            if (!reachable || openAnchors_.load(std::memory_order_relaxed) < budget_) {
                anchor = std::make_shared<const Anchor>(std::move(held), openAnchors_);
            } else {
                // Too many folders held open: reach the children from our own
                // anchor instead, and let this folder go.
                prefix = job.relative + "/";
            }
        }
        std::optional<std::uint32_t> first;
        if (index_) {
            first = index_->add(subfolders.size() + unsearched.size());
            if (!first) return;  // an index that cannot grow keeps what it has
            // A folder's subfolders take consecutive numbers in name order:
            // the index finds them by name with nothing left to sort.
            std::sort(subfolders.begin(), subfolders.end());
            std::sort(unsearched.begin(), unsearched.end());
            IndexedFolder& self = index_->at(job.folder);
            self.firstChild = *first;
            self.childCount = static_cast<std::uint32_t>(subfolders.size() + unsearched.size());
        }
        std::uint32_t next = first.value_or(0);
        auto addChild = [&](std::string& name, bool searchedBelow) {
            Job child{anchor, prefix + name, tracksPaths_ ? joinPath(job.path, name) : std::string(), job.depth + 1};
            if (index_) {
                // Where the search does not go: declined by `enter`, or below a find.
                child.searched = searchedBelow && (*find_->enter)(name, job.depth + 1);
                child.folder = next++;
                IndexedFolder& folder = index_->at(child.folder);
                folder = IndexedFolder{};
                folder.name = std::move(name);
                folder.parent = job.folder;
                folder.depth = static_cast<std::uint32_t>(job.depth + 1);
            }
            children.push_back(std::move(child));
        };
        // Both lists in one name order.
        for (std::size_t a = 0, b = 0; a < subfolders.size() || b < unsearched.size();) {
            if (b == unsearched.size() || (a < subfolders.size() && subfolders[a] < unsearched[b]))
                addChild(subfolders[a++], searched);
            else
                addChild(unsearched[b++], false);
        }
    }

    // What the tree takes, each file with several links counted once when all
    // its links lie in the tree, and as shared when some lie elsewhere.
    Measured measured() {
        Measured out;
        std::vector<LinkSeen> links;
        for (Slot& slot : slots_) {
            out.bytes += slot.bytes;
            links.insert(links.end(), slot.links.begin(), slot.links.end());
        }
        std::sort(links.begin(), links.end(), [](const LinkSeen& a, const LinkSeen& b) {
            return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
        });
        for (std::size_t i = 0; i < links.size();) {
            std::size_t j = i;
            while (j < links.size() && links[j].device == links[i].device && links[j].inode == links[i].inode) ++j;
            (j - i >= links[i].links ? out.bytes : out.shared) += links[i].bytes;
            i = j;
        }
        return out;
    }

    FoundPaths takeFound() {
        FoundPaths found;
        for (Slot& slot : slots_) {
            for (auto& path : slot.found) found.files.push_back(std::move(path));
            for (auto& path : slot.foundFolders) found.folders.push_back(std::move(path));
        }
        return found;
    }

    // The links and mount points every thread saw.
    void takeIndexed(FolderIndex& out) {
        for (Slot& slot : slots_) {
            for (const LinkSeen& l : slot.links)
                out.links.push_back(IndexedLink{l.device, l.inode, l.bytes, l.links, l.folder});
            for (auto& point : slot.mounts) out.mountPoints.push_back(std::move(point));
        }
    }

private:
    struct alignas(64) Slot {
        std::int64_t bytes = 0;
        std::vector<std::string> found;
        std::vector<std::string> foundFolders;
        std::vector<LinkSeen> links;
        std::vector<std::string> mounts;
    };

    std::vector<Slot> slots_;
    const std::size_t budget_;
    const SkipSet& skip_;
    const FindRequest* find_;
    const bool tracksPaths_;
    MeasureProgress* const progress_;  // optional
    const MeasureRules rules_;
    FolderStore* const index_;  // optional
    bool shortListingsEnd_ = false;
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
        struct Sink {
            explicit Sink(std::vector<int>* to) { finishedFolders = to; }
            ~Sink() { finishedFolders = nullptr; }
        } sink(&scratch.finished);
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
    const std::size_t budget;  // anchors a walk keeps open before it reopens from further up
    const std::size_t closeBatch;  // finished folders whose descriptors are closed together
    unsigned started = 0;      // threads taking jobs, the caller's included; under `mutex`
    std::vector<std::thread> workers;
    std::mutex callMutex;  // one walk at a time
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Job> stack;
    std::size_t pending = 0;  // jobs of the current walk not yet done
    bool stopping = false;
    Walk* current = nullptr;  // the walk whose jobs are on the stack
    std::vector<int> closing;  // finished folders' descriptors, not yet closed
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

namespace {

// Found paths made absolute from the walk's root and sorted bytewise.
FoundPaths absoluteFound(FoundPaths found, const std::string& folder) {
    const std::string base = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    for (auto* paths : {&found.files, &found.folders}) {
        for (auto& path : *paths) path = path.empty() ? base : (base == "/" ? "/" : base + "/") + path;
        std::sort(paths->begin(), paths->end());
    }
    return found;
}

}  // namespace

const std::vector<std::string>& Measurer::mounts() {
    if (!mounts_) mounts_ = platform::mountPoints();
    return *mounts_;
}

Measurer::Measurer(unsigned threads, MeasureProgress* progress, Growth growth, MeasureRules rules)
    : progress_(progress), rules_(rules) {
    const bool grows = threads == 0;
    if (grows) threads = std::max(1u, std::thread::hardware_concurrency());
    pool_ = std::make_unique<Pool>(threads, grows, growth == Growth::afterFirstFolder);
}

Measurer::~Measurer() = default;

unsigned Measurer::threadCount() const { return pool_->threadCount; }

bool Measurer::isMountPoint(const std::string& path) {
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
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    const bool mounted = std::find(points.begin(), points.end(), std::string_view(real)) != points.end();
    std::free(real);
    return mounted;
}

Measured Measurer::measure(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return {};
    // Another drive mounted right here is not the home folder's to measure.
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && isMountPoint(path)) return {};
    if (S_ISREG(st.st_mode)) {
        // The file alone: its other links lie elsewhere, and keep its data.
        if (st.st_nlink > 1) return {0, allocatedBytes(st)};
        return {allocatedBytes(st), 0};
    }
    if (!S_ISDIR(st.st_mode)) return {};
    Fd fd(platform::openatNoAtime(AT_FDCWD, path.c_str(), kDirFlags));
    if (!fd) return {};
    const SkipSet skip = mountsBelow(mounts(), path);
    Walk walk(pool_->threadCount, pool_->budget, skip, nullptr, progress_, rules_);
    pool_->run(walk, walk.root(std::move(fd)));
    return walk.measured();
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
    Walk walk(pool_->threadCount, pool_->budget, skip, &request, progress_, rules_);
    pool_->run(walk, walk.root(std::move(fd)));
    return absoluteFound(walk.takeFound(), folder);
}

FolderIndex Measurer::index(const std::string& folder, std::int64_t minimumLength,
                            const std::function<bool(std::string_view, int)>& enter, const FolderMarks* marks) {
    FolderIndex out;
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
    Fd fd(platform::openatNoAtime(AT_FDCWD, folder.c_str(), kDirFlags));
    if (!fd) return out;
    const FindRequest request{minimumLength, &enter, marks};
    const SkipSet skip = mountsBelow(mounts(), folder);
    FolderStore store;
    Walk walk(pool_->threadCount, pool_->budget, skip, &request, progress_, rules_, &store);
    pool_->run(walk, walk.root(std::move(fd)));
    out.found = absoluteFound(walk.takeFound(), folder);
    walk.takeIndexed(out);
    std::sort(out.mountPoints.begin(), out.mountPoints.end());
    out.folders = store.take();
    return out;
}

}  // namespace velmora::scanner
