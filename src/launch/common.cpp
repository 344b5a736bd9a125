#include "launch/common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "layouts/words.h"
#include "model/language.h"
#include "model/text.h"
#include "platform/desktop_entries.h"
#include "platform/files.h"
#include "scanner/running_apps.h"

namespace velmora::launch {

namespace {

// The home folder as the kernel finds it: links and ".." followed, once.
// Checking one name and then reading another (the text simplified without
// asking the disk, where "link/.." is not the link's parent) would scan, and
// clean, a folder nobody checked; so only this resolved path is used after.
// It must be a folder, and not the root of the file system: the safety rules
// are relative to it, and "/" would put every file of the machine inside it.
std::string resolvedHomeFolder(const std::string& path) {
    const std::string shown = printable(path);
    // The system's reason is taken before anything else can change errno.
    auto unreachable = [&shown](int error) {
        // TRANSLATORS: %1 is the folder given, %2 the system's reason ("Permission denied").
        return UsageError(fill(translated("--home %1 cannot be reached: %2"), shown, std::strerror(error)));
    };
    char* found = ::realpath(path.c_str(), nullptr);
    if (!found) {
        const int error = errno;
        // TRANSLATORS: %1 is the folder given.
        if (error == ENOENT || error == ENOTDIR) throw UsageError(fill(translated("--home %1 does not exist"), shown));
        throw unreachable(error);
    }
    const std::string resolved(found);
    std::free(found);
    if (resolved == "/") throw UsageError(translated("--home cannot be the root folder /"));
    struct stat home;
    if (::stat(resolved.c_str(), &home) != 0) throw unreachable(errno);
    // TRANSLATORS: %1 is the folder given.
    if (!S_ISDIR(home.st_mode)) throw UsageError(fill(translated("--home %1 is not a folder"), shown));
    // The same folder by another name (a bind mount of it).
    struct stat root;
    if (::stat("/", &root) == 0 && root.st_dev == home.st_dev && root.st_ino == home.st_ino)
        throw UsageError(translated("--home cannot be the root folder /"));
    return resolved;
}

// More than any list of running applications needs; a bigger file is a mistake.
constexpr std::size_t kAppsFileLimit = 4 << 20;

// The --apps file, read without blocking on a FIFO and without reading
// without end from a device.
std::string readAppsFile(const std::string& path) {
    const std::string shown = printable(path);
    struct stat st;
    // TRANSLATORS: %1 is a file's name.
    if (::stat(path.c_str(), &st) != 0) throw UsageError(fill(translated("cannot read %1"), shown));
    // TRANSLATORS: %1 is the file given.
    if (!S_ISREG(st.st_mode)) throw UsageError(fill(translated("--apps %1 is not a regular file"), shown));
    if (static_cast<std::uint64_t>(st.st_size) > kAppsFileLimit)
        // TRANSLATORS: %1 is the file given.
        throw UsageError(fill(translated("--apps %1 is larger than 4 MB"), shown));
    // The checks above only word the message; readFile holds to the same limits itself.
    auto text = platform::readFile(AT_FDCWD, path.c_str(), {.limit = kAppsFileLimit, .regularOnly = true});
    if (!text) throw UsageError(fill(translated("cannot read %1"), shown));
    return std::move(*text);
}

}  // namespace

// The descriptions are only marked: optionHelp() translates them when it
// prints, as a program may hold these before its language is chosen.
OptionDef homeOptionDef() { return {"home", 0, "DIR", false, N_("the home folder to read instead of yours")}; }
OptionDef layoutOptionDef() {
    // TRANSLATORS: macos and linux are the option's values; keep them as they are.
    return {"layout", 0, "NAME", false, N_("macos or linux home layout (default: this system's)")};
}
OptionDef appsOptionDef() {
    // TRANSLATORS: bundleID and name are the keys of the file's entries; keep them as they are.
    return {"apps", 0, "FILE", false, N_("running apps from a JSON list of {bundleID, name}")};
}
OptionDef toolOptionDef() {
    // TRANSLATORS: xcrun, mdfind and gio are programs' names.
    return {"tool", 0, "NAME=PATH", true, N_("another path for xcrun, mdfind or gio (repeatable)")};
}
OptionDef helpOptionDef() { return {"help", 'h', nullptr, false, N_("show this help")}; }
OptionDef versionOptionDef() { return {"version", 0, nullptr, false, N_("show the version")}; }

bool applyLaunchOption(std::string_view name, const std::string& v, LaunchOptions& out) {
    if (name == "home") {
        if (v.empty() || v[0] != '/') throw UsageError(translated("--home needs an absolute path"));
        out.home = resolvedHomeFolder(v);
    } else if (name == "apps") {
        out.appsFile = v;
    } else if (name == "tool") {
        auto eq = v.find('=');
        // TRANSLATORS: NAME=PATH is the value's form as the help writes it.
        if (eq == std::string::npos) throw UsageError(translated("--tool needs NAME=PATH"));
        const std::string toolName = v.substr(0, eq);
        auto tool = platform::toolFromName(toolName);
        // TRANSLATORS: %1 is the name given; xcrun, mdfind and gio are programs' names.
        if (!tool) throw UsageError(fill(translated("unknown tool '%1' (xcrun, mdfind or gio)"), printable(toolName)));
        std::string path = v.substr(eq + 1);
        if (path.empty() || path[0] != '/')
            // TRANSLATORS: %1 is a program's name (xcrun, mdfind or gio).
            throw UsageError(fill(translated("--tool %1 needs an absolute path"), toolName));
        // TRANSLATORS: %1 is a program's name (xcrun, mdfind or gio).
        if (out.tools.contains(*tool)) throw UsageError(fill(translated("--tool %1 given more than once"), toolName));
        out.tools[*tool] = path;
    } else if (name == "layout") {
        auto layout = layoutFromName(v);
        // TRANSLATORS: %1 is the name given; macos and linux are the names known.
        if (!layout) throw UsageError(fill(translated("unknown layout '%1' (macos or linux)"), printable(v)));
        out.profile = &profileFor(*layout);
    } else {
        return false;
    }
    return true;
}

namespace {

// A number of seconds written as digits with at most one point ("2", "0.5"),
// from 0.1 to a day.
std::optional<std::chrono::milliseconds> secondsIn(std::string_view text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !(seconds >= 0.1 && seconds <= 86'400)) return std::nullopt;
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
}

}  // namespace

std::unique_ptr<platform::LinuxPlatform> makePlatform(const LaunchOptions& options) {
    platform::LinuxPlatformOptions o;
    o.home = options.home;
    o.tools = options.tools;
    // Applications are named in the language spoken; JSON, in English, keeps
    // their untranslated names.
    o.nameLocales = speaksUserLanguage() ? platform::wantedLocaleKeys() : std::vector<std::string>{};
    // Tests and benchmarks point the system's places at a tree of their own,
    // so that nothing else on the machine is walked (or held open) for them.
    if (const char* root = std::getenv("VELMORA_SYSTEM_ROOT"); root && *root) {
        struct stat st;
        if (root[0] != '/' || ::stat(root, &st) != 0 || !S_ISDIR(st.st_mode))
            // TRANSLATORS: %1 is the folder the environment variable names; keep the variable's name.
            throw UsageError(fill(translated("VELMORA_SYSTEM_ROOT %1 is not an absolute path to a folder"),
                                  printable(root)));
        o.systemRoot = root;
    }
    // And make the measuring outside the home folder give up sooner (or later).
    if (const char* text = std::getenv("VELMORA_OUTSIDE_DEADLINE"); text && *text) {
        const auto seconds = secondsIn(text);
        if (!seconds)
            // TRANSLATORS: %1 is what the environment variable holds; keep the variable's name.
            throw UsageError(fill(translated("VELMORA_OUTSIDE_DEADLINE %1 is not a number of seconds from 0.1 to 86400"),
                                  printable(text)));
        o.outsideDeadline = *seconds;
    }
    return std::make_unique<platform::LinuxPlatform>(std::move(o));
}

std::vector<RunningApp> loadRunningApps(const LaunchOptions& options, const platform::Platform& platform) {
    if (!options.appsFile) return scanner::collectRunningApps(platform);
    const std::string shown = printable(*options.appsFile);
    nlohmann::json doc = nlohmann::json::parse(readAppsFile(*options.appsFile), nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        // TRANSLATORS: %1 is the file's name; bundleID and name are the keys of its entries: keep them.
        throw UsageError(fill(translated("%1: expected a JSON list of {\"bundleID\", \"name\"}"), shown));
    std::vector<platform::ProcessApp> reported;
    int pid = 1;
    for (const auto& entry : doc) {
        // TRANSLATORS: %1 is the file's name.
        if (!entry.is_object()) throw UsageError(fill(translated("%1: every entry must be an object"), shown));
        platform::ProcessApp app;
        app.pid = pid++;
        if (auto it = entry.find("bundleID"); it != entry.end() && it->is_string())
            app.bundleIdentifier = it->get<std::string>();
        if (auto it = entry.find("name"); it != entry.end() && it->is_string())
            app.localizedName = it->get<std::string>();
        reported.push_back(std::move(app));
    }
    // The file lists other applications only; no entry is this process.
    return scanner::runningAppsFrom(reported, 0);
}

}  // namespace velmora::launch
