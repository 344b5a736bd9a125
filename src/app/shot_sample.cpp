#include "shot_sample.h"

#include "scanner/catalogue.h"

#include <optional>
#include <string>

using namespace velmora;

namespace shot {

namespace {

// Paths of a made-up home; the sample never touches them.
constexpr const char* kHome = "/home/sample";

CleanItem item(std::string name, std::string place, std::int64_t bytes, bool selected, bool blocked = false,
               CleanAction action = CleanAction::remove()) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = std::move(name);
    i.detail = "~/" + place;
    i.url = std::string(kHome) + "/" + place;
    i.bytes = bytes;
    i.selected = selected;
    i.action = std::move(action);
    if (blocked) i.blockedReason = "Editor is open \xE2\x80\x94 quit it to include this";
    return i;
}

// A category with the layout's own texts, holding these items.
CleanCategory category(Layout layout, const char* id, std::vector<CleanItem> items) {
    CleanCategory c = scanner::categoryShell(layout, id);
    c.items = std::move(items);
    return c;
}

Tip tip(std::string title, const char* symbol, std::string detail, std::optional<std::int64_t> bytes = std::nullopt,
        std::optional<std::string> actionTitle = std::nullopt, std::optional<std::string> target = std::nullopt) {
    Tip t;
    t.id = Uuid::random();
    t.title = std::move(title);
    t.symbol = symbol;
    t.detail = std::move(detail);
    t.bytes = bytes;
    t.actionTitle = std::move(actionTitle);
    t.target = std::move(target);
    return t;
}

}  // namespace

ScanOutput sampleFindings(Layout layout) {
    const bool linux = layout == Layout::linux;
    const CleanAction toTrash = CleanAction::trash();
    auto caches = category(layout, "caches",
                           linux ? std::vector<CleanItem>{item("Editor", ".cache/editor", 1'240'000'000, true, true),
                                                          item("mozilla", ".cache/mozilla", 412'000'000, true),
                                                          item("thumbnails", ".cache/thumbnails", 96'400'000, true)}
                                 : std::vector<CleanItem>{item("Editor", "Library/Caches/com.example.Editor",
                                                               1'240'000'000, true, true),
                                                          item("Firefox", "Library/Caches/org.mozilla.firefox",
                                                               412'000'000, true),
                                                          item("pip", ".cache/pip", 96'400'000, true)});
    auto logs = category(layout, "logs",
                         {linux ? item(".xsession-errors", ".xsession-errors", 38'000'000, true)
                                : item("DiagnosticReports", "Library/Logs/DiagnosticReports", 38'000'000, true)});
    auto large = category(layout, "large",
                          {item("ubuntu-24.04-desktop-amd64.iso", "Videos/ubuntu-24.04-desktop-amd64.iso", 6'114'000'000,
                                true, false, toTrash),
                           item("recording.mov", "Videos/recording.mov", 812'000'000, false, false, toTrash)});
    auto trash = category(layout, "trash", {});
    std::vector<CleanCategory> categories{caches, logs};
    if (linux) {
        categories.push_back(category(layout, "buildfolders",
                                      {item("site \xC2\xB7 node_modules", "Projects/site/node_modules", 640'000'000,
                                            false)}));
        categories.push_back(large);
    } else {
        categories.push_back(large);
        categories.push_back(category(layout, "backups",
                                      {item("Sample's iPhone", "Library/Application Support/MobileSync/Backup/sample",
                                            18'400'000'000, false, false, toTrash)}));
    }
    trash.note = scanner::findCategory(layout, "trash")->unreadable;
    categories.push_back(trash);

    std::vector<Tip> tips;
    if (linux) {
        tips = {tip("Your system's own cleanup", "gearshape.2",
                    "Package caches, old kernels and system logs live outside your home folder."),
                tip("Flatpak runtimes", "shippingbox", "flatpak uninstall --unused removes the ones no app needs any more.",
                    2'400'000'000, "Show in Files", fileUrlFromPath(kHome)),
                tip("Container images", "cpu", "Images and build layers of your containers.", 9'800'000'000)};
    } else {
        tips = {tip("Apple's own storage tools", "gearshape.2", "System Settings can optimize storage.", std::nullopt,
                    "Open Storage Settings", "x-apple.systempreferences:x"),
                tip("Dropbox & cloud folders", "icloud.and.arrow.down", "Files your cloud apps keep downloaded.",
                    2'400'000'000, "Show in Finder", fileUrlFromPath(kHome)),
                tip("Claude's workspace", "cpu", "The virtual machine Claude uses.", 9'800'000'000)};
    }
    return {categories, tips, true};
}

MemoryInfo sampleMemory() { return {16'000'000'000, 6'000'000'000, 0, 6'200'000'000, 1}; }

DiskInfo sampleDisk() { return {1'000'000'000'000, 250'000'000'000}; }

CleanResult sampleClean(const std::vector<CleanItem>& items) {
    CleanResult r;
    for (const CleanItem& i : items) {
        switch (i.action.kind) {
            case CleanAction::Kind::trash: r.trashedBytes += i.bytes; break;
            case CleanAction::Kind::resetSimulator:
                r.removedBytes += i.bytes;
                ++r.simulatorsReset;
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
