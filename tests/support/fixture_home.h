// A throw-away home folder for tests: every scan and clean under test runs in one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace velmora::testing {

class FixtureHome {
public:
    FixtureHome();
    ~FixtureHome();
    FixtureHome(const FixtureHome&) = delete;
    FixtureHome& operator=(const FixtureHome&) = delete;

    // Standardized absolute path of the home folder.
    const std::string& path() const { return home_; }
    // A folder beside the home folder, for things that must stay outside it.
    const std::string& outside() const { return outside_; }
    std::string at(std::string_view relative) const;

    // Creates the folder and its parents; returns the absolute path.
    std::string dir(std::string_view relative) const;
    // Creates a file holding `size` bytes of data (written, not sparse), parents included.
    std::string file(std::string_view relative, std::int64_t size = 0) const;
    // A file of the given length whose blocks are all allocated, without
    // writing them where the file system can (gigabytes in an instant).
    std::string reserve(std::string_view relative, std::int64_t length) const;
    // A sparse file of the given length: allocated size stays near zero.
    std::string sparse(std::string_view relative, std::int64_t length) const;
    std::string symlink(std::string_view relative, const std::string& target) const;
    void write(std::string_view relative, std::string_view content) const;
    // Lets other users reach the home folder and what is beside it: the
    // temporary folder holding them is private to its maker.
    void letOthersIn() const;

private:
    std::string root_;
    std::string home_;
    std::string outside_;
};

// Allocated bytes of one path as lstat reports them (st_blocks x 512).
std::int64_t allocated(const std::string& path);
// Sum of allocated bytes of the regular files in a tree, not following links.
std::int64_t allocatedTree(const std::string& path);
bool exists(const std::string& path);
// How many descriptors this process holds open, the one that lists them included.
int openDescriptorCount();
// Every path below a folder with what it is: "dir", "link -> target" or the
// file's content. Links are not followed.
std::map<std::string, std::string> snapshotTree(const std::string& root);

}  // namespace velmora::testing
