/*
 * Plays the walker for a consumer under test, from trees held in memory. walk keeps a queue of
 * folders the consumer has asked for, lists the root, then the scripted steps, then whatever is
 * left, and hands each folder over as a Listing. The consumer's answer to one listing feeds the
 * queue for the next, and requests outside the contract become test failures instead of entries.
 * It all runs on the calling thread: a step's thread is only a number given to the consumer. Trees
 * and orders must be set before the walk.
 */
#include "support/scripted_listings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace velmora::testing {

using scanner::LinkedFile;
using scanner::Listing;
using scanner::NextFolder;
using scanner::SharedExtent;

LinkedFile linkOf(std::uint64_t inode, std::int64_t bytes, std::uint32_t links, std::uint64_t device) {
    return LinkedFile{device, inode, bytes, links, 0};
}

SharedExtent extentOf(std::uint64_t inode, std::uint64_t physical, std::uint64_t length, bool shared,
                      std::uint64_t device) {
    return SharedExtent{1, physical, length, 0, device, inode, 1, 0, shared, false};
}

ScriptedListings::ScriptedListings(unsigned threads, scanner::MeasureRules rules) : threads_(threads), rules_(rules) {}

void ScriptedListings::tree(const std::string& root, std::map<std::string, ScriptedFolder> folders) {
    // A second call for the same root replaces the whole tree, it does not merge.
    trees_[root] = std::move(folders);
}

void ScriptedListings::order(const std::string& root, std::vector<Step> steps) { orders_[root] = std::move(steps); }

bool ScriptedListings::walk(const std::string& root, const scanner::Notice&, scanner::WalkConsumer& consumer,
                            const scanner::WalkStop* stop) {
    const auto tree = trees_.find(root);
    // The consumer is not called at all for a root without a tree.
    if (tree == trees_.end()) return false;
    // Folders asked for and not listed yet, in the order asked, with the consumer's numbers.
    std::vector<std::pair<std::string, std::uint32_t>> waiting{{"", 0}};
    std::set<std::string> done;
    std::vector<NextFolder> next;
    const ScriptedFolder empty;

    auto list = [&](std::size_t at, unsigned thread) {
        // Taken out before the erase, because the path and number are needed until the end of the
        // call.
        const auto [path, number] = std::move(waiting[at]);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(at));
        done.insert(path);
        listed_.push_back(path + "@" + std::to_string(thread));
        const auto it = tree->second.find(path);
        const ScriptedFolder& folder = it == tree->second.end() ? empty : it->second;

        // Copies the call may change or move from, as the walker's scratch is.
        std::vector<LinkedFile> linked = folder.linked;
        // The number is the one the consumer chose when it asked for this folder (0 for the root),
        // so a test leaves it unset in its script.
        for (LinkedFile& link : linked) link.folder = number;
        std::vector<SharedExtent> extents = folder.extents;
        for (SharedExtent& extent : extents) extent.folder = number;
        std::vector<std::string> longFiles = folder.longFiles;
        std::vector<std::string> subfolders = folder.subfolders;
        std::vector<std::string> mountPoints = folder.mountPoints;

        Listing listing;
        listing.number = number;
        // The root has depth 0, "a" has no slash and gets 1, "a/b" has one and gets 2.
        listing.depth = path.empty() ? 0 : static_cast<std::uint32_t>(std::count(path.begin(), path.end(), '/') + 1);
        listing.thread = thread;
        listing.longFiles = &longFiles;
        listing.subfolders = &subfolders;
        listing.mountPoints = &mountPoints;
        // The root's own descriptor, where it is a folder on the disk: a
        // consumer may check that what it opened is what it looked at.
        const int fd = path.empty() ? ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        // Asked once for each folder. A stopped folder is still handed over, with its number,
        // depth and thread but no contents, so the consumer hears of every folder it asked for.
        if (stop && stop->due()) {
            listing.stopped = true;
            subfolders.clear();
            mountPoints.clear();
        } else {
            // An unreadable root shows -1 to the consumer, while the descriptor opened above is
            // still closed after the call.
            listing.fd = folder.unreadable ? -1 : fd;
            listing.unreadable = folder.unreadable;
            listing.ownBytes = folder.ownBytes;
            listing.folderBytes = folder.folderBytes;
            listing.linked = linked;
            listing.extents = extents;
            listing.extentStarts = folder.extentStarts;
            listing.noticed = folder.noticed;
        }
        next.clear();
        // The descriptor and the lists are good only during this call; the lists are local copies
        // and the descriptor is closed right after.
        consumer.listed(listing, next);
        if (fd >= 0) ::close(fd);

        // Checked against the script's own folder, not the copies, which the consumer may have
        // changed.
        for (const NextFolder& child : next) {
            const std::string name(child.name);
            const std::string childPath = path.empty() ? name : path + "/" + name;
            if (std::ranges::find(folder.mountPoints, name) != folder.mountPoints.end()) {
                ADD_FAILURE() << "asked to enter the mount point " << childPath;
            } else if (listing.stopped || std::ranges::find(folder.subfolders, name) == folder.subfolders.end()) {
                // After a stop any request lands here, since a stopped listing offers no
                // subfolders.
                ADD_FAILURE() << "asked for " << childPath << ", which the listing did not hold";
            } else if (done.contains(childPath) ||
                       std::ranges::any_of(waiting, [&](const auto& w) { return w.first == childPath; })) {
                ADD_FAILURE() << "asked for " << childPath << " twice";
            } else {
                // Joins at the back while the closing loop takes the front, so unscripted folders
                // go breadth first: if the root asks for a and b, and a asks for c, the order is
                // a, b, c.
                waiting.emplace_back(childPath, child.number);
            }
        }
    };

    const auto order = orders_.find(root);
    const std::vector<Step> none;
    const std::vector<Step>& steps = order == orders_.end() ? none : order->second;
    // The root comes first, on thread 0 unless the script names it first.
    if (steps.empty() || !steps.front().folder.empty()) list(0, 0);
    for (const Step& step : steps) {
        const auto at = std::ranges::find_if(waiting, [&](const auto& w) { return w.first == step.folder; });
        if (at == waiting.end()) {
            // A refused step is skipped; its folder, if asked for by the end, is still listed by
            // the closing loop.
            ADD_FAILURE() << "the script lists '" << step.folder << "' before the consumer asked for it, or twice";
        } else if (step.thread >= threads_) {
            ADD_FAILURE() << "the script lists '" << step.folder << "' on thread " << step.thread << " of " << threads_;
        } else {
            list(static_cast<std::size_t>(at - waiting.begin()), step.thread);
        }
    }
    while (!waiting.empty()) list(0, 0);
    // True even when the walk was stopped or a check failed: it says only that the root had a
    // tree.
    return true;
}

}  // namespace velmora::testing
