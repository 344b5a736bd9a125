// A Linux home folder for tests: something for every category of the Linux
// layout, and beside each place what must never be listed (received files,
// key stores, hidden entries, a bad CACHEDIR.TAG, node_modules without a
// package.json, an in-source build, the Downloads folder when the user's
// settings name another, a sync app's folder). Sizes are pinned by path, so
// the files stay small.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/fixture_home.h"

namespace velmora::testing {

class LinuxHome {
public:
    explicit LinuxHome(const FixtureHome& home);

    // One item a scan must list.
    struct Item {
        std::string category;
        std::string name;
        std::string detail;
        std::int64_t bytes;
        bool selected;
    };
    // By category in pipeline order, each by size as a category sorts them.
    const std::vector<Item>& expected() const { return expected_; }
    // Paths no category may offer, whatever it is.
    const std::vector<std::string>& neverListed() const { return never_; }

    // The pinned size of a path, else what its files take on disk.
    std::int64_t sizeOf(const std::string& path) const;
    // Dates and application names the fixture needs from the platform.
    void applyTo(FakePlatform& platform) const;

    // The cache a process can hold open to block it, and its item's name.
    std::string firefoxCacheFile() const { return home_.at(".cache/mozilla/firefox/cache2/entries/A1"); }

private:
    std::string pin(const std::string& relative, std::int64_t bytes, bool folder = true);

    const FixtureHome& home_;
    std::map<std::string, std::int64_t> sizes_;
    std::vector<Item> expected_;
    std::vector<std::string> never_;
    std::string oldDownload_;
};

}  // namespace velmora::testing
