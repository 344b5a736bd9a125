// Disk-usage measurement: allocated bytes (st_blocks x 512), never following a
// symbolic link, never entering a mount point (another file system or a bind
// mount of the same one), skipping what cannot be read, and leaving access
// times as they were. Nothing here reports an error.
//
// Contract: a Measurer owns one worker pool that a whole scan shares. Calls
// come from one thread at a time (the scan's); a tree walk inside one call
// fans out over the pool and joins before the call returns, so every result
// is identical to a single-threaded walk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::scanner {

enum class ResourceKey { isSymbolicLink, isDirectory };

class Measurer {
public:
    // threads == 0: one per online CPU.
    explicit Measurer(unsigned threads = 0);
    ~Measurer();
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    // Allocated size of a file, or of every regular file in a folder tree.
    std::int64_t diskUsage(const std::string& path);

    // Regular files below a folder whose length (not allocation) is over
    // `minimumLength`, as absolute paths sorted bytewise. Walked like
    // diskUsage, on the same pool and without following links; a subfolder is
    // entered only when `enter(name, depth)` agrees (depth 1 for the folder's
    // own entries). `enter` runs on the pool's threads and must not touch
    // shared state.
    std::vector<std::string> findFiles(const std::string& folder, std::int64_t minimumLength,
                                       const std::function<bool(std::string_view name, int depth)>& enter);

    unsigned threadCount() const;

private:
    // The process's mount points, read on first need: a walk never enters one.
    const std::vector<std::string>& mounts();

    struct Pool;
    std::unique_ptr<Pool> pool_;
    std::optional<std::vector<std::string>> mounts_;
};

// Direct entries of a folder as absolute paths, hidden ones included,
// ".DS_Store" and ".localized" left out. Empty when nothing exists at the
// path; nothing (absent) when it exists but cannot be listed (or is a file).
std::optional<std::vector<std::string>> listChildren(const std::string& path);

// One yes/no property of a path, read without following a final link;
// false when it cannot be read.
bool resourceFlag(const std::string& path, ResourceKey key);

// True when something exists at the path, following symbolic links.
bool fileExists(const std::string& path);

}  // namespace velmora::scanner
