// What the engine asks of the system that differs from one machine, user or
// session to the next goes through this interface, so that tests can answer
// it themselves (tests/support/fake_platform.h): the home folder, its trash
// and configuration folders, where the tools are and how long they may run,
// the running applications and what processes hold, application names, file
// dates, system files (/proc, /sys), zram devices, memory, the capacity of
// the home folder's volume and the places the system keeps outside it.
//
// Work on the files of the home folder goes straight to POSIX instead, always
// relative to open descriptors where a path could change underneath. It is
// the same on every system Velmora builds for (Linux), and tests run it on
// real fixture folders in temporary homes, never on a fake:
//   - files.h: descriptors, whole-file reads, folder listings, mount ids and
//     mount points, and the questions the scanner asks of single paths
//     (listChildren, resourceFlag, fileExists, isExecutableFile,
//     hasValidCachedirTag);
//   - held_files.h: the walk that looks for files known only by identity;
//   - the scanner's walk (scanner/walker.cpp), which sizes and searches trees,
//     and the measuring of the system's places outside the home (scanner/outside.cpp);
//   - the cleaner's removal and trash moves (cleaner/removal.cpp, trash.cpp);
//   - reading the desktop's user-dirs settings (platform/user_dirs.cpp).
// Starting a tool is tool_runner.h's, and a thread with a known stack
// threads.h's. Anything else the engine needs from the system belongs here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// One process the workspace reports as a running application.
struct ProcessApp {
    int pid = 0;
    std::optional<std::string> bundleIdentifier;  // desktop-file id without ".desktop"
    std::optional<std::string> localizedName;     // the entry's Name in the language names are shown in
};

using TimePoint = std::chrono::system_clock::time_point;

// Last access, last modification and added-to-folder dates of one file.
struct FileDates {
    std::optional<TimePoint> access;
    std::optional<TimePoint> modification;
    std::optional<TimePoint> added;
};

// Capacities of the volume that holds the home folder, as far as reported.
struct VolumeCapacity {
    std::optional<std::int64_t> total;
    std::optional<std::int64_t> availableForImportantUsage;
    std::optional<std::int64_t> available;
    // What no file takes, the blocks kept for the administrator included.
    std::optional<std::int64_t> notInUse;
    // Of what no file takes and the user may not fill, what the file system
    // keeps for its own information about files (btrfs's metadata space),
    // not for the administrator.
    std::optional<std::int64_t> setAside;
};

enum class Tool { xcrun, mdfind, gio };

// Something a process of the user holds: an open file, its working folder or
// a mapped file, and the program to name for it. A link in /proc that cannot
// be read (a path longer than the system's path limit) still says which file
// it is: `path` is then empty and the file is known by its device and inode.
struct HeldPath {
    std::string path;
    int pid = 0;
    std::string program;  // the desktop entry's Name, else a script's name, else the executable's
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bytes = 0;  // what it takes, where that is asked (a deleted file held open)
    bool application = false;  // `program` is a desktop entry's Name

    bool byIdentity() const { return path.empty(); }
};

// Space a program still holds: files already deleted that it keeps open.
struct HeldSpace {
    std::string program;  // named as HeldPath names it
    std::int64_t bytes = 0;
    bool inside = true;   // the files lay inside the folder asked about
};

// One kind of thing the system keeps outside the home folder that can be freed.
struct SystemPart {
    std::string id;                     // "packages", "logs", "kernels", "flatpak", "snaps", "containers",
                                        // "crashes", "swap", "temp", "homes"
    std::vector<std::string> places;    // absolute paths of what exists of it (files or folders)
    std::vector<std::string> commands;  // what frees it, for a person to copy and run; empty for none
    // commands[i] frees places[i] alone (a package cache, a container
    // engine, a crash folder); otherwise the commands free the whole part.
    bool commandPerPlace = false;
    // Some of it could not even be listed (a /boot only root may read): its
    // size cannot be known, whatever its places measure.
    bool partlyUnlisted = false;
    // The commands free only what a folder strictly below one of the places
    // holds beyond `moreThan` bytes (the journal past what
    // "--vacuum-size=200M" keeps): shown only where it measures more.
    struct CommandsWhen {
        std::string folder;
        std::int64_t moreThan = 0;
    };
    std::optional<CommandsWhen> commandsWhen = std::nullopt;
};

