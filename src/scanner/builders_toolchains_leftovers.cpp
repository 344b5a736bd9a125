// Old versions of developer tools, each version a version manager holds but
// the defaults it names and the last of each tool; and the leftovers of
// removed Flatpak apps, each ".var/app/ID" that no installation holds.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "platform/files.h"
#include "platform/lines.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/dates.h"
#include "scanner/tool_settings.h"

namespace velmora::scanner {

using namespace detail;

namespace {

constexpr std::int64_t kMinimumBytes = 1'000'000;
constexpr std::string_view kDot = " \xC2\xB7 ";
// Settings files are a few hundred bytes; one far longer is not one.
constexpr platform::ReadLimits kSettingsRead{
    .limit = std::size_t{1} << 20, .keepStart = false, .regularOnly = true, .noFollow = true};
// Links a default may lead through before it names a version.
constexpr int kMostLinks = 8;

std::optional<std::string> readSettings(const std::string& path) {
    return platform::readFile(AT_FDCWD, path.c_str(), kSettingsRead);
}

// What a symbolic link says, not followed; nothing for anything else.
std::optional<std::string> linkText(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The real folders of a folder, hidden ones and links left out, by name.
std::vector<std::string> realFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : entriesOrEmpty(folder)) {
        std::string name = lastComponent(entry);
        if (!startsWith(name, ".") && isRealFolder(entry)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The first name below `folder` that a link in it leads to, through links
// that stay inside it; nothing for one that leads out or nowhere.
std::optional<std::string> linkedInside(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        const auto target = linkText(path);
        if (!target) return std::nullopt;
        const std::string next = platform::standardizePath(
            target->front() == '/' ? *target : parentPath(path) + "/" + *target);
        const auto below = namesBelow(folder, next);
        if (!below || below->empty()) return std::nullopt;
        const std::string first((*below)[0]);
        if (isRealFolder(folder + "/" + first)) return first;
        // A link to a link: go on, as long as it stays inside.
        if (below->size() != 1 || !platform::resourceFlag(next, platform::ResourceKey::isSymbolicLink))
            return std::nullopt;
        path = next;
    }
    return std::nullopt;
}

std::string newest(const std::vector<std::string>& versions) {
    return *std::max_element(versions.begin(), versions.end(),
                             [](const std::string& a, const std::string& b) { return olderVersion(a, b); });
}

// The installed version a default names: that folder, the folder a link
// of that name leads to, or the newest of those it stands for as a prefix.
// A name with a "/" ("3.11.9/envs/tools") names the folder it starts with.
std::optional<std::string> namedVersion(const std::string& folder, const std::vector<std::string>& versions,
                                        std::string_view named) {
    named = named.substr(0, named.find('/'));
    if (named.empty() || named == "." || named == "..") return std::nullopt;
    const std::string name(named);
    if (std::binary_search(versions.begin(), versions.end(), name)) return name;
    if (platform::resourceFlag(folder + "/" + name, platform::ResourceKey::isSymbolicLink))
        if (auto linked = linkedInside(folder, name)) return linked;
    std::vector<std::string> matching;
    for (const auto& v : versions)
        if (namesVersion(named, v)) matching.push_back(v);
    if (matching.empty()) return std::nullopt;
    return newest(matching);
}

// The versions of one tool a manager holds, and those it keeps.
struct Tool {
    std::string written;  // as people write it
    std::string folder;   // where its versions are
    std::vector<std::string> versions;
    std::set<std::string> kept;
};

// What one manager holds, tool by tool; nothing when its defaults cannot be read.
using Tools = std::optional<std::vector<Tool>>;

// How people write a tool a manager's folder names: "node" is "Node.js".
std::string writtenName(const LayoutProfile& profile, std::string_view folder) {
    for (const auto& tool : profile.toolNames)
        if (folder == tool.folder) return tool.written;
    return std::string(folder);
}

// Whether a tool a settings file names is the tool of this folder: the
// same name, mise's backend written as its folder ("cargo:ripgrep" in
// "cargo-ripgrep"), or another name people write alike ("nodejs", "node").
bool sameTool(const LayoutProfile& profile, std::string_view named, std::string_view folder) {
    if (named == folder) return true;
    std::string flat(named);
    std::replace(flat.begin(), flat.end(), ':', '-');
    std::replace(flat.begin(), flat.end(), '/', '-');
    if (flat == folder) return true;
    const std::string written = writtenName(profile, named);
    return written != named && written == writtenName(profile, folder);
}

// The versions a version string of mise or asdf names among a tool's.
void keepNamed(Tool& tool, std::string_view named) {
    if (named.starts_with("prefix:")) named.remove_prefix(7);
    // A source ("ref:", "path:"), the system's own, or a range names nothing installed here.
    if (named == "system" || named.find(':') != std::string_view::npos) return;
    if (auto v = namedVersion(tool.folder, tool.versions, named)) tool.kept.insert(*v);
}

// A manager whose versions are TOOL/VERSION: each tool with its versions.
std::vector<Tool> toolsIn(const ScanContext& ctx, const std::string& versions) {
    std::vector<Tool> tools;
    for (const auto& name : realFolderNames(versions)) {
        Tool tool{writtenName(ctx.profile, name), versions + "/" + name, realFolderNames(versions + "/" + name), {}};
        if (!tool.versions.empty()) tools.push_back(std::move(tool));
    }
    return tools;
}

Tools rustupManager(const VersionManagerPlaces& m, const std::string& root,
                   const std::string& versions) {
    const auto text = readSettings(root + "/" + m.defaults);
    const auto named = text ? rustupDefaults(*text) : std::nullopt;
    if (!named) return std::nullopt;
    Tool tool{m.tool, versions, realFolderNames(versions), {}};
    // "stable" is installed as "stable-x86_64-unknown-linux-gnu", "1.75" as "1.75.0-...".
    for (const auto& v : tool.versions) {
        for (const auto& name : *named) {
            if (v == name || (v.size() > name.size() && v.starts_with(name) &&
                              (v[name.size()] == '-' || v[name.size()] == '.')))
                tool.kept.insert(v);
        }
    }
    return std::vector<Tool>{std::move(tool)};
}

Tools pyenvManager(const VersionManagerPlaces& m, const std::string& root, const std::string& versions) {
    const auto text = readSettings(root + "/" + m.defaults);
    const auto named = text ? pyenvVersions(*text) : std::nullopt;
    if (!named) return std::nullopt;
    Tool tool{m.tool, versions, realFolderNames(versions), {}};
    for (const auto& name : *named) {
        if (name == "system") continue;  // the system's own Python names none of them
        if (auto v = namedVersion(versions, tool.versions, name)) tool.kept.insert(*v);
    }
    return std::vector<Tool>{std::move(tool)};
}

bool looksLikeVersion(std::string_view name) {
    if (name.starts_with('v')) name.remove_prefix(1);
    return !name.empty() && name.front() >= '0' && name.front() <= '9';
}

Tools nvmManager(const VersionManagerPlaces& m, const std::string& root, const std::string& versions) {
    const std::string aliases = parentPath(root + "/" + m.defaults);
    const auto text = readSettings(root + "/" + m.defaults);
    auto alias = text ? nvmAlias(*text) : std::nullopt;
    if (!alias) return std::nullopt;
    Tool tool{m.tool, versions, {}, {}};
    for (auto& v : realFolderNames(versions))
        if (v.size() > 1 && v.front() == 'v' && v[1] >= '0' && v[1] <= '9') tool.versions.push_back(std::move(v));
    // An alias of an alias ("lts/*", "lts/iron") is followed where nvm wrote
    // it; whatever it leads to, the newest installed stays beside it.
    const bool version = looksLikeVersion(*alias);
    for (int hop = 0; alias && hop < kMostLinks; ++hop) {
        if (looksLikeVersion(*alias)) {
            std::vector<std::string> matching;
            for (const auto& v : tool.versions)
                if (namesVersion(*alias, v)) matching.push_back(v);
            if (!matching.empty()) tool.kept.insert(newest(matching));
            break;
        }
        // Another alias, read only inside nvm's folder of them.
        const std::string file = aliases + "/" + *alias;
        const auto below = namesBelow(aliases, file);
        if (alias->starts_with('/') || !below || below->empty()) break;
        const auto next = readSettings(file);
        alias = next ? nvmAlias(*next) : std::nullopt;
    }
    if (!version && !tool.versions.empty()) tool.kept.insert(newest(tool.versions));
    return std::vector<Tool>{std::move(tool)};
}

Tools miseManager(const ScanContext& ctx, const VersionManagerPlaces& m, const std::string& versions) {
    const auto text = readSettings(ctx.platform.configFolder() + "/" + m.defaults);
    const auto named = text ? miseTools(*text) : std::nullopt;
    if (!named) return std::nullopt;
    std::vector<Tool> tools = toolsIn(ctx, versions);
    for (Tool& tool : tools) {
        const std::string folder = lastComponent(tool.folder);
        for (const auto& [name, list] : *named) {
            if (!sameTool(ctx.profile, name, folder)) continue;
            for (const auto& v : list) keepNamed(tool, v);
        }
    }
    return tools;
}

Tools asdfManager(const ScanContext& ctx, const VersionManagerPlaces& m, const std::string& versions) {
    const auto text = readSettings(ctx.inHome(m.defaults));
    const auto named = text ? toolVersions(*text) : std::nullopt;
    if (!named) return std::nullopt;
    std::vector<Tool> tools = toolsIn(ctx, versions);
    for (Tool& tool : tools) {
        const std::string folder = lastComponent(tool.folder);
        for (const auto& [name, list] : *named) {
            if (!sameTool(ctx.profile, name, folder)) continue;
            for (const auto& v : list) keepNamed(tool, v);
        }
    }
    return tools;
}

Tools sdkmanManager(const ScanContext& ctx, const VersionManagerPlaces& m, const std::string& versions) {
    std::vector<Tool> tools = toolsIn(ctx, versions);
    for (Tool& tool : tools) {
        // Each tool's default is its "current" link, to a version beside it.
        const std::string current = tool.folder + "/" + m.defaults;
        if (!exists(current)) continue;
        const auto target = linkText(current);
        if (!target) return std::nullopt;  // a folder or a file: not what SDKMAN writes
        const std::string at =
            platform::standardizePath(target->front() == '/' ? *target : tool.folder + "/" + *target);
        const auto below = namesBelow(tool.folder, at);
        if (!below || below->size() != 1) return std::nullopt;  // it points out of the tool's folder
        const std::string name((*below)[0]);
        if (std::binary_search(tool.versions.begin(), tool.versions.end(), name)) tool.kept.insert(name);
    }
    return tools;
}

// Where a manager keeps its versions: its folder in the home folder, or
// where its variable moves it; nothing when that lies outside the home.
std::optional<std::string> managerFolder(const ScanContext& ctx, const VersionManagerPlaces& m) {
    if (m.variable) {
        if (auto value = ctx.platform.folderVariable(m.variable)) {
            if (value->front() != '/') return std::nullopt;
            std::string folder = platform::standardizePath(*value);
            if (folder == ctx.home() || !isAtOrBelow(folder, ctx.home())) return std::nullopt;
            return folder;
        }
    }
    return ctx.inHome(m.folder);
}

Tools toolsOf(const ScanContext& ctx, const VersionManagerPlaces& m, const std::string& root,
              const std::string& versions) {
    // No default: a new manager must say here where it names its default.
    switch (m.manager) {
        case VersionManager::rustup: return rustupManager(m, root, versions);
        case VersionManager::pyenv: return pyenvManager(m, root, versions);
        case VersionManager::nvm: return nvmManager(m, root, versions);
        case VersionManager::mise: return miseManager(ctx, m, versions);
        case VersionManager::asdf: return asdfManager(ctx, m, versions);
        case VersionManager::sdkman: return sdkmanManager(ctx, m, versions);
    }
    return std::nullopt;
}

// pyenv-virtualenv keeps a person's environments inside the version they
// were made with.
bool holdsEnvironments(const std::string& version) {
    const std::string envs = version + "/envs";
    if (!exists(envs)) return false;
    if (!isRealFolder(envs)) return true;
    const auto listed = platform::listChildren(envs);
    return !listed || !listed->empty();
}

// Whether each file system records when files are read, asked once for each.
class AccessTimes {
public:
    explicit AccessTimes(const platform::Platform& platform) : platform_(platform) {}
    bool recorded(const std::string& folder) {
        struct stat st;
        if (::lstat(folder.c_str(), &st) != 0) return false;
        const auto [at, fresh] = byDevice_.try_emplace(st.st_dev, false);
        if (fresh) at->second = platform_.recordsAccessTimes(folder);
        return at->second;
    }

private:
    const platform::Platform& platform_;
    std::map<dev_t, bool> byDevice_;
};

// "Last used DATE": when a program of its bin folder last ran, where the
// file system records it; otherwise where it lies.
std::string versionDetail(const ScanContext& ctx, AccessTimes& accessTimes, const std::string& version) {
    const std::string bin = version + "/bin";
    if (isRealFolder(bin) && accessTimes.recorded(bin)) {
        std::optional<platform::TimePoint> latest;
        for (const auto& entry : entriesOrEmpty(bin)) {
            if (!isRegularFile(entry)) continue;
            const auto dates = ctx.platform.fileDates(entry);
            if (dates && dates->access && (!latest || *dates->access > *latest)) latest = dates->access;
        }
        if (latest) return fill(ctx.profile.words.lastUsed, mediumDate(*latest));
    }
    return displayPath(version, ctx.home());
}

// Whether a path lies inside an item found earlier, or holds one.
bool overlaps(const std::string& path, const std::set<std::string>& listed) {
    const std::string standard = platform::standardizePath(path);
    for (auto it = listed.lower_bound(standard); it != listed.end() && it->starts_with(standard); ++it)
        if (isAtOrBelow(*it, standard)) return true;
    for (std::string above = standard; above.size() > 1; above = parentPath(above))
        if (listed.contains(above)) return true;
    return false;
}

}  // namespace

CleanCategory scanToolVersions(const ScanContext& ctx, const std::set<std::string>& listedEarlier) {
    CleanCategory category = ctx.profile.categoryShell("toolchains");
    const std::string& home = ctx.home();
    AccessTimes accessTimes(ctx.platform);
    for (const auto& manager : ctx.profile.versionManagers) {
        const auto root = managerFolder(ctx, manager);
        if (!root) continue;
        const std::string relative = root->substr(home.size() + 1) + "/" + manager.versions;
        const std::string versions = *root + "/" + manager.versions;
        // Never through a link, never onto another drive.
        if (!isRealFolderBelow(home, relative) || !ctx.walked(versions)) continue;
        const Tools tools = toolsOf(ctx, manager, *root, versions);
        if (!tools) continue;
        for (const Tool& tool : *tools) {
            if (tool.versions.empty()) continue;
            // The last version of a tool always stays: the newest, where no default names one.
            std::set<std::string> kept = tool.kept;
            if (kept.empty()) kept.insert(newest(tool.versions));
            for (const auto& version : tool.versions) {
                if (kept.contains(version)) continue;
                const std::string path = tool.folder + "/" + version;
                if (!ctx.walked(path) || overlaps(path, listedEarlier)) continue;
                if (manager.manager == VersionManager::pyenv && holdsEnvironments(path)) continue;
                const auto bytes = ctx.listable(path, kMinimumBytes);
                if (!bytes) continue;
                std::string name = tool.written;
                name += kDot;
                name += version;
                // A running compiler or interpreter, or a shell working inside it.
                GuardDecision guard = inUseGuard(ctx, path);
                category.items.push_back(makeItem(ctx, std::move(name), versionDetail(ctx, accessTimes, path), path, *bytes,
                                                  CleanAction::remove(), false, std::move(guard.blockedReason)));
            }
        }
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

namespace {

// What one Flatpak installation holds: the ids in its "app" folder.
// `required` for an installation that must be there (one a setting names):
// a folder that is missing, or holds no repository (an unplugged drive's
// mount point), cannot tell what is installed.
bool readInstallation(const std::string& folder, bool required, std::set<std::string>& apps) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) return !required && errno == ENOENT;
    // A link may lead to the installation; one that leads nowhere is a drive not there.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (required && !platform::fileExists(folder + "/repo")) return false;
    const std::string app = folder + "/app";
    if (::lstat(app.c_str(), &st) != 0) return errno == ENOENT;
    if (!platform::fileExists(app)) return false;
    const auto listed = platform::listChildren(app);
    if (!listed) return false;
    for (const auto& entry : *listed) apps.insert(lastComponent(entry));
    return true;
}

// The installations the system's configuration names, each by its "Path=";
// nothing when a file cannot be read or an installation names no absolute path.
std::optional<std::vector<std::string>> configuredInstallations(const ScanContext& ctx, const std::string& folder) {
    std::vector<std::string> paths;
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return paths;
        return std::nullopt;
    }
    const auto listed = platform::listChildren(folder);
    if (!listed) return std::nullopt;
    std::vector<std::string> files = *listed;
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        if (!endsWith(lastComponent(file), ".conf")) continue;
        const auto text = readSettings(file);
        if (!text || !isUtf8(*text)) return std::nullopt;
        bool inInstallation = false;
        std::optional<std::string> path;
        auto close = [&]() {
            if (!inInstallation) return true;
            if (!path || path->empty() || path->front() != '/') return false;
            paths.push_back(ctx.platform.systemPlace(*path));
            return true;
        };
        for (std::string_view line : platform::Lines(*text)) {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
                line.remove_suffix(1);
            if (line.empty() || line.front() == '#') continue;
            if (line.front() == '[') {
                if (!close()) return std::nullopt;
                inInstallation = line.starts_with("[Installation ");
                path.reset();
                continue;
            }
            const std::size_t equals = line.find('=');
            if (!inInstallation || equals == std::string_view::npos) continue;
            std::string_view key = line.substr(0, equals);
            while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
            std::string_view value = line.substr(equals + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            if (key == "Path") path = std::string(value);
        }
        if (!close()) return std::nullopt;
    }
    return paths;
}

}  // namespace

std::set<std::string> removedFlatpakApps(const ScanContext& ctx) {
    const auto& flatpak = ctx.profile.flatpak;
    if (!*flatpak.appData || !isRealFolderBelow(ctx.home(), flatpak.appData)) return {};
    std::set<std::string> installed;
    // Where any installation cannot be read, what is installed cannot be told.
    if (!readInstallation(ctx.inHome(flatpak.userInstallation), false, installed) ||
        !readInstallation(ctx.platform.systemPlace(flatpak.systemInstallation), false, installed))
        return {};
    const auto configured = configuredInstallations(ctx, ctx.platform.systemPlace(flatpak.installationsConf));
    if (!configured) return {};
    for (const auto& folder : *configured)
        if (!readInstallation(folder, true, installed)) return {};
    for (const char* variable : flatpak.variables) {
        const auto value = ctx.platform.folderVariable(variable);
        if (!value) continue;
        if (value->front() != '/') return {};
        std::string folder = platform::standardizePath(*value);
        if (!isAtOrBelow(folder, ctx.home())) folder = ctx.platform.systemPlace(folder);
        if (!readInstallation(folder, true, installed)) return {};
    }
    std::set<std::string> removed;
    for (const auto& id : realFolderNames(ctx.inHome(flatpak.appData)))
        if (!installed.contains(id)) removed.insert(id);
    return removed;
}

CleanCategory scanAppLeftovers(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("leftovers");
    const std::string appData = ctx.inHome(ctx.profile.flatpak.appData);
    for (const auto& id : removedFlatpakApps(ctx)) {
        const std::string path = appData + "/" + id;
        if (!ctx.walked(path)) continue;
        const auto bytes = ctx.listable(path, kMinimumBytes);
        if (!bytes) continue;
        GuardDecision guard = inUseGuard(ctx, path);
        category.items.push_back(makeItem(ctx, id, displayPath(path, ctx.home()), path, *bytes, CleanAction::trash(),
                                          false, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
