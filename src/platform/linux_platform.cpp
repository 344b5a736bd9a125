#include "platform/linux_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/files.h"
#include "platform/lines.h"

namespace velmora::platform {

namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view baseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return path;
}

// Desktop-entry string values escape \s, \n, \t, \r and \\.
std::string unescapeValue(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            switch (v[++i]) {
                case 's': out += ' '; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '\\': out += '\\'; break;
                default: out += '\\'; out += v[i]; break;
            }
        } else {
            out += v[i];
        }
    }
    return out;
}

// Splits an Exec value into its words, honouring double quotes.
std::vector<std::string> execWords(std::string_view exec) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
        if (i >= exec.size()) break;
        std::string word;
        if (exec[i] == '"') {
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                word += exec[i];
            }
            ++i;  // closing quote
        } else {
            while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') word += exec[i++];
        }
        words.push_back(std::move(word));
        if (words.size() > 16) break;  // only the program matters
    }
    return words;
}

// Programs that only start another one: a process running them says nothing
// about which application it is.
bool isLauncher(std::string_view program) {
    static const std::set<std::string_view> launchers = {
        "env",  "flatpak", "snap",  "sh",     "bash",   "dash",   "zsh",    "python", "python3",
        "perl", "java",    "sudo",  "pkexec", "gjs",    "mono",   "wine",   "xdg-open", "gtk-launch",
        "kioclient", "kioclient5", "gio", "exo-open", "run-mailcap"};
    if (launchers.count(program)) return true;
    return program.starts_with("python3.");
}

std::string execProgram(std::string_view exec) {
    auto words = execWords(exec);
    std::size_t i = 0;
    // `env VAR=value program`: the program is the first word that is not a setting.
    if (i < words.size() && baseName(words[i]) == "env") {
        ++i;
        while (i < words.size() && (words[i].find('=') != std::string::npos || words[i].starts_with("-"))) ++i;
    }
    if (i >= words.size()) return {};
    std::string program(baseName(words[i]));
    return isLauncher(program) ? std::string() : program;
}

// Desktop entries are small text files; anything else at their names is not one.
constexpr ReadLimits kDesktopEntryRead{.limit = std::size_t{4} << 20, .regularOnly = true};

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

}  // namespace

// ---- pieces ----------------------------------------------------------------

std::vector<std::string> localeKeys(std::string_view locale) {
    std::string_view modifier;
    if (auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);  // keeps the '@'
        locale = locale.substr(0, at);
    }
    if (auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string_view lang = locale;
    std::string_view country;
    if (auto us = locale.find('_'); us != std::string_view::npos) {
        lang = locale.substr(0, us);
        country = locale.substr(us);  // keeps the '_'
    }
    std::vector<std::string> keys;
    auto add = [&](std::string key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    };
    if (!country.empty() && !modifier.empty()) add(std::string(lang) + std::string(country) + std::string(modifier));
    if (!country.empty()) add(std::string(lang) + std::string(country));
    if (!modifier.empty()) add(std::string(lang) + std::string(modifier));
    add(std::string(lang));
    return keys;
}

std::string messagesLocale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(var); v && *v) return v;
    }
    return {};
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                              const std::vector<std::string>& keys) {
    bool inMain = false;
    bool sawMain = false;
    std::optional<std::string> plainName;
    std::vector<std::optional<std::string>> localized(keys.size());
    std::string type;
    std::string exec;
    DesktopEntry entry;
    entry.id = std::move(id);

    for (std::string_view line : Lines(text)) {
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (sawMain) break;  // the main group is the first one; nothing after it matters
            inMain = line == "[Desktop Entry]";
            sawMain = inMain;
            continue;
        }
        if (!inMain) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (key == "Name") {
            plainName = unescapeValue(value);
        } else if (key.starts_with("Name[") && key.ends_with("]")) {
            std::string_view locale = key.substr(5, key.size() - 6);
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (keys[k] == locale) localized[k] = unescapeValue(value);
            }
        } else if (key == "Type") {
            type = value;
        } else if (key == "Exec") {
            exec = unescapeValue(value);
        } else if (key == "StartupWMClass") {
            entry.wmClass = asciiLower(unescapeValue(value));
        } else if (key == "Hidden") {
            if (value == "true") entry.usable = false;
        }
    }
    if (!sawMain) return std::nullopt;
    if (type != "Application") entry.usable = false;
    for (auto& name : localized) {
        if (name && !name->empty()) {
            entry.name = std::move(name);
            break;
        }
    }
    if (!entry.name && plainName && !plainName->empty()) entry.name = std::move(plainName);
    entry.program = execProgram(exec);
    return entry;
}

