// The Linux implementation of the platform interface.
#pragma once

#include <functional>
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
    std::string configFolder() const override;
    std::optional<DesktopHome> desktopHome() const override;
    std::vector<ProcessApp> runningApplications() const override;
    std::vector<HeldPath> heldPaths(const std::string& folder) const override;
    std::vector<HeldSpace> heldDeletedSpace(const std::string& folder) const override;
    bool keepsSnapshots(const std::string& folder) const override;
    int currentProcessId() const override;
    std::optional<std::string> applicationDisplayName(std::string_view bundleId) const override;
    std::optional<FileDates> fileDates(const std::string& path) const override;
    std::optional<std::string> readSystemFile(const std::string& path) const override;
    std::vector<std::string> zramDevices() const override;
    std::int64_t physicalMemory() const override;
    std::optional<VolumeCapacity> volumeCapacity() const override;

    // The user's home folder, computed once per process.
    static const std::string& userHome();

private:
    std::string home_;
    std::string trashRelative_;
    LinuxPlatformOptions options_;
};

// The pieces of the Linux workspace, kept free of /proc and the environment so
// they can be tested on their own.

// One application desktop entry, as far as the workspace needs it.
struct DesktopEntry {
    std::string id;                   // desktop-file id without ".desktop"
    std::optional<std::string> name;  // Name for the user's locale
    std::string program;              // basename of the Exec program; empty for launchers
    std::string wmClass;              // StartupWMClass, lower-cased (ASCII)
    bool usable = true;               // false for Hidden=true and for types other than Application
};

// "de_AT.UTF-8@euro" -> {"de_AT@euro", "de_AT", "de@euro", "de"}; nothing for C and POSIX.
std::vector<std::string> localeKeys(std::string_view locale);
// The messages locale: LC_ALL, else LC_MESSAGES, else LANG.
std::string messagesLocale();

// Parses the [Desktop Entry] group; nothing when the text has none.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                              const std::vector<std::string>& localeKeys);

// The XDG application folders, most important first.
std::vector<std::string> applicationFolders(const std::string& userHome, const char* xdgDataHome,
                                            const char* xdgDataDirs);

// Every usable entry of the folders. An id found in an earlier folder hides the
// same id further on, a hidden entry included (that is how a user removes one).
std::vector<DesktopEntry> loadDesktopEntries(const std::vector<std::string>& folders,
                                             const std::vector<std::string>& localeKeys);

// Matches processes (ascending pid, with the basename of their executable) to
// entries by program name, then StartupWMClass; `argv0` gives the basename of a
// process's first argument and is asked only when the executable does not match.
// One record per desktop id, the first process wins; processes without an entry
// are left out.
struct ProcessExe {
    int pid = 0;
    std::string exe;
};
std::vector<ProcessApp> matchProcesses(const std::vector<ProcessExe>& processes,
                                       const std::vector<DesktopEntry>& entries,
                                       const std::function<std::string(int pid)>& argv0);

// The file path of one line of /proc/PID/maps, or empty for an anonymous or
// special mapping; " (deleted)" is dropped.
std::string_view mappedPath(std::string_view mapsLine);

// The home trash relative to `home`: "$XDG_DATA_HOME/Trash" when that is an
// absolute path inside the home folder, else ".local/share/Trash".
std::string homeTrashRelative(const std::string& home, const char* xdgDataHome);

}  // namespace velmora::platform
