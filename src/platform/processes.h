// The walk of /proc: which processes belong to a user, what each runs, and
// what they hold (open files, working folders, mapped files) below a folder.
// Naming a process after its application is the desktop entries' business.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace velmora::platform {

// A process and the base name of its executable.
struct ProcessExe {
    int pid = 0;
    std::string exe;
};

// /proc, opened for listing; not open when it cannot be.
Fd openProcFolder();

// Velmora's own programs: a process that runs one of them is Velmora itself,
// another window or command line at work, and never stands in the way of
// this one. Known by the path of the executable (one replaced while it runs
// too) and by the file itself; a program that merely has the same name is
// not one of them.
class OwnPrograms {
public:
    OwnPrograms() = default;
    // The programs at these absolute paths, those that exist.
    explicit OwnPrograms(const std::vector<std::string>& paths);

    // velmora, velmora-cli and velmora-shot beside the running program and
    // where an install puts them (the prefix built for, and /usr, where the
    // Debian package does); for a program run from its build tree, also those
    // built there. Looked for once per process.
    static const OwnPrograms& ofThisProgram();

    // Whether the process whose /proc folder `pidFd` is runs one of them.
    bool runBy(int pidFd) const;
    // Whether an executable, by the path its /proc link reads, is one of them.
    bool isOne(std::string_view executablePath) const;

private:
    std::vector<std::string> paths_;                    // as given, and links resolved
    std::vector<std::pair<dev_t, ino_t>> identities_;  // the files themselves
};

// The processes of this process's effective user but `self` and those that
// run one of `own`, by ascending pid, each with the base name of its
// executable (one replaced while it runs still counts as that program; where
// the link cannot be read, the name the kernel keeps for the process).
// `procFd` is an open /proc.
std::vector<ProcessExe> userProcesses(int procFd, int self, const OwnPrograms& own = {});

// The base name of a process's first argument, or empty.
std::string firstArgumentName(int procFd, int pid);

// The name a process running a script is known by: for an interpreter
// (python, node, perl, ruby, bash, sh, java, and their versioned names, as
// "python3.11"), the file that its first argument that is not an option
// names, when that is a regular file, without its extension ("synchro" for
// "python3 ~/bin/synchro.py"); nothing otherwise. `isRegularFile` tells
// whether an argument names one, as the process would find it.
std::optional<std::string> scriptName(std::string_view executable, const std::vector<std::string>& arguments,
                                      const std::function<bool(const std::string&)>& isRegularFile);
// The same for a running process, its arguments read from /proc and found
// from its working folder (and its own root, for an absolute path).
std::optional<std::string> scriptName(int procFd, const ProcessExe& process);

// A folder that paths /proc shows (resolved by the kernel) are compared
// with: as the kernel resolves it and as written, so that a folder reached
// through a link is matched.
class FolderPaths {
public:
    explicit FolderPaths(std::string folder);  // a standardized absolute path

    // `path` in the folder's own text when it lies at or below the folder.
    std::optional<std::string> inFolderText(std::string_view path) const;
    bool holds(std::string_view path) const { return inFolderText(path).has_value(); }

private:
    std::string folder_;
    std::string real_;
};

// What the processes of some users hold below a folder, and which processes those are.
struct HeldBelow {
    std::vector<HeldPath> held;       // each with its pid; `program` is left empty
    std::vector<ProcessExe> holders;  // in the order /proc lists them
};

// Everything the processes of `uids` hold at or below `folder` (a
// standardized absolute path), but `self` and those that run one of `own`:
// open files, working folders and mapped files, in `folder`'s own text even
// where /proc shows them resolved through links. A link in /proc that cannot
// be read gives its file by identity when that lies on `folder`'s file
// system. Nothing when `folder` does not exist.
HeldBelow heldBelow(int procFd, int self, const std::vector<uid_t>& uids, const std::string& folder,
                    const OwnPrograms& own = {});

// A file already deleted that a process still holds open.
struct DeletedHeld {
    ProcessExe process;
    std::string path;  // where it lay, as /proc shows it

    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bytes = 0;
};

// The files already deleted on the file system `device` that the processes
// of `uids` but `self` hold open, each once, with the first process (in the
// order /proc lists them) found holding it.
std::vector<DeletedHeld> deletedButHeld(int procFd, int self, const std::vector<uid_t>& uids, dev_t device);

// The file path of one line of /proc/PID/maps, or empty for an anonymous or
// special mapping; " (deleted)" is dropped.
std::string_view mappedPath(std::string_view mapsLine);

}  // namespace velmora::platform
