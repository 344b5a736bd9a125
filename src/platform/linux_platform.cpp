// Placeholder: the full Linux implementation replaces this file.
#include "platform/linux_platform.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora::platform {

const std::string& LinuxPlatform::userHome() {
    static const std::string home = [] {
        const char* env = std::getenv("HOME");
        std::string h = env && *env == '/' ? env : "";
        if (h.empty()) {
            if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
        }
        return standardizePath(h.empty() ? "/" : h);
    }();
    return home;
}

LinuxPlatform::LinuxPlatform(LinuxPlatformOptions options) : options_(std::move(options)) {
    home_ = options_.home ? standardizePath(*options_.home) : userHome();
    trashRelative_ = ".local/share/Trash";
}

std::string LinuxPlatform::toolPath(Tool tool) const {
    if (auto it = options_.tools.find(tool); it != options_.tools.end()) return it->second;
    return defaultToolPath(tool);
}

std::vector<ProcessApp> LinuxPlatform::runningApplications() const { return {}; }
int LinuxPlatform::currentProcessId() const { return static_cast<int>(getpid()); }
std::optional<std::string> LinuxPlatform::applicationDisplayName(std::string_view) const { return std::nullopt; }
std::optional<FileDates> LinuxPlatform::fileDates(const std::string&) const { return std::nullopt; }
std::optional<std::string> LinuxPlatform::readSystemFile(const std::string&) const { return std::nullopt; }
std::int64_t LinuxPlatform::physicalMemory() const { return 0; }
std::optional<VolumeCapacity> LinuxPlatform::volumeCapacity() const { return std::nullopt; }

}  // namespace velmora::platform
