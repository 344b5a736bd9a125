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
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"

namespace fs = std::filesystem;

namespace velmora::cleaner {
namespace {

using testing::FixtureHome;

const LayoutProfile& mac = macosProfile();

CleanItem item(std::string name, CleanAction action, std::string url) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = std::move(name);
    i.url = std::move(url);
    i.bytes = 100;
    i.action = std::move(action);
    i.selected = true;
    return i;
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
    std::vector<const char*> cleared = {};
};

void PrintTo(const MountRow& row, std::ostream* out) { *out << row.label; }

std::string mustExist(const FixtureHome& h, std::initializer_list<const char*> kept,
                      std::initializer_list<const char*> gone) {
    for (const char* p : kept)
        if (!testing::exists(h.at(p))) return std::string(p) + " was removed";
    for (const char* p : gone)
        if (testing::exists(h.at(p))) return std::string(p) + " was left";
    return {};
}

std::vector<MountRow> rows() {
    return {
        {"bind_at_a_cache_item",
         [](const FixtureHome& h) {
             h.dir("Library/Caches/some.app");
             return item("some.app", CleanAction::removeContents(), h.at("Library/Caches/some.app"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at("Library/Caches/some.app")); },
         mac.words.mountPoint},
        {"bind_at_a_removed_folder",
         [](const FixtureHome& h) {
             h.dir(".cache/pip");
             return item("pip", CleanAction::remove(), h.at(".cache/pip"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at(".cache/pip")); },
         mac.words.mountPoint},
        {"bind_at_an_item_for_the_trash",
         [](const FixtureHome& h) {
             h.dir("Downloads/movies");
             return item("movies", CleanAction::trash(), h.at("Downloads/movies"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at("Downloads/movies")); },
         mac.words.mountPoint},
        {"bind_inside_a_removed_folder",
         [](const FixtureHome& h) {
             h.file(".cache/pip/wheel.whl", 10);
             h.file(".cache/pip/http/a", 10);
             h.dir(".cache/pip/http/mnt");
             return item("pip", CleanAction::remove(), h.at(".cache/pip"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at(".cache/pip/http/mnt")); },
         mac.words.mountedInside,
         [](const FixtureHome& h) {
             return mustExist(h, {".cache/pip/http/mnt"}, {".cache/pip/wheel.whl", ".cache/pip/http/a"});
         },
         {".cache/pip/wheel.whl", ".cache/pip/http/a"}},
        {"bind_inside_a_cache_item",
         [](const FixtureHome& h) {
             h.file("Library/Caches/app/blob", 10);
             h.dir("Library/Caches/app/mnt");
             return item("app", CleanAction::removeContents(), h.at("Library/Caches/app"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h), h.at("Library/Caches/app/mnt")); },
         mac.words.mountedInside,
         [](const FixtureHome& h) { return mustExist(h, {"Library/Caches/app/mnt"}, {"Library/Caches/app/blob"}); },
         {"Library/Caches/app/blob"}},
        {"file_bound_over_a_file_inside",
         [](const FixtureHome& h) {
             h.file(".cache/pip/a", 10);
             h.file(".cache/pip/b", 10);
             return item("pip", CleanAction::remove(), h.at(".cache/pip"));
         },
         [](const FixtureHome& h) { return testing::bindMount(outsideData(h) + "/precious.txt", h.at(".cache/pip/b")); },
         mac.words.mountedInside, [](const FixtureHome& h) { return mustExist(h, {".cache/pip/b"}, {".cache/pip/a"}); },
         {".cache/pip/a"}},
        {"bind_at_an_ancestor",
         [](const FixtureHome& h) {
             h.dir("Library/Caches/app");
             fs::create_directories(h.outside() + "/lib/Caches/app");
             std::ofstream(h.outside() + "/lib/Caches/app/precious.txt") << "precious";
             return item("app", CleanAction::removeContents(), h.at("Library/Caches/app"));
         },
         [](const FixtureHome& h) { return testing::bindMount(h.outside() + "/lib", h.at("Library")); },
         mac.words.insideMount},
        {"bind_at_the_trash",
         [](const FixtureHome& h) {
             h.dir(".local/share/Trash");
             fs::create_directories(h.outside() + "/trash/files/old");
             fs::create_directories(h.outside() + "/trash/info");
             std::ofstream(h.outside() + "/trash/files/old/precious.txt") << "precious";
             return item("Trash", CleanAction::emptyTrash(), h.at(".local/share/Trash/files"));
         },
         [](const FixtureHome& h) { return testing::bindMount(h.outside() + "/trash", h.at(".local/share/Trash")); },
         mac.words.trashUnsafe},
        {"bind_at_the_trash_files",
         [](const FixtureHome& h) {
             h.dir(".local/share/Trash/files");
             outsideData(h);
             return item("Trash", CleanAction::emptyTrash(), h.at(".local/share/Trash/files"));
         },
         [](const FixtureHome& h) {
             return testing::bindMount(h.outside() + "/data", h.at(".local/share/Trash/files"));
         },
         mac.words.trashUnsafe},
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
         mac.words.mountedInside,
         [](const FixtureHome& h) {
             return mustExist(h, {".local/share/Trash/files/mounted", ".local/share/Trash/info/mounted.trashinfo"},
                              {".local/share/Trash/files/gone.txt", ".local/share/Trash/info/gone.txt.trashinfo"});
         },
         {".local/share/Trash/files/gone.txt"}},
        {"tmpfs_at_a_cache_item",
         [](const FixtureHome& h) {
             h.dir("Library/Caches/ram");
             return item("ram", CleanAction::removeContents(), h.at("Library/Caches/ram"));
         },
         [](const FixtureHome& h) {
             if (!testing::mountTmpfs(h.at("Library/Caches/ram"))) return false;
             std::ofstream(h.at("Library/Caches/ram/kept")) << "kept";
             return true;
         },
         mac.words.mountPoint, [](const FixtureHome& h) { return mustExist(h, {"Library/Caches/ram/kept"}, {}); }},
    };
}

class Mounts : public ::testing::TestWithParam<std::tuple<MountRow, bool>> {};

TEST_P(Mounts, NothingOutsideIsTouchedAndTheItemSaysWhy) {
    const auto& [row, walk] = GetParam();
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    CleanItem cleaned = row.make(home);
    auto failure = testing::inMountNamespace([&]() -> std::string {
        if (!row.mount(home)) return "the kernel refused the mount";
        const auto outsideBefore = testing::snapshotTree(home.outside());
        std::int64_t cleared = 0;
        for (const char* p : row.cleared) cleared += testing::allocated(home.at(p));
        RemovalHooks hooks;
        hooks.forceFallbackWalk = walk;
        CleanResult result = run(platform, {cleaned}, hooks, mac);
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

std::vector<std::tuple<MountRow, bool>> allRows() {
    std::vector<std::tuple<MountRow, bool>> out;
    for (const auto& row : rows()) {
        out.emplace_back(row, false);
        out.emplace_back(row, true);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Mounts, ::testing::ValuesIn(allRows()), [](const auto& info) {
    return std::string(std::get<0>(info.param).label) + (std::get<1>(info.param) ? "_walk" : "_openat2");
});

}  // namespace
}  // namespace velmora::cleaner
