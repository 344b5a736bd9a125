#include "platform/linux_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include "model/text.h"
#include "platform/desktop_entries.h"
#include "platform/extents.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system_parts.h"

namespace velmora::platform {

namespace {

TimePoint toTimePoint(const timespec& ts) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(ts.tv_sec) +
                                                                     std::chrono::nanoseconds(ts.tv_nsec)));
}

std::int64_t clampedProduct(unsigned long long a, unsigned long long b) {
    constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (b != 0 && a > max / b) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(a * b);
}

std::vector<std::string> userApplicationFolders(const LinuxPlatformOptions& options) {
    if (options.applicationDirs) return *options.applicationDirs;
    // Running applications belong to the real user, so their entries are
    // looked up under the real home folder even when another one is scanned.
    return applicationFolders(LinuxPlatform::userHome(), std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"));
}

// What the scanned home folder holds is named by its own applications (and
// the system's): another home folder stands for another user, whose data
// folder setting this process cannot know. Right after its own come the
// entries Flatpak exports for the apps installed in it and for everyone's
// (these under the system's root), which a desktop finds there too.
std::vector<std::string> homeApplicationFolders(const LinuxPlatformOptions& options, const std::string& home) {
    if (options.applicationDirs) return *options.applicationDirs;
    std::vector<std::string> folders =
        applicationFolders(home, options.home ? nullptr : std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"));
    const std::string root = standardizePath(options.systemRoot);
    std::vector<std::string> exported{pathIn(home, ".local/share/flatpak/exports/share/applications"),
                                      pathIn(root, "var/lib/flatpak/exports/share/applications")};
    std::erase_if(exported, [&](const std::string& folder) {
        return std::find(folders.begin(), folders.end(), folder) != folders.end();
    });
    folders.insert(folders.begin() + (folders.empty() ? 0 : 1), exported.begin(), exported.end());
    return folders;
}

std::vector<std::string> nameKeys(const LinuxPlatformOptions& options) {
    return options.nameLocales ? *options.nameLocales : wantedLocaleKeys();
}

std::vector<DesktopEntry> desktopEntriesIn(const LinuxPlatformOptions& options, const std::vector<std::string>& folders) {
    return loadDesktopEntries(folders, nameKeys(options));
}

}  // namespace

std::string homeTrashRelative(const std::string& home, const char* xdgDataHome) {
    const std::string fallback = ".local/share/Trash";
    if (!xdgDataHome || *xdgDataHome != '/') return fallback;
    std::string data = standardizePath(xdgDataHome);
    std::string prefix = home == "/" ? "/" : home + "/";
    if (data.size() <= prefix.size() || !data.starts_with(prefix)) return fallback;
    return data.substr(prefix.size()) + "/Trash";
}

// ---- LinuxPlatform ---------------------------------------------------------

const std::string& LinuxPlatform::userHome() {
    static const std::string home = [] {
        const char* env = std::getenv("HOME");
        std::string h = env && *env == '/' ? env : "";
        if (h.empty()) {
            if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') h = pw->pw_dir;
        }
        return standardizePath(h.empty() ? "/" : h);
    }();
    return home;
}

LinuxPlatform::LinuxPlatform(LinuxPlatformOptions options)
    : options_(std::move(options)),
      own_(options_.ownPrograms ? OwnPrograms(*options_.ownPrograms) : OwnPrograms::ofThisProgram()) {
    if (options_.home) {
        home_ = standardizePath(*options_.home);
        // Another home folder stands for another user, whose data folder
        // setting this process cannot know.
        trashRelative_ = homeTrashRelative(home_, nullptr);
    } else {
        home_ = userHome();
        trashRelative_ = homeTrashRelative(home_, std::getenv("XDG_DATA_HOME"));
    }
}

std::string LinuxPlatform::toolPath(Tool tool) const {
    if (auto it = options_.tools.find(tool); it != options_.tools.end()) return it->second;
    return defaultToolPath(tool);
}

std::string LinuxPlatform::configFolder() const {
    const std::string fallback = home_ == "/" ? "/.config" : home_ + "/.config";
    // Another home folder stands for another user, whose setting this process cannot know.
    if (options_.home) return fallback;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (!config || *config != '/') return fallback;
    const std::string folder = standardizePath(config);
    return folder.starts_with(home_ + "/") ? folder : fallback;
}

std::optional<DesktopHome> LinuxPlatform::desktopHome() const {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return std::nullopt;
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string dataHome = data && *data == '/' ? std::string(data) : std::string(home) + "/.local/share";
    return DesktopHome{standardizePath(home), standardizePath(dataHome + "/Trash")};
}

std::vector<ProcessApp> LinuxPlatform::runningApplications() const {
    const Fd procFd = openProcFolder();
    if (!procFd) return {};
    return matchProcesses(userProcesses(procFd.get(), currentProcessId(), own_),
                          desktopEntriesIn(options_, userApplicationFolders(options_)),
                          [&](int pid) { return firstArgumentName(procFd.get(), pid); });
}

namespace {

// The users whose programs count: this one, and the home folder's owner, who
// runs programs in it too when that is not us (root cleaning another user's home).
std::vector<uid_t> usersFor(const std::string& home) {
    std::vector<uid_t> uids{::geteuid()};
    struct stat homeStat;
    if (::stat(home.c_str(), &homeStat) == 0 && homeStat.st_uid != uids.front()) uids.push_back(homeStat.st_uid);
    return uids;
}

// A program as a reason names it.
struct ProgramName {
    std::string name;
    bool application = false;  // a desktop entry's Name, not the executable's
};

// Names a process as the workspace would: its desktop entry, else its
// executable. The entries are those that name what the home folder holds,
// so a program and its cache are called alike.
class ProgramNames {
public:
    ProgramNames(const LinuxPlatformOptions& options, std::vector<std::string> folders, int procFd)
        : options_(options), folders_(std::move(folders)), procFd_(procFd) {}
    ProgramName of(const ProcessExe& process) {
        if (!entries_) entries_ = desktopEntriesIn(options_, folders_);
        const auto apps =
            matchProcesses({process}, *entries_, [&](int pid) { return firstArgumentName(procFd_, pid); });
        if (!apps.empty() && apps.front().localizedName) return {*apps.front().localizedName, true};
        // A script is known by its own name, not by its interpreter's.
        if (auto script = scriptName(procFd_, process)) return {std::move(*script), false};
        return {process.exe, false};
    }

private:
    const LinuxPlatformOptions& options_;
    std::vector<std::string> folders_;
    int procFd_;
    std::optional<std::vector<DesktopEntry>> entries_;
};

}  // namespace

std::vector<HeldPath> LinuxPlatform::heldPaths(const std::string& folder) const {
    const Fd procFd = openProcFolder();
    if (!procFd) return {};
    HeldBelow found = heldBelow(procFd.get(), currentProcessId(), usersFor(home_), standardizePath(folder), own_);
    std::vector<HeldPath>& held = found.held;
    if (held.empty()) return held;
    ProgramNames names(options_, homeApplicationFolders(options_, home_), procFd.get());
    std::unordered_map<int, ProgramName> byPid;
    for (const auto& holder : found.holders) byPid[holder.pid] = names.of(holder);
    for (auto& h : held) {
        const ProgramName& program = byPid[h.pid];
        h.program = program.name;
        h.application = program.application;
    }
    return held;
}

namespace {

// A deleted file still held, with the program to name for it and where it lay.
struct NamedDeleted {
    HeldPath held;
    std::string path;
};

std::vector<NamedDeleted> namedDeleted(const LinuxPlatformOptions& options, const std::string& home, int self,
                                       const std::string& folder) {
    struct stat folderStat;
    if (::stat(folder.c_str(), &folderStat) != 0) return {};
    const Fd procFd = openProcFolder();
    if (!procFd) return {};
    ProgramNames names(options, homeApplicationFolders(options, home), procFd.get());
    std::unordered_map<int, ProgramName> byPid;
    std::vector<NamedDeleted> out;
    for (auto& held : deletedButHeld(procFd.get(), self, usersFor(home), folderStat.st_dev)) {
        auto [it, fresh] = byPid.try_emplace(held.process.pid);
        if (fresh) it->second = names.of(held.process);
        HeldPath path{{}, held.process.pid, it->second.name, held.device, held.inode};
        path.bytes = held.bytes;
        path.application = it->second.application;
        out.push_back({std::move(path), std::move(held.path)});
    }
    return out;
}

}  // namespace

std::vector<HeldPath> LinuxPlatform::heldDeletedFiles(const std::string& folder) const {
    std::vector<HeldPath> out;
    for (auto& named : namedDeleted(options_, home_, currentProcessId(), folder)) out.push_back(std::move(named.held));
    return out;
}

std::vector<HeldSpace> LinuxPlatform::heldDeletedSpace(const std::string& folder) const {
    const FolderPaths within(standardizePath(folder));
    std::map<std::pair<std::string, bool>, std::int64_t> byProgram;
    for (const auto& named : namedDeleted(options_, home_, currentProcessId(), folder))
        byProgram[{named.held.program, within.holds(named.path)}] += named.held.bytes;
    std::vector<HeldSpace> out;
    for (auto& [key, bytes] : byProgram) out.push_back({key.first, bytes, key.second});
    std::stable_sort(out.begin(), out.end(), [](const HeldSpace& a, const HeldSpace& b) { return a.bytes > b.bytes; });
    return out;
}

std::vector<SystemPart> LinuxPlatform::systemParts(const std::string& home) const {
    const std::string root = standardizePath(options_.systemRoot);
    std::string running;
    if (options_.kernelRelease) {
        running = *options_.kernelRelease;
    } else if (utsname names; ::uname(&names) == 0) {
        running = names.release;
    }
    const auto swaps = readSystemFile(root == "/" ? "/proc/swaps" : root + "/proc/swaps");
    return systemPartsUnder(root, standardizePath(home), running, swaps ? *swaps : std::string());
}

bool LinuxPlatform::keepsSnapshots(const std::string& folder) const {
    constexpr long kBtrfs = 0x9123683E;
    constexpr long kZfs = 0x2FC12FC1;
    struct statfs fs;
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    const long type = static_cast<long>(fs.f_type);
    if (type != kBtrfs && type != kZfs) return false;
    // The top of the file system: the deepest mount point the folder lies in.
    const auto path = realPath(folder);
    if (!path) return false;
    std::string top = "/";
    for (const auto& point : mountPoints()) {
        if (isAtOrBelow(*path, point) && point.size() > top.size()) top = point;
    }
    struct stat st;
    const std::string inside = top == "/" ? "/" : top + "/";
    const std::string snapshots = inside + (type == kBtrfs ? ".snapshots" : ".zfs/snapshot");
    return ::stat(snapshots.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// A path as a shell reads it as one word.
std::string shellWord(const std::string& text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
                   c == '_' || c == '-';
        }))
        return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::optional<SystemPart> LinuxPlatform::snapshotPart(const std::string& home, bool blocksSharedOutside) const {
    constexpr long kBtrfs = 0x9123683E;
    struct statfs fs;
    if (::statfs(home.c_str(), &fs) != 0 || static_cast<long>(fs.f_type) != kBtrfs) return std::nullopt;
    struct stat st;
    const bool snapper = keepsSnapshots(home) || ::stat("/usr/bin/snapper", &st) == 0;
    const bool timeshift = ::stat("/timeshift-btrfs", &st) == 0 || ::stat("/usr/bin/timeshift", &st) == 0;
    if (!snapper && !timeshift && !blocksSharedOutside) return std::nullopt;
    SystemPart part;
    part.id = "snapshots";
    if (snapper) {
        part.commands = {"sudo snapper list"};
    } else if (timeshift) {
        part.commands = {"sudo timeshift --list"};
    } else {
        // The deepest mount point the home folder lies in.
        const auto real = realPath(home);
        std::string top = "/";
        for (const auto& point : mountPoints())
            if (real && isAtOrBelow(*real, point) && point.size() > top.size()) top = point;
        part.commands = {"sudo btrfs subvolume list -s " + shellWord(top)};
    }
    return part;
}

std::optional<std::string> LinuxPlatform::folderVariable(std::string_view name) const {
    // Another home folder stands for another user, whose environment this process cannot know.
    if (options_.home) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string LinuxPlatform::systemPlace(std::string_view absolute) const {
    const std::string root = standardizePath(options_.systemRoot);
    return standardizePath(root == "/" ? std::string(absolute) : root + "/" + std::string(absolute));
}

bool LinuxPlatform::recordsAccessTimes(const std::string& path) const {
    const Fd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd) return false;
    const auto mount = mountIdOf(fd.get());
    const auto table = mountTable();
    if (!mount || !table) return false;
    const auto options = parseMountOptions(*table, *mount);
    if (!options) return false;
    for (std::string_view rest = *options; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == "noatime") return false;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return true;
}

int LinuxPlatform::currentProcessId() const { return static_cast<int>(getpid()); }

std::optional<std::string> LinuxPlatform::applicationDisplayName(std::string_view bundleId) const {
    return installedApplicationName(homeApplicationFolders(options_, home_), bundleId, nameKeys(options_));
}

std::vector<std::optional<std::string>> LinuxPlatform::applicationsNamedLike(
    const std::vector<std::string>& folderNames) const {
    if (folderNames.empty()) return {};
    return namesForFolders(desktopEntriesIn(options_, homeApplicationFolders(options_, home_)), folderNames);
}

std::optional<FileDates> LinuxPlatform::fileDates(const std::string& path) const {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    // The inode change time stands for the added date: moving a file into a
    // folder sets it, while a download may keep the server's old mtime.
    return FileDates{toTimePoint(st.st_atim), toTimePoint(st.st_mtim), toTimePoint(st.st_ctim)};
}

std::optional<std::string> LinuxPlatform::readSystemFile(const std::string& path) const {
    return readFile(AT_FDCWD, path.c_str(), {.limit = std::size_t{1} << 20});
}

std::int64_t LinuxPlatform::physicalMemory() const {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return clampedProduct(static_cast<unsigned long long>(pages), static_cast<unsigned long long>(pageSize));
}

std::chrono::milliseconds LinuxPlatform::outsideDeadline() const {
    return options_.outsideDeadline.value_or(Platform::outsideDeadline());
}

std::optional<VolumeCapacity> LinuxPlatform::volumeCapacity() const {
    struct statvfs vfs;
    if (::statvfs(home_.c_str(), &vfs) != 0) return std::nullopt;
    VolumeCapacity capacity;
    const unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    capacity.total = clampedProduct(vfs.f_blocks, unit);
    // Space an unprivileged user may fill is the nearest thing to the
    // important-usage figure; root's reserved blocks are not the user's.
    capacity.available = clampedProduct(vfs.f_bavail, unit);
    capacity.availableForImportantUsage = capacity.available;
    capacity.notInUse = clampedProduct(vfs.f_bfree, unit);
    // btrfs keeps no blocks for the administrator: what the user may not
    // fill of what no file takes is the room it keeps for its metadata, and
    // the little its chunks leave over besides.
    if (const Fd home(::open(home_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); home) {
        if (const auto room = btrfsMetadataRoom(home.get()))
            capacity.setAside = std::max(*room, *capacity.notInUse - *capacity.available);
    }
    return capacity;
}

std::vector<std::string> LinuxPlatform::zramDevices() const {
    std::vector<std::string> names;
    DIR* dir = ::opendir("/sys/block");
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (!name.starts_with("zram") || name.size() == 4) continue;
        if (!std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace velmora::platform
