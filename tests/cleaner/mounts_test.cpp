// Cleaning never crosses a mount point, whatever is mounted there: another
// file system, or a bind mount of the same one (which shares st_dev, so only
// the mount id tells it apart). Each row mounts something outside the home
// folder at or inside an item, at an ancestor or at the Trash, cleans, and
// checks that the outside is untouched and the item fails with its reason.
// The mounts are made in a child with its own user and mount namespaces.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "cleaner/cleaner.h"
#include "cleaner/removal.h"
#include "layout_places.h"
#include "support/commands.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/loop_image.h"
#include "support/namespaces.h"
#include "support/records.h"

namespace fs = std::filesystem;

namespace velmora::cleaner {
namespace {

using testing::FixtureHome;
using testplaces::at;
using testplaces::LayoutPlaces;
using testplaces::layouts;

// A selected item of 100 bytes.
CleanItem item(std::string name, CleanAction action, std::string url) {
    return testing::item(std::move(name), std::move(action), std::move(url), 100);
}

// Data outside the home folder that a mount makes reachable from inside it.
std::string outsideData(const FixtureHome& h) {
    const std::string data = h.outside() + "/data";
    fs::create_directories(data + "/sub");
    std::ofstream(data + "/precious.txt") << "precious";
    std::ofstream(data + "/sub/more.txt") << "more";
    return data;
}

struct MountRow {
    const char* label;
    // Builds the fixture and returns the item; runs before the mounts.
    std::function<CleanItem(const FixtureHome&)> make;
    // Mounts, inside the namespace; false when the kernel refuses.
    std::function<bool(const FixtureHome&)> mount;
    // The failure text after the item's name.
    std::string reason;
    // What must hold afterwards inside the home folder; empty when it does.
    std::function<std::string(const FixtureHome&)> check = [](const FixtureHome&) { return std::string(); };
    // Files the clean removes around the mount: what it reports as cleared.
    std::vector<std::string> cleared = {};
    const LayoutPlaces* layout = nullptr;  // set by allRows()
};

void PrintTo(const MountRow& row, std::ostream* out) { *out << row.label << " in " << row.layout->name; }

std::string mustExist(const FixtureHome& h, std::initializer_list<std::string> kept,
                      std::initializer_list<std::string> gone) {
    for (const std::string& p : kept)
        if (!testing::exists(h.at(p))) return p + " was removed";
    for (const std::string& p : gone)
        if (testing::exists(h.at(p))) return p + " was left";
    return {};
}

// The rows of one layout: its places are `p`'s.
std::vector<MountRow> rows(const LayoutPlaces& p) {
    const Words& words = p.words();
    // The top folder of the app caches' place, and an app's caches below it.
    const std::string top = std::string(p.caches).substr(0, std::string(p.caches).find('/'));
    const std::string appBelowTop = at(p.caches, "app").substr(top.size() + 1);
    return {
        {"bind_at_a_cache_item",
         [&p](const FixtureHome& h) {
             h.dir(at(p.caches, "some.app"));
             return item("some.app", CleanAction::removeContents(), h.at(at(p.caches, "some.app")));
         },
         [&p](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at(at(p.caches, "some.app"))); },
         words.mountPoint},
        {"bind_at_a_removed_folder",
         [](const FixtureHome& h) {
             h.dir(".cache/pip");
             return item("pip", CleanAction::remove(), h.at(".cache/pip"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at(".cache/pip")); },
         words.mountPoint},
        {"bind_at_an_item_for_the_trash",
         [](const FixtureHome& h) {
             h.dir("Downloads/movies");
             return item("movies", CleanAction::trash(), h.at("Downloads/movies"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at("Downloads/movies")); },
         words.mountPoint},
        {"bind_inside_a_removed_folder",
         [](const FixtureHome& h) {
             h.file(".cache/pip/wheel.whl", 10);
             h.file(".cache/pip/http/a", 10);
             h.dir(".cache/pip/http/mnt");
             return item("pip", CleanAction::remove(), h.at(".cache/pip"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at(".cache/pip/http/mnt")); },
         words.mountedInside,
         [](const FixtureHome& h) {
             return mustExist(h, {".cache/pip/http/mnt"}, {".cache/pip/wheel.whl", ".cache/pip/http/a"});
         },
         {".cache/pip/wheel.whl", ".cache/pip/http/a"}},
        {"bind_inside_a_cache_item",
         [&p](const FixtureHome& h) {
             h.file(at(p.caches, "app/blob"), 10);
             h.dir(at(p.caches, "app/mnt"));
             return item("app", CleanAction::removeContents(), h.at(at(p.caches, "app")));
         },
         [&p](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at(at(p.caches, "app/mnt"))); },
         words.mountedInside,
         [&p](const FixtureHome& h) { return mustExist(h, {at(p.caches, "app/mnt")}, {at(p.caches, "app/blob")}); },
         {at(p.caches, "app/blob")}},
        {"file_bound_over_a_file_inside",
         [](const FixtureHome& h) {
             h.file(".cache/pip/a", 10);
             h.file(".cache/pip/b", 10);
             return item("pip", CleanAction::remove(), h.at(".cache/pip"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h) + "/precious.txt", h.at(".cache/pip/b")); },
         words.mountedInside, [](const FixtureHome& h) { return mustExist(h, {".cache/pip/b"}, {".cache/pip/a"}); },
         {".cache/pip/a"}},
        {"bind_at_an_ancestor",
         [&p, appBelowTop](const FixtureHome& h) {
             h.dir(at(p.caches, "app"));
             fs::create_directories(h.outside() + "/lib/" + appBelowTop);
             std::ofstream(h.outside() + "/lib/" + appBelowTop + "/precious.txt") << "precious";
             return item("app", CleanAction::removeContents(), h.at(at(p.caches, "app")));
         },
         [top](const FixtureHome& h) { return testing::bindMount(h.outside() + "/lib", h.at(top)); },
         words.insideMount},
        {"bind_at_the_trash",
         [](const FixtureHome& h) {
             h.dir(".local/share/Trash");
             fs::create_directories(h.outside() + "/trash/files/old");
             fs::create_directories(h.outside() + "/trash/info");
             std::ofstream(h.outside() + "/trash/files/old/precious.txt") << "precious";
             return item("Trash", CleanAction::emptyTrash(), h.at(".local/share/Trash/files"));
         },
         [](const FixtureHome& h) { return testing::bindMount(h.outside() + "/trash", h.at(".local/share/Trash")); },
         words.trashUnsafe},
        {"bind_at_the_trash_files",
         [](const FixtureHome& h) {
             h.dir(".local/share/Trash/files");
             outsideData(h);
             return item("Trash", CleanAction::emptyTrash(), h.at(".local/share/Trash/files"));
         },
         [](const FixtureHome& h) {
             return testing::bindMount(h.outside() + "/data", h.at(".local/share/Trash/files"));
         },
         words.trashUnsafe},
        {"bind_at_a_trash_entry",
         [](const FixtureHome& h) {
             h.dir(".local/share/Trash/files/mounted");
             h.write(".local/share/Trash/info/mounted.trashinfo", "[Trash Info]\nPath=/x\nDeletionDate=2020-01-01T00:00:00\n");
             h.file(".local/share/Trash/files/gone.txt", 10);
             h.write(".local/share/Trash/info/gone.txt.trashinfo", "[Trash Info]\nPath=/y\nDeletionDate=2020-01-01T00:00:00\n");
             return item("Trash", CleanAction::emptyTrash(), h.at(".local/share/Trash/files"));
         },
         [](const FixtureHome& h) {
             return testing::bindMount(outsideData(h), h.at(".local/share/Trash/files/mounted"));
         },
         words.mountedInside,
         [](const FixtureHome& h) {
             return mustExist(h, {".local/share/Trash/files/mounted", ".local/share/Trash/info/mounted.trashinfo"},
                              {".local/share/Trash/files/gone.txt", ".local/share/Trash/info/gone.txt.trashinfo"});
         },
         // Its record goes with it, and counts where the layout shows it with the Trash.
         p.profile->trashCountsRecords
             ? std::vector<std::string>{".local/share/Trash/files/gone.txt", ".local/share/Trash/info/gone.txt.trashinfo"}
             : std::vector<std::string>{".local/share/Trash/files/gone.txt"}},
        {"tmpfs_at_a_cache_item",
         [&p](const FixtureHome& h) {
             h.dir(at(p.caches, "ram"));
             return item("ram", CleanAction::removeContents(), h.at(at(p.caches, "ram")));
         },
         [&p](const FixtureHome& h) {
             if (!testing::mountTmpfs(h.at(at(p.caches, "ram")))) return false;
             std::ofstream(h.at(at(p.caches, "ram/kept"))) << "kept";
             return true;
         },
         words.mountPoint, [&p](const FixtureHome& h) { return mustExist(h, {at(p.caches, "ram/kept")}, {}); }},
    };
}

class Mounts : public ::testing::TestWithParam<std::tuple<MountRow, bool>> {};

TEST_P(Mounts, NothingOutsideIsTouchedAndTheItemSaysWhy) {
    const auto& [row, walk] = GetParam();
    const LayoutProfile& profile = *row.layout->profile;
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    CleanItem cleaned = row.make(home);
    auto failure = testing::inMountNamespace([&]() -> std::string {
        if (!row.mount(home)) return "the kernel refused the mount";
        const auto outsideBefore = testing::snapshotTree(home.outside());
        std::int64_t cleared = 0;
        for (const std::string& p : row.cleared) cleared += testing::allocated(home.at(p));
        RemovalHooks hooks;
        hooks.forceFallbackWalk = walk;
        CleanResult result = run(platform, {cleaned}, hooks, profile);
        const std::string expected = cleaned.name + ": " + row.reason;
        if (result.failures != std::vector<std::string>{expected})
            return "failures: " + (result.failures.empty() ? "none" : result.failures.front());
        // What went around the mount point was cleared, and says so; nothing else counts.
        if (result.removedBytes != cleared)
            return "cleared " + std::to_string(result.removedBytes) + " of " + std::to_string(cleared);
        if (result.trashedBytes != 0) return "a failed item changed the Trash's total";
        if (testing::snapshotTree(home.outside()) != outsideBefore) return "the outside changed";
        return row.check(home);
    });
    if (!failure) GTEST_SKIP() << "this kernel or sandbox allows no user and mount namespaces here";
    EXPECT_EQ(*failure, "");
}

// Every row, once per layout and way of reaching the item.
std::vector<std::tuple<MountRow, bool>> allRows() {
    std::vector<std::tuple<MountRow, bool>> out;
    for (const LayoutPlaces& p : layouts()) {
        for (MountRow row : rows(p)) {
            row.layout = &p;
            out.emplace_back(row, false);
            out.emplace_back(row, true);
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Mounts, ::testing::ValuesIn(allRows()), [](const auto& info) {
    const MountRow& row = std::get<0>(info.param);
    return std::string(row.label) + (std::get<1>(info.param) ? "_walk" : "_openat2") + "_" + row.layout->name;
});

// A btrfs subvolume is another file system to the removal (another st_dev)
// though no mount point shows it, as a snapshot kept in a folder is: one
// inside an item stays whole and the item says why; one as the item is
// refused. The home is a btrfs loop image, mounted in a namespace of the
// test's own, as root.
TEST(Subvolumes, AreNeverEnteredNorRemoved) {
    if (const auto why = testing::loopImageUnavailable("btrfs")) GTEST_SKIP() << *why;
    if (!testing::hasCommand("btrfs")) GTEST_SKIP() << "no btrfs to make a subvolume with";
    FixtureHome home;
    const std::string image = home.outside() + "/disk.img";
    const auto outcome = testing::inRootMountNamespace([&]() -> std::string {
        const std::string work = home.outside();
        if (!testing::runCommand({"truncate", "-s", "256M", image}, work, work) ||
            !testing::runCommand({"mkfs.btrfs", "-q", "-f", image}, work, work) ||
            !testing::runCommand({"mount", "-t", "btrfs", "-o", "loop", image, home.path()}, work, work))
            return "skip";
        home.file(".cache/pip/wheel.whl", 10'000);
        for (const char* sub : {".cache/pip/kept", ".cache/snapshot"})
            if (!testing::runCommand({"btrfs", "subvolume", "create", home.at(sub)}, work, work))
                return std::string("no subvolume at ") + sub;
        home.file(".cache/pip/kept/precious.txt", 10);
        home.file(".cache/snapshot/precious.txt", 10);
        const testing::FakePlatform platform(home.path());
        const LayoutProfile& linux = linuxProfile();
        const CleanResult result = run(platform,
                                       {item("pip", CleanAction::remove(), home.at(".cache/pip")),
                                        item("snapshot", CleanAction::remove(), home.at(".cache/snapshot"))},
                                       linux);
        std::string out;
        const std::vector<std::string> expected{std::string("pip: ") + linux.words.mountedInside,
                                                std::string("snapshot: ") + linux.words.mountPoint};
        if (result.failures != expected)
            out += "failures: " + ::testing::PrintToString(result.failures) + "; ";
        for (const char* kept : {".cache/pip/kept/precious.txt", ".cache/snapshot/precious.txt"})
            if (!testing::exists(home.at(kept))) out += std::string(kept) + " went; ";
        if (testing::exists(home.at(".cache/pip/wheel.whl"))) out += "the rest of the item stayed; ";
        return out;
    });
    if (!outcome) GTEST_SKIP() << "no mount namespace could be made here";
    if (*outcome == "skip") GTEST_SKIP() << "no loop device could be had here";
    EXPECT_EQ(*outcome, "");
}

}  // namespace
}  // namespace velmora::cleaner
