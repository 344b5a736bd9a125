// Small file-system services shared by the scanner and the cleaner: which
// mount an object lies on, which mounts lie below a folder, and opening files
// without changing their access times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// Id of the mount that holds what an open descriptor refers to (O_PATH
// descriptors included); nothing when the system cannot say.
std::optional<std::uint64_t> mountIdOf(int fd);

// Id of the mount that holds `name` inside the held folder `dirFd`, without
// following a final link or triggering an automount. For a mount point this
// is the mounted file system's id, not that of the folder it covers.
std::optional<std::uint64_t> mountIdAt(int dirFd, const char* name);

// The mount points listed in a /proc/PID/mountinfo text, unescaped.
std::vector<std::string> parseMountPoints(std::string_view mountinfo);

// Mount points of this process's mount table, read once per call.
std::vector<std::string> mountPoints();

// openat() that leaves the access time alone where the system lets us
// (O_NOATIME needs the file's owner or CAP_FOWNER); elsewhere a plain open.
int openatNoAtime(int dirFd, const char* name, int flags);

}  // namespace velmora::platform
