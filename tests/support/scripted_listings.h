// A listing source that lists folder trees a test writes, in the order and
// on the threads the test chooses: what the walker would have read of each
// folder, handed to a walk consumer (the home index, the parts outside it)
// in orders a disk rarely gives. It keeps the walker's contract (a folder is
// listed once, after its parent's call has returned, and only when the
// consumer asked for it) and fails the test where a consumer asks for what
// the contract does not allow: a folder that is no subfolder of the one
// listed (a mount point among them), or one twice.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scanner/walker.h"

namespace velmora::testing {

// One folder as the walker would list it. Its links and extents take the
// consumer's number for it when it is listed.
struct ScriptedFolder {
    std::int64_t ownBytes = 0;
    std::int64_t folderBytes = 0;  // of ownBytes, the folder's own blocks
    bool unreadable = false;
    std::vector<scanner::LinkedFile> linked;
    std::vector<scanner::SharedExtent> extents;
    std::vector<std::uint64_t> extentStarts;
    std::vector<std::string> subfolders;   // listed where the consumer asks for them
    std::vector<std::string> mountPoints;  // never listed
    std::vector<std::string> longFiles;
    unsigned noticed = 0;
};

// One link of a regular file with `links` links, `bytes` allocated.
scanner::LinkedFile linkOf(std::uint64_t inode, std::int64_t bytes, std::uint32_t links, std::uint64_t device = 7);

// One reference to an extent of `length` bytes at `physical` on volume 1,
// from a file with one link.
scanner::SharedExtent extentOf(std::uint64_t inode, std::uint64_t physical, std::uint64_t length, bool shared = true,
                               std::uint64_t device = 7);

class ScriptedListings final : public scanner::ListingSource {
public:
    // A folder to list: its path below the walk's root ("" for the root) and
    // the thread that lists it (below `threads`).
    struct Step {
        std::string folder;
        unsigned thread = 0;
    };

    explicit ScriptedListings(unsigned threads, scanner::MeasureRules rules = {.ownBlocks = true});

    // The tree below `root` (absolute), each folder by its path below it. A
    // subfolder with no entry of its own is listed empty. A walk of any other
    // root finds no folder there.
    void tree(const std::string& root, std::map<std::string, ScriptedFolder> folders);
    // The order in which the walk of `root` lists its folders, each on its
    // thread; a step may name a folder only once the consumer has asked for
    // it. Folders asked for and not named are listed after, on thread 0, in
    // the order asked for; so is every folder of a walk given no order.
    void order(const std::string& root, std::vector<Step> steps);
    // isMountPoint answers yes for `path`.
    void mountAt(const std::string& path) { mounts_.insert(path); }

    // Each walk's folders in the order listed: "root's path below it@thread".
    const std::vector<std::string>& listed() const { return listed_; }

    bool walk(const std::string& root, const scanner::Notice& notice, scanner::WalkConsumer& consumer,
              const scanner::WalkStop* stop = nullptr) override;
    bool isMountPoint(const std::string& path) override { return mounts_.contains(path); }
    const scanner::MeasureRules& rules() const override { return rules_; }
    unsigned threadCount() const override { return threads_; }

private:
    unsigned threads_;
    scanner::MeasureRules rules_;
    std::map<std::string, std::map<std::string, ScriptedFolder>> trees_;
    std::map<std::string, std::vector<Step>> orders_;
    std::set<std::string> mounts_;
    std::vector<std::string> listed_;
};

}  // namespace velmora::testing
