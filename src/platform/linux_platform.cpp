#include "platform/linux_platform.h"

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>
#include <unordered_map>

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

std::optional<std::string> readWholeFile(const char* path, std::size_t limit) {
    int fd = openatNoAtime(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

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

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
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
        int fd = openatNoAtime(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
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
            auto text = readWholeFile(path.c_str(), 4 << 20);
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

std::vector<ProcessApp> LinuxPlatform::runningApplications() const {
    int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) return {};
    std::vector<ProcessExe> processes;
    const uid_t uid = ::geteuid();
    const int self = currentProcessId();
    const int listFd = ::dup(procFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir && listFd >= 0) ::close(listFd);
    if (dir) {
        while (dirent* d = ::readdir(dir)) {
            const char* name = d->d_name;
            if (*name < '1' || *name > '9') continue;
            char* end = nullptr;
            long pid = std::strtol(name, &end, 10);
            if (*end != '\0' || pid <= 0 || pid > std::numeric_limits<int>::max() || pid == self) continue;
            struct stat st;
            if (::fstatat(procFd, name, &st, 0) != 0 || st.st_uid != uid) continue;
            std::string link = std::string(name) + "/exe";
            char target[4096];
            ssize_t n = ::readlinkat(procFd, link.c_str(), target, sizeof target - 1);
            std::string_view exe = n > 0 ? std::string_view(target, static_cast<std::size_t>(n)) : std::string_view();
            if (exe.ends_with(" (deleted)")) exe.remove_suffix(10);  // updated while running
            processes.push_back(ProcessExe{static_cast<int>(pid), std::string(baseName(exe))});
        }
        ::closedir(dir);
    }
    std::sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });

    auto argv0 = [procFd](int pid) -> std::string {
        std::string path = std::to_string(pid) + "/cmdline";
        int fd = ::openat(procFd, path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        char buf[1024];
        ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0) return {};
        buf[n] = '\0';
        return std::string(baseName(std::string_view(buf)));  // up to the first NUL
    };
    auto entries = loadDesktopEntries(userApplicationFolders(options_), localeKeys(messagesLocale()));
    auto apps = matchProcesses(processes, entries, argv0);
    ::close(procFd);
    return apps;
}

namespace {

// The link a /proc entry points at, or empty.
std::string readLinkAt(int dirFd, const char* name) {
    char target[4096];
    ssize_t n = ::readlinkat(dirFd, name, target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
    return std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

std::vector<HeldPath> LinuxPlatform::heldPaths(const std::string& folderIn) const {
    const std::string folder = standardizePath(folderIn);
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    auto below = [&](std::string_view path) { return path == folder || path.starts_with(prefix); };

    int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) return {};
    std::vector<HeldPath> held;
    std::vector<ProcessExe> holders;
    const uid_t uid = ::geteuid();
    const int self = currentProcessId();
    const int listFd = ::dup(procFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir && listFd >= 0) ::close(listFd);
    std::string maps;
    while (dir) {
        dirent* d = ::readdir(dir);
        if (!d) break;
        const char* name = d->d_name;
        if (*name < '1' || *name > '9') continue;
        char* end = nullptr;
        long pid = std::strtol(name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid > std::numeric_limits<int>::max() || pid == self) continue;
        int pidFd = ::openat(procFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (pidFd < 0) continue;
        struct stat st;
        if (::fstat(pidFd, &st) != 0 || st.st_uid != uid) {
            ::close(pidFd);
            continue;
        }
        const std::size_t first = held.size();
        auto keep = [&](std::string path) {
            if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
            if (below(path)) held.push_back(HeldPath{std::move(path), static_cast<int>(pid), {}});
        };
        keep(readLinkAt(pidFd, "cwd"));
        if (int fdDir = ::openat(pidFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC); fdDir >= 0) {
            if (DIR* fds = ::fdopendir(fdDir)) {
                while (dirent* f = ::readdir(fds)) {
                    if (f->d_name[0] < '0' || f->d_name[0] > '9') continue;
                    std::string target = readLinkAt(fdDir, f->d_name);
                    // Sockets, pipes and the like read "socket:[123]" and so on.
                    if (!target.empty() && target.front() == '/') keep(std::move(target));
                }
                ::closedir(fds);
            } else {
                ::close(fdDir);
            }
        }
        if (int mapsFd = ::openat(pidFd, "maps", O_RDONLY | O_CLOEXEC); mapsFd >= 0) {
            maps.clear();
            char buffer[65536];
            for (;;) {
                ssize_t n = ::read(mapsFd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                maps.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(mapsFd);
            std::string_view text = maps;
            std::string_view last;
            while (!text.empty()) {
                std::size_t eol = text.find('\n');
                std::string_view line = text.substr(0, eol);
                text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
                std::string_view path = mappedPath(line);
                // A mapped file takes several lines in a row.
                if (path.empty() || path == last) continue;
                last = path;
                if (below(path)) held.push_back(HeldPath{std::string(path), static_cast<int>(pid), {}});
            }
        }
        if (held.size() > first) holders.push_back(ProcessExe{static_cast<int>(pid), std::string(baseName(readLinkAt(pidFd, "exe")))});
        ::close(pidFd);
    }
    if (dir) ::closedir(dir);
    if (held.empty()) {
        ::close(procFd);
        return held;
    }

    // Name each holder as the workspace would: its desktop entry, else its executable.
    auto argv0 = [procFd](int pid) -> std::string {
        std::string path = std::to_string(pid) + "/cmdline";
        int fd = ::openat(procFd, path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        char buf[1024];
        ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0) return {};
        buf[n] = '\0';
        return std::string(baseName(std::string_view(buf)));
    };
    const auto entries = loadDesktopEntries(userApplicationFolders(options_), localeKeys(messagesLocale()));
    std::unordered_map<int, std::string> names;
    for (auto& holder : holders) {
        std::string exe = holder.exe;
        if (exe.ends_with(" (deleted)")) exe.resize(exe.size() - 10);
        auto apps = matchProcesses({ProcessExe{holder.pid, exe}}, entries, argv0);
        names[holder.pid] = !apps.empty() && apps.front().localizedName ? *apps.front().localizedName : exe;
    }
    for (auto& h : held) h.program = names[h.pid];
    ::close(procFd);
    return held;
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
            auto text = readWholeFile((folder + "/" + file + std::string(kDesktopSuffix)).c_str(), 4 << 20);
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
    return readWholeFile(path.c_str(), 1 << 20);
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
