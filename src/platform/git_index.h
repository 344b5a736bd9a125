// What a git repository tracks, read from its index file and nothing else:
// git is never run, and no git configuration is ever read. The index is
// opened here, never through a link, and only when it is a regular file of a
// bounded size; whatever cannot be read whole and checked is no answer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// The tracked paths of one work tree, relative to it, sorted bytewise.
class TrackedFiles {
public:
    TrackedFiles() = default;
    explicit TrackedFiles(std::vector<std::string> paths);

    // Whether a tracked path is `relative` or lies below it ("" is the whole
    // work tree). A submodule's entry counts as a tracked path.
    bool coversAnyAt(std::string_view relative) const;
    std::size_t size() const { return paths_.size(); }

private:
    std::vector<std::string> paths_;
};

// The largest index read: a repository of a few hundred thousand files has
// an index of some tens of megabytes.
inline constexpr std::size_t kMostIndexBytes = std::size_t{64} << 20;

// Reads the index `name` of the git folder held by `gitDirFd`. Nothing when
// it is missing, a link, not a regular file, larger than kMostIndexBytes,
// locked by a git command writing it ("index.lock" beside it), truncated,
// of a version or with a required extension the reader does not know (a
// split or sparse index), fails its checksum, or names a path that is empty,
// absolute or holds an empty, "." or ".." component.
std::optional<TrackedFiles> readGitIndex(int gitDirFd, const char* name = "index");

// The git folder a ".git" file names ("gitdir: PATH", PATH relative to the
// folder holding the file, `workTree`), as a path; nothing when the text is
// not one.
std::optional<std::string> gitDirFromFile(std::string_view text, const std::string& workTree);

}  // namespace velmora::platform