std::vector<std::string> applicationFolders(const std::string& userHome, const char* xdgDataHome,
                                            const char* xdgDataDirs) {
    std::vector<std::string> folders;
    auto add = [&](std::string_view dataDir) {
        if (dataDir.empty() || dataDir.front() != '/') return;  // relative entries are invalid
        std::string folder = standardizePath(dataDir);
        folder += folder == "/" ? "applications" : "/applications";
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    };
    if (xdgDataHome && *xdgDataHome == '/') {
        add(xdgDataHome);
    } else {
        add(userHome + "/.local/share");
    }
    std::string_view dirs = xdgDataDirs && *xdgDataDirs ? xdgDataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        add(dirs.substr(0, colon));
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return folders;
}

namespace {

// The desktop files below a folder, at most five levels down, as (id, path).
// Listed through descriptors that leave the folders' access times alone.
std::vector<std::pair<std::string, std::string>> desktopFilesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    std::vector<std::pair<std::string, int>> pending{{std::string(), 0}};  // relative folder, depth
    while (!pending.empty()) {
        auto [relative, depth] = std::move(pending.back());
        pending.pop_back();
        const std::string path = relative.empty() ? folder : folder + "/" + relative;
        Fd fd(openatNoAtime(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* dir = fd ? ::fdopendir(fd.get()) : nullptr;
        if (!dir) continue;
        fd.release();  // the listing owns it now
        while (dirent* d = ::readdir(dir)) {
            std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
            bool isFolder = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
                // A link to a desktop file counts; a link to a folder is not entered.
                struct stat st;
                isFolder = ::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
                if (isFolder && d->d_type == DT_LNK) continue;
            }
            if (isFolder) {
                if (depth < 4) pending.emplace_back(child, depth + 1);
                continue;
            }
            if (!name.ends_with(kDesktopSuffix) || name.size() == kDesktopSuffix.size()) continue;
            // Desktop-file ids of entries in subfolders join the path pieces with "-".
            std::string id = child.substr(0, child.size() - kDesktopSuffix.size());
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace_back(std::move(id), folder + "/" + child);
        }
        ::closedir(dir);
    }
    return found;
}

}  // namespace

