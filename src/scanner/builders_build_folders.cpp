// Project build folders: compiled output and installed packages inside the
// user's projects, found by the walk of the home folder. A folder is taken
// for build output only when what it holds proves it, or when it has a tool's
// name beside the project file that makes it: never for a marker file alone.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>

#include "cleaner/safety.h"
#include "model/text.h"
#include "platform/files.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"

namespace velmora::scanner {

using namespace detail;

namespace {

using platform::Fd;

constexpr std::int64_t kMinimumBuildFolderBytes = 1'000'000;
// A space, the middle dot U+00B7, a space.
constexpr std::string_view kDot = " \xC2\xB7 ";
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A CMake cache of a big project is a few hundred kilobytes.
constexpr std::size_t kMostCacheBytes = std::size_t{4} << 20;
// A virtual environment's settings are a few lines.
constexpr std::int64_t kMostVenvSettingsBytes = 64 * 1024;

// What may lie directly in a Python virtual environment: what Python's own
// tools make there, and nothing a person would.
constexpr std::string_view kVenvEntries[] = {"bin",   "Scripts", "include", "Include",      "lib",
                                             "Lib",   "lib64",   "share",   "etc",          "pyvenv.cfg",
                                             ".gitignore", "CACHEDIR.TAG", ".lock", "pip-selfcheck.json"};

// An entry's type as a listing gives it, asked of the file system where the
// listing does not say. Never follows a link.
unsigned char typeOf(int fd, const char* name, unsigned char type) {
    if (type != DT_UNKNOWN) return type;
    struct stat st;
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    return DT_UNKNOWN;
}

// Calls visit(name, type) for each entry of the held folder; false when it
// could not be listed whole.
template <typename Visit>
bool listHeld(int fd, Visit&& visit) {
    char buffer[8192];
    return platform::forEachEntry(fd, buffer, sizeof buffer, [&](const char* name, unsigned char type) {
               visit(name, typeOf(fd, name, type));
           }) == 0;
}

// The folder `name` inside the held folder `fd`, never through a link.
Fd openFolder(int fd, const char* name) { return Fd(platform::openatNoAtime(fd, name, kFolderFlags)); }

bool isFolderAt(int fd, const char* name) {
    struct stat st;
    return ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// An interpreter in a virtual environment's "bin" ("python", "python3",
// "python3.12"; venvs make them links, which are only looked at) or its
// "Scripts" ("python.exe").
bool holdsInterpreter(int venv) {
    bool found = false;
    if (Fd bin = openFolder(venv, "bin")) {
        listHeld(bin.get(), [&](std::string_view name, unsigned char type) {
            if ((type == DT_REG || type == DT_LNK) && (name == "python" || name.starts_with("python3"))) found = true;
        });
    }
    if (!found) {
        if (Fd scripts = openFolder(venv, "Scripts")) {
            struct stat st;
            found = ::fstatat(scripts.get(), "python.exe", &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
        }
    }
    return found;
}

// A "site-packages" folder: "lib/pythonX.Y/site-packages", the same in
// "lib64", or "Lib/site-packages". No link on the way is followed.
bool holdsSitePackages(int venv) {
    for (const char* lib : {"lib", "lib64"}) {
        Fd folder = openFolder(venv, lib);
        if (!folder) continue;
        bool found = false;
        listHeld(folder.get(), [&](const char* name, unsigned char type) {
            if (found || type != DT_DIR || !std::string_view(name).starts_with("python")) return;
            if (Fd version = openFolder(folder.get(), name)) found = isFolderAt(version.get(), "site-packages");
        });
        if (found) return true;
    }
    Fd windows = openFolder(venv, "Lib");
    return windows && isFolderAt(windows.get(), "site-packages");
}

// Whether the folder `name` inside the held folder `fd` is a Python virtual
// environment and nothing else: its settings, an interpreter, a
// site-packages folder, and directly in it only what Python's tools make.
// A project made as its own environment ("python -m venv .") holds more.
bool isVirtualEnvironment(int fd, const char* name) {
    Fd venv = openFolder(fd, name);
    if (!venv) return false;
    struct stat settings;
    if (::fstatat(venv.get(), "pyvenv.cfg", &settings, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(settings.st_mode) ||
        settings.st_size > kMostVenvSettingsBytes)
        return false;
    bool onlyItsOwn = true;
    if (!listHeld(venv.get(), [&](std::string_view entry, unsigned char) {
            if (std::find(std::begin(kVenvEntries), std::end(kVenvEntries), entry) == std::end(kVenvEntries))
                onlyItsOwn = false;
        }))
        return false;
    return onlyItsOwn && holdsInterpreter(venv.get()) && holdsSitePackages(venv.get());
}

// Whether CMake made what the held build folder holds: its first act there is
// to make "CMakeFiles", so nothing in a folder made for a build is older.
// Someone's folder that CMake was run in by mistake holds their older files.
// Where the file system keeps no birth times, nothing proves it.
bool madeByCMake(int fd) {
    // A listing of its own: the walk has read the one it holds.
    const Fd folder = openFolder(fd, ".");
    if (!folder) return false;
    const auto start = platform::birthTimeAt(folder.get(), "CMakeFiles");
    if (!start || !isFolderAt(folder.get(), "CMakeFiles")) return false;
    bool newer = true;
    return listHeld(folder.get(), [&](const char* name, unsigned char) {
               if (!newer || std::string_view(name) == "CMakeFiles") return;
               const auto born = platform::birthTimeAt(folder.get(), name);
               if (!born || *born < *start) newer = false;
           }) &&
           newer;
}

// An absolute folder path as a CMake cache writes it, or nothing where it is
// not one: relative, with "." or ".." or an empty component. A trailing "/"
// is dropped.
std::optional<std::string> cachePath(std::string_view value) {
    if (!value.starts_with("/") || value.size() > PATH_MAX) return std::nullopt;
    while (value.size() > 1 && value.back() == '/') value.remove_suffix(1);
    for (std::string_view rest = value.substr(1); !rest.empty();) {
        const std::string_view part = rest.substr(0, rest.find('/'));
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        rest.remove_prefix(std::min(rest.size(), part.size() + 1));
    }
    return std::string(value);
}

// What a CMake cache says of the build: where the cache was written and
// where the sources are. A key given twice with two values says nothing.
struct CMakeCache {
    std::optional<std::string> cacheDir;
    std::optional<std::string> sources;
};
CMakeCache readCMakeCache(std::string_view text) {
    std::optional<std::string_view> cacheDir, sources;
    bool contradicts = false;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        const std::size_t equals = line.find('=');
        if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon) continue;
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = line.substr(equals + 1);
        for (auto [name, slot] : {std::pair{"CMAKE_CACHEFILE_DIR", &cacheDir}, std::pair{"CMAKE_HOME_DIRECTORY", &sources}}) {
            if (key != name) continue;
            if (*slot && **slot != value) contradicts = true;
            *slot = value;
        }
    }
    if (contradicts || !cacheDir || !sources) return {};
    return CMakeCache{cachePath(*cacheDir), cachePath(*sources)};
}

// Moves the subfolder `name`, when there is one, into `found`.
void take(std::vector<std::string>& subfolders, std::vector<std::string>& found, std::string_view name) {
    auto it = std::find(subfolders.begin(), subfolders.end(), name);
    if (it == subfolders.end()) return;
    found.push_back(std::move(*it));
    subfolders.erase(it);
}

}  // namespace

FolderMarks buildFolderMarks(const LayoutProfile& profile, const std::string& home,
                             const cleaner::SafetyCheck& safety) {
    const std::string homePrefix = home == "/" ? "/" : home + "/";
    // A CMake cache names its folder as CMake saw it: through a link to the
    // home folder, perhaps, as the walk did not. The home is resolved once.
    std::string resolvedPrefix = homePrefix;
    if (const auto real = platform::realPath(home)) resolvedPrefix = *real == "/" ? "/" : *real + "/";

    FolderMarks marks;
    enum : unsigned { kCachedirTag = 1u << 0, kCMakeCache = 1u << 1, kCMakeLists = 1u << 2, kVenvSettings = 1u << 3 };
    marks.names = {"CACHEDIR.TAG", "CMakeCache.txt", "CMakeLists.txt", "pyvenv.cfg"};
    // Each rule, as the bits of the files beside that call for it.
    struct Rule {
        unsigned besides = 0;
        const BuildFolderRule* rule;
    };
    std::vector<Rule> rules;
    for (const BuildFolderRule& rule : profile.buildFolderRules) {
        Rule r{0, &rule};
        for (const char* file : rule.besides) {
            auto it = std::find(marks.names.begin(), marks.names.end(), file);
            if (it == marks.names.end()) it = marks.names.insert(marks.names.end(), file);
            r.besides |= 1u << static_cast<unsigned>(it - marks.names.begin());
        }
        rules.push_back(r);
    }
    // The one hidden name a virtual environment may have: the walk's search
    // does not enter hidden folders, so it is looked at from the folder above.
    marks.folderNames = {".venv"};
    const unsigned hiddenVenv = 1u << marks.names.size();

    // What the clean would refuse is never marked (the home folder, the
    // user's own folders and those that hold one, ...): the walk's search
    // goes on below it as anywhere else.
    marks.inspect = [&safety, homePrefix, resolvedPrefix, rules = std::move(rules), hiddenVenv](
                        int fd, std::string_view relative, unsigned held, std::vector<std::string>& subfolders,
                        std::vector<std::string>& found) {
        auto isPlain = [&](std::string_view below) { return !safety.allows(homePrefix + std::string(below)); };
        auto below = [&](std::string_view name) {
            return relative.empty() ? std::string(name) : std::string(relative) + "/" + std::string(name);
        };
        if (!isPlain(relative)) {
            if ((held & kCachedirTag) && platform::hasValidCachedirTag(fd)) return true;
            if ((held & kVenvSettings) && isVirtualEnvironment(fd, ".")) return true;
            if (held & kCMakeCache) {
                const auto text = platform::readFile(
                    fd, "CMakeCache.txt", {.limit = kMostCacheBytes, .regularOnly = true, .noFollow = true});
                const CMakeCache cache = text ? readCMakeCache(*text) : CMakeCache{};
                const std::string self = homePrefix + std::string(relative);
                const std::string resolved = resolvedPrefix + std::string(relative);
                // A cache copied or moved here names another folder: it proves nothing.
                if (cache.cacheDir && cache.sources && (*cache.cacheDir == self || *cache.cacheDir == resolved)) {
                    const bool inSources = isAtOrBelow(*cache.sources, self) ||
                                           isAtOrBelow(*cache.sources, resolved) || (held & kCMakeLists);
                    if (!inSources && madeByCMake(fd)) return true;
                    // A build inside its sources is the project itself, and a
                    // folder CMake was run in by mistake is someone's: only
                    // CMake's own folder there is build output.
                    if (!isPlain(below("CMakeFiles"))) take(subfolders, found, "CMakeFiles");
                }
            }
        }
        if ((held & hiddenVenv) && !isPlain(below(".venv")) && isVirtualEnvironment(fd, ".venv"))
            take(subfolders, found, ".venv");
        // The home folder is no project, whatever lies at its top.
        if (relative.empty()) return false;
        for (const Rule& r : rules) {
            if (!(held & r.besides)) continue;
            for (const char* name : r.rule->names)
                if (!isPlain(below(name))) take(subfolders, found, name);
        }
        return false;
    };
    return marks;
}

namespace {

// The project an environment folder's name names, as its tool made it:
// "poeme-3VQf-bcd-py3.11" is "poeme". The folder's whole name where it is
// not made so.
std::string projectOfEnvironment(std::string_view name, bool pythonSuffix) {
    std::string_view rest = name;
    if (pythonSuffix) {
        // "-pyX.Y": digits, a dot, digits.
        const std::size_t at = rest.rfind("-py");
        if (at == std::string_view::npos) return std::string(name);
        const std::string_view version = rest.substr(at + 3);
        const std::size_t dot = version.find('.');
        auto digits = [](std::string_view d) {
            return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dot == std::string_view::npos || !digits(version.substr(0, dot)) || !digits(version.substr(dot + 1)))
            return std::string(name);
        rest = rest.substr(0, at);
    }
    // "-" and the hash's 8 characters, which may hold "-" themselves.
    constexpr std::size_t kHash = 8;
    if (rest.size() < kHash + 2 || rest[rest.size() - kHash - 1] != '-') return std::string(name);
    return std::string(rest.substr(0, rest.size() - kHash - 1));
}

// The environments a tool keeps for projects away from them, each proven
// by what it holds.
void addEnvironments(const ScanContext& ctx, std::vector<CleanItem>& items) {
    const std::string home = ctx.home();
    for (const EnvironmentFolder& place : ctx.profile.environmentFolders) {
        if (!isRealFolderBelow(home, place.relative)) continue;
        const std::string folder = ctx.inHome(place.relative);
        const Fd fd(platform::openatNoAtime(AT_FDCWD, folder.c_str(), kFolderFlags));
        if (!fd) continue;
        std::vector<std::string> environments;
        listHeld(fd.get(), [&](const char* name, unsigned char type) {
            if (type == DT_DIR && name[0] != '.' && isVirtualEnvironment(fd.get(), name)) environments.emplace_back(name);
        });
        for (const std::string& name : environments) {
            const std::string path = folder + "/" + name;
            const auto bytes = ctx.listable(path, kMinimumBuildFolderBytes);
            if (!bytes) continue;
            std::string shown = projectOfEnvironment(name, place.pythonSuffix);
            shown += kDot;
            shown += ctx.profile.words.*place.label;
            GuardDecision guard = inUseGuard(ctx, path);
            items.push_back(makeItem(ctx, std::move(shown), displayPath(path, home), path, *bytes,
                                     CleanAction::remove(), false, std::move(guard.blockedReason)));
        }
    }
}

}  // namespace

CleanCategory scanBuildFolders(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("buildfolders");
    const std::string home = ctx.home();
    addEnvironments(ctx, category.items);
    for (const auto& folder : ctx.homeIndex.found().folders) {
        const auto bytes = ctx.listable(folder, kMinimumBuildFolderBytes);
        if (!bytes) continue;
        std::string name = lastComponent(parentPath(folder));
        name += kDot;
        name += lastComponent(folder);
        // A shell or an editor working in the project holds it.
        GuardDecision guard = inUseGuard(ctx, folder);
        category.items.push_back(makeItem(ctx, std::move(name), displayPath(folder, home), folder, *bytes,
                                          CleanAction::remove(), false, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
