// The home folder as one walk saw it: every folder with what it takes, both
// as deleting it would free it and as du counts it, found by its path. The
// scan walks the home folder once, builds this, and answers every size
// question from it; the map of the home folder is read off it too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/measure.h"

namespace velmora::scanner {

class HomeIndex {
public:
    // A folder with its totals: `bytes` is what deleting it would free (every
    // file whose links all lie in it, once; files with links elsewhere are
    // `shared` instead), `duBytes` what it takes as du counts it (a file with
    // several links counts once, in the smallest folder that holds all of its
    // links this walk saw).
    using Folder = IndexedFolder;

    HomeIndex() = default;
    // `root` is the walked folder's path, as given to the walk.
    HomeIndex(std::string root, FolderIndex raw);

    const std::string& root() const { return root_; }
    bool empty() const { return folders_.empty(); }
    const IndexedFolders& folders() const { return folders_; }
    const Folder& at(std::uint32_t id) const { return folders_[id]; }
    // Subfolders of a folder, by name: consecutive numbers.
    using Ids = std::ranges::iota_view<std::uint32_t, std::uint32_t>;
    Ids children(std::uint32_t id) const;
    // The folder at an absolute path, or nothing when the walk did not see it
    // (outside the root, a file, a link, a mount point, never reached).
    std::optional<std::uint32_t> find(std::string_view path) const;
    // The absolute path of a folder.
    std::string pathOf(std::uint32_t id) const;

    // Mount points below the root the walk did not enter, as absolute paths.
    const std::vector<std::string>& mountPoints() const { return mountPoints_; }
    // What the walk's search found on the way (absolute paths).
    const FoundPaths& found() const { return found_; }
    std::size_t unreadableFolders() const { return unreadable_; }

private:
    std::string root_;
    IndexedFolders folders_;
    std::vector<std::string> mountPoints_;
    FoundPaths found_;
    std::size_t unreadable_ = 0;
};

// Answers a scan's size questions from one walk of the home folder, made on
// the first question. What the walk did not see (a folder made since, one
// that could not be reached) is measured on its own.
class SizeBook {
public:
    using Walker = std::function<HomeIndex()>;
    SizeBook(Measurer& measurer, Walker walk) : measurer_(measurer), walk_(std::move(walk)) {}

    // A file or folder as deleting it would free it.
    Measured measure(const std::string& path);
    // The walk, made now if it was not yet.
    const HomeIndex& index();

private:
    Measurer& measurer_;
    Walker walk_;
    std::optional<HomeIndex> index_;
};

}  // namespace velmora::scanner
