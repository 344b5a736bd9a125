/*
 * Turns a layout profile's sample entries into the same structures a scan, a clean and the memory
 * and disk probes hand back. sampleFindings groups the entries into categories first and passes
 * the finished list to sampleMap, which sorts each item by its path into a tree of folders and
 * then flattens that tree into a UsageMap. The two steps are tied by kHome: item() puts it in
 * front of every url, and sampleMap strips it again to find the folder. Nothing is kept between
 * calls, but item and tip ids are drawn at random, so they differ from one call to the next.
 */
#include "shot_sample.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

using namespace velmora;

namespace shot {

namespace {

// Paths of a made-up home; the sample never touches them.
constexpr const char* kHome = "/home/sample";

CleanItem item(const LayoutProfile& profile, const LayoutProfile::SampleItem& sample) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = sample.name;
    i.detail = std::string("~/") + sample.place;
    // sampleMap counts an item only if its url starts with kHome and a slash, so a change to this
    // form drops the item from the map.
    i.url = std::string(kHome) + "/" + sample.place;
    i.bytes = sample.bytes;
    i.selected = sample.selected;
    i.action.kind = sample.action;
    if (sample.blocked) i.blockedReason = fill(profile.words.inUse, sample.name);
    return i;
}

// Sizes for the tips that show one.
constexpr std::int64_t kTipBytes[] = {2'400'000'000, 9'800'000'000, 640'000'000};

// A folder of the sample home and what the files right inside it take; the
// findings' own sizes are added to the folder that holds them.
using SampleFolder = LayoutProfile::SampleFolder;

// Decimal units, held in 64 bits because a product such as 21 * GB does not fit in 32.
constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t MB = 1'000'000;

// The folders every layout's sample home has; the profile adds its own.
constexpr SampleFolder kEveryHome[] = {
    {"", 900 * MB},
    {"Documents", 1'200 * MB},
    {"Documents/Thesis", 1'300 * MB},
    {"Documents/Thesis/figures", 3'600 * MB},
    {"Documents/Scans", 3'100 * MB},
    {"Documents/Taxes", 800 * MB},
    {"Documents/Manuals", 600 * MB},
    {"Documents/Notes", 200 * MB},
    {"Videos", 21 * GB},
    {"Videos/Family", 1'400 * MB},
    {"Videos/Family/2023", 9'800 * MB},
    {"Videos/Family/2024", 11'200 * MB},
    {"Videos/Screencasts", 8'700 * MB},
    {"Pictures", 2'100 * MB},
    {"Pictures/Camera", 17'800 * MB},
    {"Pictures/Screenshots", 1'300 * MB},
    {"Pictures/Wallpapers", 400 * MB},
    {"Music", 300 * MB},
    {"Music/Albums", 9'600 * MB},
    {"Music/Podcasts", 1'900 * MB},
    {"Downloads", 6'400 * MB},
    {".cache", 300 * MB},
    {".cache/pip", 0},
    {".cache/yarn", 900 * MB},
    {"Projects", 50 * MB},
    {"Projects/app", 300 * MB},
    {"Projects/app/node_modules", 200 * MB},
    {"Projects/app/node_modules/.pnpm", 1'600 * MB},
    {"Projects/app/build", 700 * MB},
    {"Projects/app/.git", 400 * MB},
    {"Projects/app/src", 100 * MB},
    {"Projects/site", 100 * MB},
    {"Projects/site/node_modules", 0},
    {"Projects/api", 900 * MB},
    {"Projects/api/target", 2'300 * MB},
};

// The folder holding a place: "" for one right in the home folder.
std::string parentOf(const std::string& place) {
    // "Documents/Thesis/figures" gives "Documents/Thesis", and "Music" gives "". The home folder
    // "" is its own parent, so a loop climbing with this must stop at the empty place itself.
    const auto slash = place.rfind('/');
    return slash == std::string::npos ? std::string() : place.substr(0, slash);
}

}  // namespace

UsageMap sampleMap(const LayoutProfile& profile, const std::vector<CleanCategory>& findings) {
    struct Node {
        std::string place;
        std::int64_t files = 0;
        std::int64_t found = 0;
        std::int64_t bytes = 0;
        std::vector<std::size_t> subfolders;
    };
    // Nodes refer to each other by index, since push_back may move the vector's elements. Node 0
    // is the home folder and is entered in the lookup from the start, which is what ends the
    // recursion in ensure.
    std::vector<Node> nodes{Node{}};
    std::map<std::string, std::size_t> at{{"", 0}};
    const std::function<std::size_t(const std::string&)> ensure = [&](const std::string& place) {
        if (const auto it = at.find(place); it != at.end()) return it->second;
        // Missing parents are made first, so every node's ancestors are in the lookup too; the
        // climb through the findings below relies on that.
        const std::size_t parent = ensure(parentOf(place));
        nodes.push_back(Node{place, 0, 0, 0, {}});
        nodes[parent].subfolders.push_back(nodes.size() - 1);
        return at[place] = nodes.size() - 1;
    };
    // Sizes are added, not assigned: a folder listed both here and in the profile gets the sum,
    // and one made only as a parent stays at 0.
    for (const SampleFolder& f : kEveryHome) nodes[ensure(f.place)].files += f.files;
    for (const auto& f : profile.sampleFolders) nodes[ensure(f.place)].files += f.files;
    // Each finding sits in the deepest folder of the map that holds it, and
    // is covered there and in every folder above.
    const std::string prefix = std::string(kHome) + "/";
    for (const CleanCategory& category : findings) {
        for (const CleanItem& i : category.items) {
            if (!i.url || !i.url->starts_with(prefix)) continue;
            // The search starts at the item's own path, so a finding that is itself a listed
            // folder, like ".cache/pip", lands in that folder. Otherwise the last part is cut
            // until a known folder is left, at worst the home folder.
            std::string place = i.url->substr(prefix.size());
            while (!place.empty() && !at.count(place)) place = parentOf(place);
            std::size_t id = at[place];
            // Files go to this one folder because total() carries them upwards later. The found
            // bytes have no such pass, so the loop below adds them to each ancestor by hand, home
            // included.
            nodes[id].files += i.bytes;
            for (std::string p = place;; p = parentOf(p)) {
                nodes[at[p]].found += i.bytes;
                if (p.empty()) break;
            }
        }
    }
    // Own files plus all subfolders, depth first. From the shared table alone, Documents comes to
    // 1,200 + 4,900 (Thesis with its figures) + 3,100 + 800 + 600 + 200 = 10,800 MB.
    const std::function<std::int64_t(std::size_t)> total = [&](std::size_t id) {
        nodes[id].bytes = nodes[id].files;
        for (std::size_t sub : nodes[id].subfolders) nodes[id].bytes += total(sub);
        return nodes[id].bytes;
    };
    total(0);

    // As the scan's map has them: from the home folder down, each folder's
    // biggest first.
    UsageMap map;
    auto folderOf = [&](std::size_t id) {
        UsageFolder f;
        // For a place without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole
        // place is the name.
        f.name = nodes[id].place.substr(nodes[id].place.rfind('/') + 1);
        if (nodes[id].place.empty()) f.name.clear();
        // otherBytes starts as the full size and loses each child that gets its own entry, leaving
        // the folder's own files and whatever was not mapped.
        f.bytes = f.otherBytes = nodes[id].bytes;
        f.findingBytes = nodes[id].found;
        return f;
    };
    map.folders.push_back(folderOf(0));
    // Pairs a node's index with its index in map.folders; the two differ because the map is
    // ordered by size. Working through a queue puts parents before children and keeps siblings
    // next to each other.
    std::deque<std::pair<std::size_t, std::uint32_t>> pending{{0, 0}};
    while (!pending.empty()) {
        const auto [id, mapped] = pending.front();
        pending.pop_front();
        std::vector<std::size_t> subfolders = nodes[id].subfolders;
        std::stable_sort(subfolders.begin(), subfolders.end(),
                         [&](std::size_t a, std::size_t b) { return nodes[a].bytes > nodes[b].bytes; });
        for (std::size_t sub : subfolders) {
            // The list is sorted by falling size, so the first empty folder ends it. Folders past
            // the twelfth are not queued either: their whole subtree stays in the parent's
            // otherBytes.
            if (map.folders[mapped].children.size() == 12 || nodes[sub].bytes == 0) break;
            const auto index = static_cast<std::uint32_t>(map.folders.size());
            map.folders.push_back(folderOf(sub));
            map.folders.back().parent = mapped;
            // The parent is looked up by index again, as the push_back above may have moved the
            // folders.
            map.folders[mapped].children.push_back(index);
            map.folders[mapped].otherBytes -= nodes[sub].bytes;
            pending.emplace_back(sub, index);
        }
    }
    map.rootPath = map.homePath = kHome;
    map.homeBytes = map.totalBytes = nodes[0].bytes;
    map.findingBytes = nodes[0].found;
    map.folderCount = 41'203;
    map.held = {{"Firefox", 1'240 * MB}};
    map.mounts = {std::string(kHome) + "/mnt/backup"};
    map.unreadableFolders = 2;
    map.unreadablePaths = {prefix + ".local/share/containers/storage/overlay", prefix + "Projects/site/.private"};
    map.snapshots = profile.sampleKeepsSnapshots;
    map.disk = sampleDisk().figures();
    // What lies outside the home folder, as a Linux system holds it.
    map.outsideMeasured = true;
    // With outsideMeasured set, AppModel::measureOutside returns at once for this map, so these
    // parts are not replaced by a measurement.
    map.outside = {
        {"packages", {"/var/cache/apt/archives"}, {"sudo apt clean"}, 2'140 * MB, false, {}},
        {"logs", {"/var/log"}, {"sudo journalctl --vacuum-size=200M"}, 3'870 * MB, false, {}},
        {"kernels", {"/boot/vmlinuz-6.1.0-25-amd64", "/usr/lib/modules/6.1.0-25-amd64"}, {"sudo apt autoremove --purge"},
         412 * MB, false, {}},
        {"flatpak", {"/var/lib/flatpak"}, {"flatpak uninstall --unused"}, 5'610 * MB, false, {}},
        {"containers", {"/var/lib/docker"}, {"sudo docker system prune"}, std::nullopt, false, {}},
        {"swap", {"/swapfile"}, {}, 2'147 * MB, false, {}},
        {"temp", {"/tmp", "/var/tmp"}, {}, 96 * MB, false, {}},
    };
    return map;
}

ScanOutput sampleFindings(const LayoutProfile& profile) {
    ScanOutput out;
    // The categories in catalogue order, each with its sample items.
    for (const CategoryEntry& entry : profile.catalogue) {
        CleanCategory category = profile.categoryShell(entry.id);
        // Comparing through string_view compares the characters, not pointers. A category that no
        // sample names stays empty and is left out.
        for (const auto& sample : profile.sample)
            if (std::string_view(sample.category) == entry.id) category.items.push_back(item(profile, sample));
        if (!category.items.empty()) out.categories.push_back(std::move(category));
    }
    // The Trash that could not be read: its note, and the banner; beside it
    // the sample's other Trashes (an app's own), where the layout has them.
    const auto trash = std::find_if(out.categories.begin(), out.categories.end(),
                                    [](const CleanCategory& c) { return c.id == "trash"; });
    // A trash category without sample items was left out above, so it is made anew from its shell
    // and goes last.
    if (trash == out.categories.end()) {
        out.categories.push_back(profile.categoryShell("trash"));
        out.categories.back().note = profile.category("trash")->unreadable;
    } else {
        trash->note = profile.category("trash")->unreadable;
    }
    out.needsFullDiskAccess = true;
    // The first three tips, measured ones with a size, buttons revealing the sample home.
    std::size_t measured = 0;
    for (const TipEntry& entry : profile.tips) {
        if (out.tips.size() == 3) break;
        Tip tip;
        tip.id = Uuid::random();
        tip.title = entry.title;
        tip.symbol = entry.symbol;
        tip.detail = entry.detail;
        // The counter moves on measured tips only: if the first and third tips are measured, they
        // get 2.4 GB and 9.8 GB. The remainder keeps the index in range should more tips be let
        // through.
        if (entry.measured) tip.bytes = kTipBytes[measured++ % std::size(kTipBytes)];
        if (entry.actionTitle) {
            tip.actionTitle = entry.actionTitle;
            tip.target = entry.url ? std::string(entry.url) : fileUrlFromPath(kHome);
        }
        out.tips.push_back(std::move(tip));
    }
    // Must follow the last change to the categories' items, since the map takes its finding sizes
    // from them.
    out.usage = sampleMap(profile, out.categories);
    return out;
}

MemoryInfo sampleMemory() { return {16'000'000'000, 6'000'000'000, 0, 6'200'000'000, 1}; }

// The four figures are set separately and must keep adding up: 700 + 50 + 250 = 1,000 GB.
// sampleMap uses this disk too, so the map and the disk probe agree.
DiskInfo sampleDisk() {
    // A disk of 1 TB: 700 GB in use, 50 GB kept for the system, 250 GB free.
    DiskInfo disk;
    disk.total = 1'000'000'000'000;
    disk.free = 250'000'000'000;
    disk.used = 700'000'000'000;
    disk.reserved = 50'000'000'000;
    return disk;
}

// Counts every item it is given, whether or not it is selected or blocked, so the caller passes
// just the chosen ones. Bytes moved to the Trash are kept apart from bytes removed. The switch has
// no default, which lets the compiler warn when a new kind is not handled.
CleanResult sampleClean(const std::vector<CleanItem>& items) {
    CleanResult r;
    for (const CleanItem& i : items) {
        switch (i.action.kind) {
            case CleanAction::Kind::trash: r.trashedBytes += i.bytes; break;
            case CleanAction::Kind::resetSimulator:
                r.removedBytes += i.bytes;
                ++r.simulatorsReset;
                break;
            case CleanAction::Kind::resetEmulator:
                r.removedBytes += i.bytes;
                ++r.emulatorsReset;
                break;
            case CleanAction::Kind::emptyTrash:
                r.removedBytes += i.bytes;
                r.emptiedTrash = true;
                break;
            case CleanAction::Kind::removeContents:
            case CleanAction::Kind::remove: r.removedBytes += i.bytes; break;
        }
    }
    return r;
}

}  // namespace shot
