#include "launch/common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "model/text.h"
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
    char* found = ::realpath(path.c_str(), nullptr);
    if (!found) {
        if (errno == ENOENT || errno == ENOTDIR) throw UsageError("--home " + shown + " does not exist");
        throw UsageError("--home " + shown + " cannot be reached: " + std::strerror(errno));
    }
    const std::string resolved(found);
    std::free(found);
    if (resolved == "/") throw UsageError("--home cannot be the root folder /");
    struct stat home;
    if (::stat(resolved.c_str(), &home) != 0)
        throw UsageError("--home " + shown + " cannot be reached: " + std::strerror(errno));
    if (!S_ISDIR(home.st_mode)) throw UsageError("--home " + shown + " is not a folder");
    // The same folder by another name (a bind mount of it).
    struct stat root;
    if (::stat("/", &root) == 0 && root.st_dev == home.st_dev && root.st_ino == home.st_ino)
        throw UsageError("--home cannot be the root folder /");
    return resolved;
}

// More than any list of running applications needs; a bigger file is a mistake.
constexpr std::size_t kAppsFileLimit = 4 << 20;

// The --apps file, read without blocking on a FIFO and without reading
// without end from a device.
std::string readAppsFile(const std::string& path) {
    const std::string shown = printable(path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw UsageError("cannot read " + shown);
    if (!S_ISREG(st.st_mode)) throw UsageError("--apps " + shown + " is not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > kAppsFileLimit)
        throw UsageError("--apps " + shown + " is larger than 4 MB");
    // The checks above only word the message; readFile holds to the same limits itself.
    auto text = platform::readFile(AT_FDCWD, path.c_str(), {.limit = kAppsFileLimit, .regularOnly = true});
    if (!text) throw UsageError("cannot read " + shown);
    return std::move(*text);
}

}  // namespace

OptionDef homeOptionDef() { return {"home", 0, "DIR", false, "the home folder to read instead of yours"}; }
OptionDef layoutOptionDef() { return {"layout", 0, "NAME", false, "macos or linux home layout (default: this system's)"}; }
OptionDef appsOptionDef() { return {"apps", 0, "FILE", false, "running apps from a JSON list of {bundleID, name}"}; }
OptionDef toolOptionDef() {
    return {"tool", 0, "NAME=PATH", true, "another path for xcrun, mdfind or gio (repeatable)"};
}
OptionDef helpOptionDef() { return {"help", 'h', nullptr, false, "show this help"}; }
OptionDef versionOptionDef() { return {"version", 0, nullptr, false, "show the version"}; }

bool applyLaunchOption(std::string_view name, const std::string& v, LaunchOptions& out) {
    if (name == "home") {
        if (v.empty() || v[0] != '/') throw UsageError("--home needs an absolute path");
        out.home = resolvedHomeFolder(v);
    } else if (name == "apps") {
        out.appsFile = v;
    } else if (name == "tool") {
        auto eq = v.find('=');
        if (eq == std::string::npos) throw UsageError("--tool needs NAME=PATH");
        const std::string toolName = v.substr(0, eq);
        auto tool = platform::toolFromName(toolName);
        if (!tool) throw UsageError("unknown tool '" + printable(toolName) + "' (xcrun, mdfind or gio)");
        std::string path = v.substr(eq + 1);
        if (path.empty() || path[0] != '/') throw UsageError("--tool " + toolName + " needs an absolute path");
        if (out.tools.contains(*tool)) throw UsageError("--tool " + toolName + " given more than once");
        out.tools[*tool] = path;
    } else if (name == "layout") {
        auto layout = layoutFromName(v);
        if (!layout) throw UsageError("unknown layout '" + printable(v) + "' (macos or linux)");
        out.profile = &profileFor(*layout);
    } else {
        return false;
    }
    return true;
}

std::unique_ptr<platform::LinuxPlatform> makePlatform(const LaunchOptions& options) {
    platform::LinuxPlatformOptions o;
    o.home = options.home;
    o.tools = options.tools;
    return std::make_unique<platform::LinuxPlatform>(std::move(o));
}

std::vector<RunningApp> loadRunningApps(const LaunchOptions& options, const platform::Platform& platform) {
    if (!options.appsFile) return scanner::collectRunningApps(platform);
    const std::string shown = printable(*options.appsFile);
    nlohmann::json doc = nlohmann::json::parse(readAppsFile(*options.appsFile), nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        throw UsageError(shown + ": expected a JSON list of {\"bundleID\", \"name\"}");
    std::vector<platform::ProcessApp> reported;
    int pid = 1;
    for (const auto& entry : doc) {
        if (!entry.is_object()) throw UsageError(shown + ": every entry must be an object");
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