std::vector<DesktopEntry> loadDesktopEntries(const std::vector<std::string>& folders,
                                             const std::vector<std::string>& keys) {
    std::vector<DesktopEntry> entries;
    std::set<std::string, std::less<>> seen;
    for (const auto& folder : folders) {
        auto found = desktopFilesBelow(folder);
        std::sort(found.begin(), found.end());
        for (const auto& [id, path] : found) {
            if (seen.count(id)) continue;
            auto text = readFile(AT_FDCWD, path.c_str(), kDesktopEntryRead);
            if (!text) continue;
            auto entry = parseDesktopEntry(*text, id, keys);
            if (!entry) continue;
            seen.insert(id);
            if (entry->usable) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::vector<ProcessApp> matchProcesses(const std::vector<ProcessExe>& processes,
                                       const std::vector<DesktopEntry>& entries,
                                       const std::function<std::string(int pid)>& argv0) {
    std::unordered_map<std::string_view, const DesktopEntry*> byProgram;
    std::unordered_map<std::string_view, const DesktopEntry*> byClass;
    for (const auto& e : entries) {
        if (!e.usable) continue;
        if (!e.program.empty()) byProgram.emplace(e.program, &e);
        if (!e.wmClass.empty()) byClass.emplace(e.wmClass, &e);
    }
    auto find = [&](const std::string& program) -> const DesktopEntry* {
        if (program.empty()) return nullptr;
        if (auto it = byProgram.find(program); it != byProgram.end()) return it->second;
        if (auto it = byClass.find(asciiLower(program)); it != byClass.end()) return it->second;
        return nullptr;
    };

    std::vector<ProcessApp> apps;
    std::set<std::string_view> taken;
    for (const auto& p : processes) {
        const DesktopEntry* entry = find(p.exe);
        if (!entry && argv0) entry = find(argv0(p.pid));
        if (!entry || !taken.insert(entry->id).second) continue;
        apps.push_back(ProcessApp{p.pid, entry->id, entry->name});
    }
    return apps;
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

LinuxPlatform::LinuxPlatform(LinuxPlatformOptions options) : options_(std::move(options)) {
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

// The base name of a process's first argument, or empty.
std::string firstArgumentName(int procFd, int pid) {
    const std::string path = std::to_string(pid) + "/cmdline";
    const auto text = readFile(procFd, path.c_str(), {.limit = 4096, .keepStart = true});
    if (!text) return {};
    return std::string(baseName(std::string_view(text->c_str())));  // up to the first NUL
}

std::vector<DesktopEntry> userDesktopEntries(const LinuxPlatformOptions& options) {
    return loadDesktopEntries(userApplicationFolders(options), localeKeys(messagesLocale()));
}

}  // namespace

std::vector<ProcessApp> LinuxPlatform::runningApplications() const {
    const Fd procFd(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!procFd) return {};
    std::vector<ProcessExe> processes;
    forEachUserProcess(procFd.get(), currentProcessId(), {::geteuid()}, [&](int pid, int pidFd) {
        processes.push_back(ProcessExe{pid, executableName(pidFd)});
    });
    std::sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return matchProcesses(processes, userDesktopEntries(options_),
                          [&](int pid) { return firstArgumentName(procFd.get(), pid); });
}

namespace {

// The users whose programs count for a folder: this one, and the home folder's owner.
std::vector<uid_t> usersFor(const std::string& home) {
    std::vector<uid_t> uids{::geteuid()};
    struct stat homeStat;
    if (::stat(home.c_str(), &homeStat) == 0 && homeStat.st_uid != uids.front()) uids.push_back(homeStat.st_uid);
    return uids;
}

}  // namespace

std::vector<HeldPath> LinuxPlatform::heldPaths(const std::string& folderIn) const {
    const std::string folder = standardizePath(folderIn);
    struct stat folderStat;
    if (::stat(folder.c_str(), &folderStat) != 0) return {};
    // What /proc shows is resolved: compare it with the folder resolved, and
    // give it back in the folder's own text.
    std::string real = folder;
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    }
    auto inFolderText = [&](std::string_view path) -> std::optional<std::string> {
        for (const std::string* base : std::array<const std::string*, 2>{&real, &folder}) {
            if (path == *base) return folder;
            const std::string_view prefix = *base == "/" ? std::string_view("") : std::string_view(*base);
            if (path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == '/')
                return (folder == "/" ? std::string() : folder) + std::string(path.substr(prefix.size()));
        }
        return std::nullopt;
    };
    // The home folder's owner runs programs in it too, when that is not us
    // (root cleaning another user's home).
    const std::vector<uid_t> uids = usersFor(home_);

    const Fd procFd(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!procFd) return {};
    std::vector<HeldPath> held;
    std::vector<ProcessExe> holders;
    forEachUserProcess(procFd.get(), currentProcessId(), uids, [&](int pid, int pidFd) {
        const std::size_t first = held.size();
        auto keep = [&](std::string_view path) {
            if (path.ends_with(" (deleted)")) path.remove_suffix(10);
            if (auto text = inFolderText(path)) held.push_back(HeldPath{std::move(*text), pid, {}, 0, 0});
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
        if (held.size() > first) holders.push_back(ProcessExe{pid, executableName(pidFd)});
    });
    if (held.empty()) return held;

    // Name each holder as the workspace would: its desktop entry, else its executable.
    const auto entries = userDesktopEntries(options_);
    std::unordered_map<int, std::string> names;
    for (const auto& holder : holders) {
        const auto apps =
            matchProcesses({holder}, entries, [&](int pid) { return firstArgumentName(procFd.get(), pid); });
        names[holder.pid] = !apps.empty() && apps.front().localizedName ? *apps.front().localizedName : holder.exe;
    }
    for (auto& h : held) h.program = names[h.pid];
    return held;
}

namespace {

// The program to name for a process, as the workspace would: its desktop
// entry's Name, else its executable.
class ProgramNames {
public:
    ProgramNames(const LinuxPlatformOptions& options, int procFd) : options_(options), procFd_(procFd) {}
    std::string of(int pid, const std::string& executable) {
        if (!entries_) entries_ = userDesktopEntries(options_);
        const auto apps = matchProcesses({ProcessExe{pid, executable}}, *entries_,
                                         [&](int p) { return firstArgumentName(procFd_, p); });
        return !apps.empty() && apps.front().localizedName ? *apps.front().localizedName : executable;
    }

private:
    const LinuxPlatformOptions& options_;
    int procFd_;
    std::optional<std::vector<DesktopEntry>> entries_;
};

}  // namespace

std::vector<HeldSpace> LinuxPlatform::heldDeletedSpace(const std::string& folder) const {
    struct stat folderStat;
    if (::stat(folder.c_str(), &folderStat) != 0) return {};
    const Fd procFd(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!procFd) return {};
    ProgramNames names(options_, procFd.get());
    std::set<std::pair<std::uint64_t, std::uint64_t>> counted;  // device, inode
    std::map<std::string, std::int64_t> byProgram;
    forEachUserProcess(procFd.get(), currentProcessId(), usersFor(home_), [&](int pid, int pidFd) {
        Fd fdFolder(::openat(pidFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* fds = fdFolder ? ::fdopendir(fdFolder.get()) : nullptr;
        if (!fds) return;
        fdFolder.release();  // the listing owns it now
        std::int64_t held = 0;
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] < '0' || f->d_name[0] > '9') continue;
            // A deleted file reads "PATH (deleted)", and has no link left.
            if (!readLinkAt(::dirfd(fds), f->d_name).ends_with(" (deleted)")) continue;
            struct stat st;
            if (::fstatat(::dirfd(fds), f->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 0) continue;
            if (st.st_dev != folderStat.st_dev) continue;
            if (!counted.emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)).second)
                continue;
            held += static_cast<std::int64_t>(st.st_blocks) * 512;
        }
        ::closedir(fds);
        if (held > 0) byProgram[names.of(pid, executableName(pidFd))] += held;
    });
    std::vector<HeldSpace> out;
    for (auto& [program, bytes] : byProgram) out.push_back({program, bytes});
    std::stable_sort(out.begin(), out.end(), [](const HeldSpace& a, const HeldSpace& b) { return a.bytes > b.bytes; });
    return out;
}

bool LinuxPlatform::keepsSnapshots(const std::string& folder) const {
    constexpr long kBtrfs = 0x9123683E;
    constexpr long kZfs = 0x2FC12FC1;
    struct statfs fs;
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    const long type = static_cast<long>(fs.f_type);
    if (type != kBtrfs && type != kZfs) return false;
    // The top of the file system: the deepest mount point the folder lies in.
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return false;
    const std::string path = real;
    std::free(real);
    std::string top = "/";
    for (const auto& point : mountPoints()) {
        if ((path == point || path.starts_with(point == "/" ? point : point + "/")) && point.size() > top.size())
            top = point;
    }
    struct stat st;
    const std::string inside = top == "/" ? "/" : top + "/";
    const std::string snapshots = inside + (type == kBtrfs ? ".snapshots" : ".zfs/snapshot");
    return ::stat(snapshots.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int LinuxPlatform::currentProcessId() const { return static_cast<int>(getpid()); }

std::optional<std::string> LinuxPlatform::applicationDisplayName(std::string_view bundleId) const {
    if (bundleId.empty() || bundleId.front() == '.' || bundleId.find('/') != std::string_view::npos ||
        bundleId.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const auto keys = localeKeys(messagesLocale());
    // The id "vendor-app" may also live in a subfolder as "vendor/app.desktop".
    std::vector<std::string> files{std::string(bundleId)};
    for (std::size_t dash = bundleId.find('-'); dash != std::string_view::npos; dash = bundleId.find('-', dash + 1)) {
        if (dash == 0 || dash + 1 == bundleId.size()) continue;
        files.push_back(std::string(bundleId.substr(0, dash)) + "/" + std::string(bundleId.substr(dash + 1)));
    }
    for (const auto& folder : userApplicationFolders(options_)) {
        for (const auto& file : files) {
            auto text = readFile(AT_FDCWD, (folder + "/" + file + std::string(kDesktopSuffix)).c_str(), kDesktopEntryRead);
            if (!text) continue;
            auto entry = parseDesktopEntry(*text, std::string(bundleId), keys);
            if (!entry) continue;
            // The first entry with this id decides, a hidden one included.
            if (!entry->usable) return std::nullopt;
            return entry->name;
        }
    }
    return std::nullopt;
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