// The home folder and home trash that the desktop's own tools (gio) act on in
// this process's environment.
struct DesktopHome {
    std::string home;   // $HOME
    std::string trash;  // $XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash
};
// What a tool is run for. Listing and searching answer quickly; erasing a
// simulator or emptying a large Trash may take minutes.
enum class ToolTask { listing, erasing };

// How long a tool may run and how much standard output it may write before it
// is stopped.
struct ToolLimits {
    std::chrono::milliseconds deadline{300'000};
    std::size_t maximumOutput = std::size_t{64} << 20;
};
// 60 s for listing, 300 s for erasing; 64 MB of output for both.
ToolLimits defaultToolLimits(ToolTask task);

class Platform {
public:
    virtual ~Platform() = default;

    // The home folder as an absolute, standardized path without a trailing slash.
    virtual const std::string& homeFolder() const = 0;

    // The home trash (freedesktop.org) relative to the home folder, e.g.
    // ".local/share/Trash". Items live in "files/", their records in "info/".
    virtual const std::string& trashRelative() const = 0;

    // The user's configuration folder inside the home folder: $XDG_CONFIG_HOME
    // when that lies inside the home folder being read, else ".config" in it.
    virtual std::string configFolder() const = 0;

    // Absolute path of a command-line tool. Defaults: "/usr/bin/xcrun",
    // "/usr/bin/mdfind", "/usr/bin/gio".
    virtual std::string toolPath(Tool tool) const = 0;

    // What the desktop's tools would act on; nothing when HOME is not an absolute path.
    virtual std::optional<DesktopHome> desktopHome() const = 0;

    // Everything the processes of the user and of the home folder's owner
    // (never this one) hold at or below `folder`, read once per call, in no
    // particular order. Paths are given in `folder`'s own text even where the
    // processes reach it through links (a home folder that is a link to
    // another disk); a file whose path cannot be read is given by identity
    // when it lies on `folder`'s file system. Programs are named by the
    // applications of the home folder, as its caches are.
    virtual std::vector<HeldPath> heldPaths(const std::string& folder) const = 0;
    // Files already deleted that the processes of the user and of the home
    // folder's owner still hold open, on the file system that holds
    // `folder`: what each program keeps, biggest first, each file counted
    // once, apart by whether the file lay inside `folder` (the path /proc
    // shows for it, compared with `folder` resolved and as written).
    virtual std::vector<HeldSpace> heldDeletedSpace(const std::string& folder) const = 0;
    // The same files one by one (by identity, each with the first program
    // found holding it): whether a file just deleted really gave its space back.
    virtual std::vector<HeldPath> heldDeletedFiles(const std::string& folder) const = 0;

    // What the system keeps outside the home folder `home` that a person can
    // free, part by part in this order: "packages", "logs", "kernels",
    // "flatpak", "snaps", "containers", "crashes", "swap", "temp", "homes".
    // Only places that exist are listed (a link as itself: what it leads to
    // is not the part's), and a part with none is left out. The old kernels
    // are those of every release but the running one; "homes" holds neither
    // `home` nor a folder that holds it. Commands are fixed texts, never
    // made of anything read.
    virtual std::vector<SystemPart> systemParts(const std::string& home) const = 0;

    // A variable of the user's environment that moves a program's folder
    // (RUSTUP_HOME, FLATPAK_USER_DIR), as the programs of the home folder
    // read it: nothing when it is unset or empty, and nothing when another
    // user's home folder is read, whose environment this process cannot know.
    virtual std::optional<std::string> folderVariable(std::string_view name) const = 0;

