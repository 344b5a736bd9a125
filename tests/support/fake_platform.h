// A platform whose answers a test sets. The home folder is normally a FixtureHome;
// file dates default to what the file system says unless a test injects them.
#pragma once

#include <map>

#include "platform/desktop_entries.h"
#include "platform/platform.h"

namespace velmora::testing {

class FakePlatform : public platform::Platform {
public:
    explicit FakePlatform(std::string home, std::string trashRelative = ".local/share/Trash");

    const std::string& homeFolder() const override { return home; }
    const std::string& trashRelative() const override { return trash; }
    std::string toolPath(platform::Tool tool) const override;
    std::string configFolder() const override { return home + "/.config"; }
    std::optional<platform::DesktopHome> desktopHome() const override { return desktop; }
    std::vector<platform::ProcessApp> runningApplications() const override { return apps; }
    std::vector<platform::HeldPath> heldPaths(const std::string& folder) const override;
    std::vector<platform::HeldSpace> heldDeletedSpace(const std::string&) const override { return heldDeleted; }
    std::vector<platform::HeldPath> heldDeletedFiles(const std::string&) const override { return heldDeletedIdentities; }
    std::vector<platform::SystemPart> systemParts(const std::string&) const override { return parts; }
    bool keepsSnapshots(const std::string&) const override { return snapshots; }
    std::optional<platform::SystemPart> snapshotPart(const std::string&, bool) const override { return snapshotsPart; }
    std::optional<std::string> folderVariable(std::string_view name) const override;
    std::string systemPlace(std::string_view absolute) const override;
    bool recordsAccessTimes(const std::string&) const override { return accessTimes; }
    int currentProcessId() const override { return pid; }
    std::optional<std::string> applicationDisplayName(std::string_view bundleId) const override;
    std::vector<std::optional<std::string>> applicationsNamedLike(
        const std::vector<std::string>& folderNames) const override;
    std::optional<platform::FileDates> fileDates(const std::string& path) const override;
    std::optional<std::string> readSystemFile(const std::string& path) const override;
    std::vector<std::string> zramDevices() const override { return zram; }
    std::int64_t physicalMemory() const override { return memory; }
    platform::ToolLimits toolLimits(platform::ToolTask task) const override;
    std::optional<platform::VolumeCapacity> volumeCapacity() const override { return capacity; }
    platform::TimePoint now() const override { return clock ? *clock : std::chrono::system_clock::now(); }

    std::string home;
    std::string trash;
    std::map<platform::Tool, std::string> tools;  // unset tools point at a path that does not exist
    // What the desktop's tools act on: by default this home and its trash, as
    // for a user cleaning their own home folder.
    std::optional<platform::DesktopHome> desktop;
    std::vector<platform::ProcessApp> apps;
    std::vector<platform::HeldPath> held;  // what "processes" hold; heldPaths filters by folder
    std::vector<platform::HeldSpace> heldDeleted;
    std::vector<platform::HeldPath> heldDeletedIdentities;
    std::vector<platform::SystemPart> parts;  // what systemParts answers, whatever the home
    bool snapshots = false;
    std::optional<platform::SystemPart> snapshotsPart;
    std::map<std::string, std::string, std::less<>> variables;  // the user's environment, as folderVariable reads it
    // The folder the system's places are read under; by default one that
    // does not exist, so that a test never reads the machine's own.
    std::string systemRoot;
    bool accessTimes = true;
    int pid = 1;
    std::map<std::string, std::string, std::less<>> appNames;   // bundle id -> display name
    std::vector<platform::DesktopEntry> desktopEntries;         // what applicationsNamedLike reads
    std::map<std::string, platform::FileDates> dates;            // path -> injected dates
    // When set, the added date of every file not injected above: the inode
    // change time it stands for cannot be set by a test.
    std::optional<platform::TimePoint> addedDate;
    std::map<std::string, std::optional<std::string>> systemFiles;
    std::vector<std::string> zram;                                // names of zram devices
    std::map<platform::ToolTask, platform::ToolLimits> limits;   // unset tasks keep the defaults
    std::int64_t memory = 16'000'000'000;
    std::optional<platform::VolumeCapacity> capacity;
    std::optional<platform::TimePoint> clock;
};

}  // namespace velmora::testing
