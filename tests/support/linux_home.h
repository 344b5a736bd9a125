// A Linux home folder for tests: something for every category of the Linux
// layout, and beside each place what must never be listed (received files,
// key stores, hidden entries, a bad CACHEDIR.TAG, node_modules without a
// package.json, an in-source build, the Downloads folder when the user's
// settings name another, a sync app's folder). Files are given real
// allocated bytes, reserved without writing them where the file system can.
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
    // In the order they were made; each with what it takes on the disk now,
    // counted here as du counts it, apart from the code under test.
    std::vector<Item> expected() const;
    // Paths no category may offer, whatever it is.
    const std::vector<std::string>& neverListed() const { return never_; }

    // The folder the system's places are read under: the system's Flatpak
    // installation is there.
    std::string systemRoot() const;

    // Dates, application names and system places the fixture needs from the platform.
    void applyTo(FakePlatform& platform) const;

    // The cache a process can hold open to block it, and its item's name.
    std::string firefoxCacheFile() const { return home_.at(".cache/mozilla/firefox/cache2/entries/A1"); }

private:
    // A folder holding a file of `bytes` allocated bytes, or a file of them.
    std::string make(const std::string& relative, std::int64_t bytes, bool folder = true);

    // An expected item and what its size is made of: whole paths, or a
    // folder's contents without the folder's own blocks.
    struct Expected {
        Item item;
        std::vector<std::string> parts;
        bool contentsOnly = false;
    };
    const FixtureHome& home_;
    std::vector<Expected> expected_;
    std::vector<std::string> never_;
    std::string oldDownload_;
};

}  // namespace velmora::testing
