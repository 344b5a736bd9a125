// The Linux implementation of the platform interface. Its pieces live beside
// it: desktop entries (desktop_entries.h), the walk of /proc (processes.h)
// and the system's places outside the home folder (system_parts.h).
#pragma once

#include <map>

#include "platform/platform.h"
#include "platform/processes.h"

namespace velmora::platform {

struct LinuxPlatformOptions {
    // Home folder to use instead of the user's own ($HOME, else the password database).
    std::optional<std::string> home;
    // Tool paths that replace the defaults.
    std::map<Tool, std::string> tools;
    // Desktop-entry folders to search instead of the XDG application folders.
    std::optional<std::vector<std::string>> applicationDirs;
    // The folder the system's places (systemParts), its swaps among them
    // ("/proc/swaps" below it), are read under.
    std::string systemRoot = "/";
    // The running kernel's release, instead of what uname says.
    std::optional<std::string> kernelRelease = std::nullopt;
    // The keys desktop entries' names are chosen by (Name[KEY]), most wanted
    // first; none for the untranslated Name, which stays the same in every
    // language. Unset: those the environment asks for (wantedLocaleKeys).
    std::optional<std::vector<std::string>> nameLocales = std::nullopt;
    // The paths of Velmora's own programs, whose processes never block
    // anything, instead of those of this program (OwnPrograms::ofThisProgram).
    std::optional<std::vector<std::string>> ownPrograms = std::nullopt;
    // How long measuring what lies outside the home folder may take, instead of 60 s.
    std::optional<std::chrono::milliseconds> outsideDeadline = std::nullopt;
};

class LinuxPlatform : public Platform {
public:
    explicit LinuxPlatform(LinuxPlatformOptions options = {});

    const std::string& homeFolder() const override { return home_; }
    const std::string& trashRelative() const override { return trashRelative_; }
    std::string toolPath(Tool tool) const override;
    std::string configFolder() const override;
    std::optional<DesktopHome> desktopHome() const override;
    std::vector<ProcessApp> runningApplications() const override;
    std::vector<HeldPath> heldPaths(const std::string& folder) const override;
    std::vector<HeldSpace> heldDeletedSpace(const std::string& folder) const override;
    std::vector<HeldPath> heldDeletedFiles(const std::string& folder) const override;
    std::vector<SystemPart> systemParts(const std::string& home) const override;
    bool keepsSnapshots(const std::string& folder) const override;
    std::optional<SystemPart> snapshotPart(const std::string& home, bool blocksSharedOutside) const override;
    std::optional<std::string> folderVariable(std::string_view name) const override;
    std::string systemPlace(std::string_view absolute) const override;
    bool recordsAccessTimes(const std::string& path) const override;
    int currentProcessId() const override;
    std::optional<std::string> applicationDisplayName(std::string_view bundleId) const override;
    std::vector<std::optional<std::string>> applicationsNamedLike(
        const std::vector<std::string>& folderNames) const override;
    std::optional<FileDates> fileDates(const std::string& path) const override;
    std::optional<std::string> readSystemFile(const std::string& path) const override;
    std::vector<std::string> zramDevices() const override;
    std::int64_t physicalMemory() const override;
    std::optional<VolumeCapacity> volumeCapacity() const override;
    std::chrono::milliseconds outsideDeadline() const override;

    // The user's home folder, computed once per process.
    static const std::string& userHome();

private:
    std::string home_;
    std::string trashRelative_;
    LinuxPlatformOptions options_;
    OwnPrograms own_;
};

// The home trash relative to `home`: "$XDG_DATA_HOME/Trash" when that is an
// absolute path inside the home folder, else ".local/share/Trash".
std::string homeTrashRelative(const std::string& home, const char* xdgDataHome);

}  // namespace velmora::platform
