// The Linux implementation of the platform interface.
#pragma once

#include <map>

#include "platform/platform.h"

namespace velmora::platform {

struct LinuxPlatformOptions {
    // Home folder to use instead of the user's own ($HOME, else the password database).
    std::optional<std::string> home;
    // Tool paths that replace the defaults.
    std::map<Tool, std::string> tools;
    // Desktop-entry folders to search instead of the XDG application folders.
    std::optional<std::vector<std::string>> applicationDirs;
};

class LinuxPlatform : public Platform {
public:
    explicit LinuxPlatform(LinuxPlatformOptions options = {});

    const std::string& homeFolder() const override { return home_; }
    const std::string& trashRelative() const override { return trashRelative_; }
    std::string toolPath(Tool tool) const override;
    std::vector<ProcessApp> runningApplications() const override;
    int currentProcessId() const override;
    std::optional<std::string> applicationDisplayName(std::string_view bundleId) const override;
    std::optional<FileDates> fileDates(const std::string& path) const override;
    std::optional<std::string> readSystemFile(const std::string& path) const override;
    std::int64_t physicalMemory() const override;
    std::optional<VolumeCapacity> volumeCapacity() const override;

    // The user's home folder, computed once per process.
    static const std::string& userHome();

private:
    std::string home_;
    std::string trashRelative_;
    LinuxPlatformOptions options_;
};

}  // namespace velmora::platform
