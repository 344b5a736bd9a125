#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "model/text.h"
#include "platform/files.h"
#include "platform/lines.h"

namespace velmora::platform {

namespace {

// A process's memory map lists a few thousand lines at the most.
constexpr ReadLimits kMapsRead{.limit = std::size_t{64} << 20};

// Calls `visit(pid, pidFd)` for every process of one of `uids` but `self`,
// in the order /proc lists them; `pidFd` is the process's /proc folder.
template <typename Visit>
void forEachUserProcess(int procFd, int self, const std::vector<uid_t>& uids, Visit&& visit) {
    Fd listFd(::dup(procFd));
    DIR* dir = listFd ? ::fdopendir(listFd.get()) : nullptr;
    if (!dir) return;
    listFd.release();  // the listing owns it now
    while (const dirent* d = ::readdir(dir)) {
        const char* name = d->d_name;
        if (*name < '1' || *name > '9') continue;
        char* end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid > std::numeric_limits<int>::max() || pid == self) continue;
        const Fd pidFd(::openat(procFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!pidFd || ::fstat(pidFd.get(), &st) != 0) continue;
        if (std::find(uids.begin(), uids.end(), st.st_uid) == uids.end()) continue;
        visit(static_cast<int>(pid), pidFd.get());
    }
    ::closedir(dir);
}

// The link a /proc entry points at, or empty: also when it cannot be read
// whole (a path longer than the system's limit reads ENAMETOOLONG).
std::string readLinkAt(int dirFd, const char* name) {
    char target[4096];
    ssize_t n = ::readlinkat(dirFd, name, target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
    return std::string(target, static_cast<std::size_t>(n));
}

// The base name of a process's executable. One replaced while it runs reads
// "NAME (deleted)" and is still that program. Where the link cannot be read,
// the name the kernel keeps for the process.
std::string executableName(int pidFd) {
    std::string path = readLinkAt(pidFd, "exe");
    if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
    if (!path.empty()) return std::string(baseName(path));
    auto comm = readFile(pidFd, "comm", {.limit = 64, .keepStart = true});
    if (!comm) return {};
    while (!comm->empty() && comm->back() == '\n') comm->pop_back();
    return *comm;
}

// The program's executable, links resolved; empty when unknown.
std::string thisExecutable() { return realPath("/proc/self/exe").value_or(""); }

// The folder a path lies in.
std::string_view folderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

constexpr const char* kProgramNames[] = {"velmora", "velmora-cli", "velmora-shot"};

// An interpreter's name without its version: "python3.11" is python.
bool isInterpreter(std::string_view executable) {
    while (!executable.empty() && ((executable.back() >= '0' && executable.back() <= '9') || executable.back() == '.'))
        executable.remove_suffix(1);
    // Where "sh" leads on Debian and Ubuntu, and where "node" does elsewhere.
    static constexpr std::string_view kInterpreters[] = {"python", "node", "nodejs", "perl", "ruby",
                                                         "bash",   "sh",   "dash",   "java"};
    return std::find(std::begin(kInterpreters), std::end(kInterpreters), executable) != std::end(kInterpreters);
}

// A process's arguments, its program first; what does not fit in `limit` is left out.
std::vector<std::string> argumentsOf(int procFd, int pid) {
    const std::string path = std::to_string(pid) + "/cmdline";
    const auto text = readFile(procFd, path.c_str(), {.limit = 16 * 1024, .keepStart = true});
    std::vector<std::string> arguments;
    if (!text) return arguments;
    for (std::string_view rest = *text; !rest.empty();) {
        const auto nul = rest.find('\0');
        arguments.emplace_back(rest.substr(0, nul));
        rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    }
    return arguments;
}

}  // namespace

Fd openProcFolder() { return Fd(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

OwnPrograms::OwnPrograms(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        struct stat st;
        if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        for (std::string text : {path, realPath(path).value_or(path)})
            if (std::find(paths_.begin(), paths_.end(), text) == paths_.end()) paths_.push_back(std::move(text));
        identities_.emplace_back(st.st_dev, st.st_ino);
    }
}

const OwnPrograms& OwnPrograms::ofThisProgram() {
    static const OwnPrograms own = [] {
        auto each = [](std::string_view list, auto&& take) {
            while (!list.empty()) {
                const auto colon = list.find(':');
                take(std::string(list.substr(0, colon)));
                list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
            }
        };
        std::vector<std::string> folders;
        const std::string self = thisExecutable();
        if (!folderOf(self).empty()) folders.emplace_back(folderOf(self));
        each(VELMORA_INSTALLED_PROGRAMS, [&](std::string folder) { folders.push_back(std::move(folder)); });
        std::vector<std::string> paths;
        for (const auto& folder : folders)
            for (const char* name : kProgramNames) paths.push_back(folder + "/" + name);
#ifdef VELMORA_BUILD_TREE
        // Run from its build tree, the programs lie in folders of their own.
        if (self.starts_with(VELMORA_BUILD_TREE "/"))
            each(VELMORA_BUILT_PROGRAMS, [&](std::string program) { paths.push_back(std::move(program)); });
#endif
        return OwnPrograms(paths);
    }();
    return own;
}

bool OwnPrograms::isOne(std::string_view executablePath) const {
    // A program rebuilt or upgraded while it runs reads "PATH (deleted)".
    if (executablePath.ends_with(" (deleted)")) executablePath.remove_suffix(10);
    return std::find(paths_.begin(), paths_.end(), executablePath) != paths_.end();
}

bool OwnPrograms::runBy(int pidFd) const {
    if (paths_.empty()) return false;
    if (isOne(readLinkAt(pidFd, "exe"))) return true;
    struct stat st;
    if (::fstatat(pidFd, "exe", &st, 0) != 0) return false;
    return std::find(identities_.begin(), identities_.end(), std::pair(st.st_dev, st.st_ino)) != identities_.end();
}

std::vector<ProcessExe> userProcesses(int procFd, int self, const OwnPrograms& own) {
    std::vector<ProcessExe> processes;
    forEachUserProcess(procFd, self, {::geteuid()}, [&](int pid, int pidFd) {
        if (!own.runBy(pidFd)) processes.push_back(ProcessExe{pid, executableName(pidFd)});
    });
    std::sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return processes;
}

std::string firstArgumentName(int procFd, int pid) {
    const std::string path = std::to_string(pid) + "/cmdline";
    const auto text = readFile(procFd, path.c_str(), {.limit = 4096, .keepStart = true});
    if (!text) return {};
    return std::string(baseName(std::string_view(text->c_str())));  // up to the first NUL
}

std::optional<std::string> scriptName(std::string_view executable, const std::vector<std::string>& arguments,
                                      const std::function<bool(const std::string&)>& isRegularFile) {
    if (!isInterpreter(executable)) return std::nullopt;
    // Past the program itself: the first argument that is no option.
    auto it = arguments.size() > 1 ? std::find_if(arguments.begin() + 1, arguments.end(),
                                                  [](const std::string& a) { return !a.empty() && a.front() != '-'; })
                                   : arguments.end();
    if (it == arguments.end() || !isRegularFile(*it)) return std::nullopt;
    std::string_view name = baseName(*it);
    // "synchro.py" is synchro; ".profile" keeps its name.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> scriptName(int procFd, const ProcessExe& process) {
    if (!isInterpreter(process.exe)) return std::nullopt;
    const std::string pid = std::to_string(process.pid);
    return scriptName(process.exe, argumentsOf(procFd, process.pid), [&](const std::string& argument) {
        // As the process finds it: from its working folder, or from its own root.
        const std::string path = argument.front() == '/' ? pid + "/root" + argument : pid + "/cwd/" + argument;
        struct stat st;
        return ::fstatat(procFd, path.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
    });
}

FolderPaths::FolderPaths(std::string folder) : folder_(std::move(folder)), real_(folder_) {
    // What /proc shows is resolved: compare it with the folder resolved, and
    // give it back in the folder's own text.
    if (auto resolved = realPath(folder_)) real_ = std::move(*resolved);
}

std::optional<std::string> FolderPaths::inFolderText(std::string_view path) const {
    for (const std::string* base : std::array<const std::string*, 2>{&real_, &folder_}) {
        if (path == *base) return folder_;
        const std::string_view prefix = *base == "/" ? std::string_view("") : std::string_view(*base);
        if (path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == '/')
            return (folder_ == "/" ? std::string() : folder_) + std::string(path.substr(prefix.size()));
    }
    return std::nullopt;
}

HeldBelow heldBelow(int procFd, int self, const std::vector<uid_t>& uids, const std::string& folder,
                    const OwnPrograms& own) {
    struct stat folderStat;
    if (::stat(folder.c_str(), &folderStat) != 0) return {};
    const FolderPaths within(folder);

    std::vector<HeldPath> held;
    std::vector<ProcessExe> holders;
    forEachUserProcess(procFd, self, uids, [&](int pid, int pidFd) {
        const std::size_t first = held.size();
        auto keep = [&](std::string_view path) {
            if (path.ends_with(" (deleted)")) path.remove_suffix(10);
            if (auto text = within.inFolderText(path)) held.push_back(HeldPath{std::move(*text), pid, {}, 0, 0});
        };
        // A link that reads as nothing still leads to its file: known by
        // identity when it lies on the folder's file system.
        auto keepLink = [&](int dirFd, const char* name) {
            const std::string target = readLinkAt(dirFd, name);
            if (!target.empty()) {
                // Sockets, pipes and the like read "socket:[123]" and so on.
                if (target.front() == '/') keep(target);
                return;
            }
            struct stat st;
            if (::fstatat(dirFd, name, &st, 0) == 0 && st.st_dev == folderStat.st_dev)
                held.push_back(HeldPath{{}, pid, {}, static_cast<std::uint64_t>(st.st_dev),
                                        static_cast<std::uint64_t>(st.st_ino)});
        };
        keepLink(pidFd, "cwd");
        Fd fdFolder(::openat(pidFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (DIR* fds = fdFolder ? ::fdopendir(fdFolder.get()) : nullptr) {
            fdFolder.release();  // the listing owns it now
            while (const dirent* f = ::readdir(fds)) {
                if (f->d_name[0] < '0' || f->d_name[0] > '9') continue;
                keepLink(::dirfd(fds), f->d_name);
            }
            ::closedir(fds);
        }
        if (const auto maps = readFile(pidFd, "maps", kMapsRead)) {
            std::string_view last;
            for (std::string_view line : Lines(*maps)) {
                const std::string_view path = mappedPath(line);
                // A mapped file takes several lines in a row.
                if (path.empty() || path == last) continue;
                last = path;
                keep(path);
            }
        }
        if (held.size() == first) return;
        // Another window or command line of ours holds nothing that is in the way.
        if (own.runBy(pidFd)) {
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(first), held.end());
            return;
        }
        holders.push_back(ProcessExe{pid, executableName(pidFd)});
    });
    return HeldBelow{std::move(held), std::move(holders)};
}

std::vector<DeletedHeld> deletedButHeld(int procFd, int self, const std::vector<uid_t>& uids, dev_t device) {
    std::set<std::pair<ino_t, dev_t>> counted;
    std::vector<DeletedHeld> out;
    forEachUserProcess(procFd, self, uids, [&](int pid, int pidFd) {
        Fd fdFolder(::openat(pidFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* fds = fdFolder ? ::fdopendir(fdFolder.get()) : nullptr;
        if (!fds) return;
        fdFolder.release();  // the listing owns it now
        std::string executable;  // looked up once, for the first file this process holds
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] < '0' || f->d_name[0] > '9') continue;
            // A deleted file reads "PATH (deleted)" and has no link left.
            std::string path = readLinkAt(::dirfd(fds), f->d_name);
            if (!path.ends_with(" (deleted)")) continue;
            path.resize(path.size() - 10);
            struct stat st;
            if (::fstatat(::dirfd(fds), f->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 0) continue;
            if (st.st_dev != device || !counted.emplace(st.st_ino, st.st_dev).second) continue;
            if (executable.empty()) executable = executableName(pidFd);
            out.push_back(DeletedHeld{ProcessExe{pid, executable}, std::move(path),
                                      static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                      static_cast<std::int64_t>(st.st_blocks) * 512});
        }
        ::closedir(fds);
    });
    return out;
}

std::string_view mappedPath(std::string_view line) {
    // address perms offset device inode, then the path after padding.
    std::size_t at = 0;
    for (int field = 0; field < 5; ++field) {
        at = line.find(' ', at);
        if (at == std::string_view::npos) return {};
        while (at < line.size() && line[at] == ' ') ++at;
    }
    std::string_view path = line.substr(at);
    if (path.empty() || path.front() != '/') return {};
    if (path.ends_with(" (deleted)")) path.remove_suffix(10);
    return path;
}

}  // namespace velmora::platform
