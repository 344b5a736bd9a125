#include "shot_sample.h"

#include <optional>
#include <string>

using namespace velmora;

namespace shot {

namespace {

// Paths of a made-up home; the sample never touches them.
constexpr const char* kHome = "/home/sample";

CleanItem item(std::string name, std::int64_t bytes, bool selected, std::optional<std::string> place = std::nullopt,
               bool blocked = false, CleanAction action = CleanAction::remove()) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = std::move(name);
    i.detail = "~/Library/Caches/" + i.name;
    i.bytes = bytes;
    i.selected = selected;
    if (place) i.url = std::string(kHome) + "/" + *place;
    i.action = std::move(action);
    if (blocked) i.blockedReason = "Editor is open \xE2\x80\x94 quit it to include this";
    return i;
}

CleanCategory category(std::string id, Risk risk, std::string title, std::string symbol, std::vector<CleanItem> items) {
    CleanCategory c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.symbol = std::move(symbol);
    c.risk = risk;
    c.summary = "summary of " + c.id;
    c.outcome = "outcome";
    c.items = std::move(items);
    return c;
}

Tip tip(std::string title, std::optional<std::int64_t> bytes = std::nullopt,
        std::optional<std::string> actionTitle = std::nullopt, std::optional<std::string> target = std::nullopt) {
    Tip t;
    t.id = Uuid::random();
    t.title = std::move(title);
    t.symbol = "cpu";
    t.detail = "detail";
    t.bytes = bytes;
    t.actionTitle = std::move(actionTitle);
    t.target = std::move(target);
    return t;
}

}  // namespace

ScanOutput sampleFindings() {
    auto caches = category("caches", Risk::safe, "App caches", "shippingbox",
                           {item("com.example.Editor", 1'240'000'000, true, "Library/Caches/com.example.Editor", true),
                            item("org.mozilla.firefox", 412'000'000, true, "Library/Caches/org.mozilla.firefox"),
                            item("pip", 96'400'000, true, ".cache/pip")});
    caches.summary = "Temporary files apps rebuild on their own";
    caches.outcome = "The folders' contents are deleted; apps rebuild them as they need them.";
    auto logs = category("logs", Risk::safe, "Logs & crash reports", "doc.text.magnifyingglass",
                         {item("DiagnosticReports", 38'000'000, true)});
    logs.summary = "Diagnostic records apps write as they run";
    logs.outcome = "The log files are deleted; apps start new ones as they need them.";
    auto large = category("large", Risk::review, "Very large files", "square.stack.3d.up",
                          {item("ubuntu-24.04-desktop-amd64.iso", 6'114'000'000, true, "Downloads/ubuntu.iso", false,
                                CleanAction::trash()),
                           item("recording.mov", 812'000'000, false, "Movies/recording.mov", false, CleanAction::trash())});
    large.summary = "Files over 500 MB anywhere in your home folder";
    large.outcome = "Moved to the Trash, so you can still drag them back.";
    large.warning = "These are your own files. Look at each one before you clear it.";
    auto backups = category("backups", Risk::caution, "iPhone & iPad backups", "externaldrive.badge.timemachine",
                            {item("Sample's iPhone", 18'400'000'000, false, "Backups/sample")});
    backups.summary = "Full device backups saved on this computer";
    backups.warning = "A local backup may be the only copy of that device's messages, photos or settings.";
    auto trash = category("trash", Risk::caution, "Empty the Trash", "trash", {});
    trash.note = "Velmora can't read the Trash without Full Disk Access";
    return {{caches, logs, large, backups, trash},
            {tip("Apple's own storage tools", std::nullopt, "Open Storage Settings", "x-apple.systempreferences:x"),
             tip("Dropbox & cloud folders", 2'400'000'000, "Show in Finder", fileUrlFromPath(kHome)),
             tip("Claude's workspace", 9'800'000'000)},
            true};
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