    // Where a place of the system ("/var/lib/flatpak", an absolute path) is
    // read: below the root folder the system's places are read under.
    virtual std::string systemPlace(std::string_view absolute) const = 0;

    // Whether the file system holding `path` records when its files are read
    // (it is not mounted "noatime"); false when that cannot be told.
    virtual bool recordsAccessTimes(const std::string& path) const = 0;

    // Whether the file system holding `folder` keeps snapshots a user can see
    // (btrfs with a ".snapshots" folder at its top, ZFS with ".zfs/snapshot").
    virtual bool keepsSnapshots(const std::string& folder) const = 0;
    // Where the btrfs holding `home` keeps snapshots (a snapshot tool's
    // folder, or blocks of the home that something outside it shares, as
    // `blocksSharedOutside` says the walk saw): the part "snapshots", with
    // the command that lists them first. What only they keep cannot be read
    // without administrator rights: it has no places, and no size.
    virtual std::optional<SystemPart> snapshotPart(const std::string& home, bool blocksSharedOutside) const {
        (void)home;
        (void)blocksSharedOutside;
        return std::nullopt;
    }

    // Limits of one tool run.
    virtual ToolLimits toolLimits(ToolTask task) const { return defaultToolLimits(task); }

    // How long measuring what lies outside the home folder may take, all
    // of it together.
    virtual std::chrono::milliseconds outsideDeadline() const { return std::chrono::seconds(60); }

    // Running applications in system order (ascending process id).
    virtual std::vector<ProcessApp> runningApplications() const = 0;
    virtual int currentProcessId() const = 0;

    // The display name of the application installed under a bundle identifier
    // (desktop-file id), or nothing when no application claims it. Installed
    // for the home folder read: its own applications and the system's.
    virtual std::optional<std::string> applicationDisplayName(std::string_view bundleId) const = 0;

    // For each name of a folder an application keeps (in .config, say), the
    // display name of the application whose desktop-file id or window class
    // it is, ignoring case; nothing for a name no application has. One
    // answer per name, in order. Installed for the home folder read, as above.
    virtual std::vector<std::optional<std::string>> applicationsNamedLike(
        const std::vector<std::string>& folderNames) const = 0;

    // Dates of a file, never following a symbolic link; nothing when unreadable.
    virtual std::optional<FileDates> fileDates(const std::string& path) const = 0;

    // Whole-file reads of small system sources (/proc/meminfo and the like);
    // nothing when the read fails.
    virtual std::optional<std::string> readSystemFile(const std::string& path) const = 0;

    // Names of the compressed RAM block devices ("zram0", ...), in name order;
    // their statistics are readSystemFile("/sys/block/NAME/mm_stat").
    virtual std::vector<std::string> zramDevices() const = 0;

    // Installed physical memory in bytes, 0 when unknown.
    virtual std::int64_t physicalMemory() const = 0;

    // Capacities of the volume holding the home folder; nothing when the query fails.
    virtual std::optional<VolumeCapacity> volumeCapacity() const = 0;

    virtual TimePoint now() const { return std::chrono::system_clock::now(); }

    // Convenience: homeFolder() + "/" + relative.
    std::string inHome(std::string_view relative) const;
    // Absolute path of the home trash's "files" folder.
    std::string trashFilesFolder() const;
};

// Default tool paths, as the tools live on the system Velmora was designed for.
std::string defaultToolPath(Tool tool);
const char* toolName(Tool tool);
std::optional<Tool> toolFromName(std::string_view name);

// Standardizes an absolute path: removes "." components, duplicate and trailing
// separators, and resolves ".." textually. Symbolic links are not resolved.
std::string standardizePath(std::string_view path);

// The last component of a path's text, trailing separators ignored:
// "/usr/bin/gio/" is "gio", "gio" is itself, "/" is empty.
std::string_view baseName(std::string_view path);

}  // namespace velmora::platform
