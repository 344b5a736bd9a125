#include "cli/options.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cleaner/cleaner.h"
#include "cli/progress.h"
#include "platform/threads.h"
#include "scanner/running_apps.h"
#include "scanner/scanner.h"

namespace velmora::cli {

namespace {

// A home folder to scan or clean must be a folder, and not the root of the
// file system: the safety rules are relative to it, and "/" would put every
// file of the machine inside it.
void checkHomeFolder(const std::string& path) {
    const std::string shown = printable(path);
    if (platform::standardizePath(path) == "/") throw UsageError("--home cannot be the root folder /");
    struct stat home;
    if (::stat(path.c_str(), &home) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw UsageError("--home " + shown + " does not exist");
        throw UsageError("--home " + shown + " cannot be reached: " + std::strerror(errno));
    }
    if (!S_ISDIR(home.st_mode)) throw UsageError("--home " + shown + " is not a folder");
    // The same folder by another name (a link to it, a bind mount of it).
    struct stat root;
    if (::stat("/", &root) == 0 && root.st_dev == home.st_dev && root.st_ino == home.st_ino)
        throw UsageError("--home cannot be the root folder /");
}

}  // namespace

std::vector<OptionDef> commonOptionDefs() {
    return {
        {"home", 0, "DIR", false, "the home folder to read instead of yours"},
        {"layout", 0, "NAME", false, "macos or linux home layout (default: this system's)"},
        {"json", 0, nullptr, false, "print JSON instead of text"},
        {"quiet", 'q', nullptr, false, "no progress line on a terminal"},
        {"apps", 0, "FILE", false, "running apps from a JSON list of {bundleID, name}"},
        {"tool", 0, "NAME=PATH", true, "another path for xcrun, mdfind or gio (repeatable)"},
        {"help", 'h', nullptr, false, "show this help"},
        {"version", 0, nullptr, false, "show the version"},
    };
}

bool applyCommonOption(std::string_view name, const std::string& v, CommonOptions& out) {
    if (name == "home") {
        if (v.empty() || v[0] != '/') throw UsageError("--home needs an absolute path");
        checkHomeFolder(v);
        out.home = v;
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
    } else if (name == "json") {
        out.json = true;
    } else if (name == "quiet") {
        out.quiet = true;
    } else {
        return false;
    }
    return true;
}

std::unique_ptr<platform::LinuxPlatform> makePlatform(const CommonOptions& options) {
    platform::LinuxPlatformOptions o;
    o.home = options.home;
    o.tools = options.tools;
    return std::make_unique<platform::LinuxPlatform>(std::move(o));
}

std::vector<RunningApp> loadRunningApps(const CommonOptions& options, const platform::Platform& platform) {
    if (!options.appsFile) return scanner::collectRunningApps(platform);
    std::ifstream in(*options.appsFile, std::ios::binary);
    if (!in) throw UsageError("cannot read " + *options.appsFile);
    std::stringstream buf;
    buf << in.rdbuf();
    nlohmann::json doc = nlohmann::json::parse(buf.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        throw UsageError(*options.appsFile + ": expected a JSON list of {\"bundleID\", \"name\"}");
    std::vector<platform::ProcessApp> reported;
    int pid = 1;
    for (const auto& entry : doc) {
        if (!entry.is_object()) throw UsageError(*options.appsFile + ": every entry must be an object");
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

ScanOutput scanWithProgress(const CommonOptions& options, const platform::Platform& platform) {
    ScanOutput out;
    // The progress line is drawn from here and its own thread; the scan runs on the work stack.
    std::optional<ProgressLine> line;
    if (!options.json && !options.quiet && ::isatty(STDERR_FILENO)) line.emplace(STDERR_FILENO);
    platform::runWithStack(platform::kWorkStackBytes, [&] {
        const auto apps = loadRunningApps(options, platform);
        if (!line) {
            out = scanner::scan(platform, *options.profile, apps, {});
            return;
        }
        out = scanner::scan(platform, *options.profile, apps, [&line](const std::string& stage) { line->stage(stage); },
                            {}, &line->counts());
    });
    return out;
}

CleanResult cleanItems(const platform::Platform& platform, const std::vector<CleanItem>& items,
                       const LayoutProfile& profile, std::vector<cleaner::FailedItem>* failed) {
    CleanResult result;
    platform::runWithStack(platform::kWorkStackBytes, [&] { result = cleaner::run(platform, items, profile, failed); });
    return result;
}

}  // namespace velmora::cli
