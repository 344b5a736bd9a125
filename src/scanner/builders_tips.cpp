// Advice cards about space Velmora leaves alone.
#include "scanner/builders.h"
#include "scanner/measure.h"

namespace velmora::scanner {

namespace {

Tip makeTip(std::string title, std::string symbol, std::string detail) {
    Tip tip;
    tip.id = Uuid::random();
    tip.title = std::move(title);
    tip.symbol = std::move(symbol);
    tip.detail = std::move(detail);
    return tip;
}

}  // namespace

namespace {

// The tips of a Linux home: what the system and its package formats keep
// outside Velmora's reach, and the big folders it leaves to their owners.
std::vector<Tip> gatherLinuxTips(const ScanContext& ctx) {
    std::vector<Tip> tips;
    tips.push_back(makeTip(
        "Your system's own cleanup", "gearshape.2",
        "Package caches, old kernels and system logs live outside your home folder, so Velmora leaves them alone. "
        "Your package manager clears them: sudo apt clean and sudo apt autoremove on Debian and Ubuntu, sudo dnf "
        "clean all on Fedora. journalctl --vacuum-size=200M trims the system log."));

    const std::string flatpak = ctx.inHome(".local/share/flatpak");
    if (fileExists(flatpak)) {
        Tip tip = makeTip("Flatpak runtimes", "shippingbox",
                          "Apps installed with Flatpak share runtimes. flatpak uninstall --unused removes the ones no "
                          "app needs any more.");
        tip.bytes = ctx.diskUsage(flatpak);
        tip.actionTitle = "Show in Files";
        tip.target = fileUrlFromPath(flatpak);
        tips.push_back(std::move(tip));
    }

    std::optional<std::int64_t> images;
    for (const char* store : {".local/share/containers", ".local/share/docker"}) {
        const std::string folder = ctx.inHome(store);
        if (fileExists(folder)) images = images.value_or(0) + ctx.diskUsage(folder);
    }
    if (images) {
        Tip tip = makeTip("Container images", "cpu",
                          "Images and build layers of your containers. podman system prune or docker system prune "
                          "removes the ones nothing uses.");
        tip.bytes = images;
        tips.push_back(std::move(tip));
    }

    const std::string steam = ctx.inHome(".local/share/Steam/steamapps");
    if (fileExists(steam)) {
        Tip tip = makeTip("Steam games", "gamecontroller",
                          "Uninstall games from Steam itself \xE2\x80\x94 it knows what each one needs and can download "
                          "them again.");
        tip.bytes = ctx.diskUsage(steam);
        tips.push_back(std::move(tip));
    }

    std::optional<std::int64_t> synced;
    std::string largest;
    std::int64_t largestBytes = -1;
    for (const auto& name : cloudFolders) {
        const std::string folder = ctx.inHome(name);
        if (!fileExists(folder)) continue;
        const std::int64_t bytes = ctx.diskUsage(folder);
        synced = synced.value_or(0) + bytes;
        if (bytes > largestBytes) {
            largestBytes = bytes;
            largest = folder;
        }
    }
    if (synced) {
        Tip tip = makeTip("Cloud folders", "icloud.and.arrow.down",
                          "Files your sync apps keep downloaded. Most of them can keep a big folder online-only; the "
                          "files stay safe in the cloud.");
        tip.bytes = synced;
        tip.actionTitle = "Show in Files";
        tip.target = fileUrlFromPath(largest);
        tips.push_back(std::move(tip));
    }

    tips.push_back(makeTip("Free space that isn't free yet", "internaldrive",
                           "Deleted files that a running program still holds open keep their space until it closes, "
                           "and a snapshotting file system keeps old copies. Restart the program or clear old "
                           "snapshots to get it back."));
    return tips;
}

}  // namespace

std::vector<Tip> gatherTips(const ScanContext& ctx) {
    if (ctx.layout == Layout::linux) return gatherLinuxTips(ctx);
    std::vector<Tip> tips;

    Tip storage = makeTip(
        "Apple's own storage tools", "gearshape.2",
        "System Settings \xE2\x86\x92 General \xE2\x86\x92 Storage can optimize Photos for iCloud, auto-remove old "
        "Messages attachments, and clear watched TV shows. These are Apple's safe switches \xE2\x80\x94 turn on the "
        "ones that fit.");
    storage.actionTitle = "Open Storage Settings";
    storage.target = "x-apple.systempreferences:com.apple.settings.Storage";
    tips.push_back(std::move(storage));

    // Existence follows links: a cloud folder moved elsewhere and linked back still counts.
    const std::string cloud = ctx.inHome("Library/CloudStorage");
    if (fileExists(cloud)) {
        Tip tip = makeTip(
            "Dropbox & cloud folders", "icloud.and.arrow.down",
            "These are files your cloud apps keep downloaded. In Finder, right-click a big folder you rarely open "
            "and choose Make online-only (Dropbox) or Remove Download (iCloud). The files stay safe in the cloud.");
        tip.bytes = ctx.diskUsage(cloud);
        tip.actionTitle = "Show in Finder";
        tip.target = fileUrlFromPath(cloud);
        tips.push_back(std::move(tip));
    }

    const std::string vm = ctx.inHome("Library/Application Support/Claude/vm_bundles");
    if (fileExists(vm)) {
        Tip tip = makeTip(
            "Claude's workspace", "cpu",
            "The virtual machine Claude uses for Cowork tasks. It's managed by the Claude app \xE2\x80\x94 Velmora "
            "leaves it alone, and you shouldn't delete it by hand.");
        tip.bytes = ctx.diskUsage(vm);
        tips.push_back(std::move(tip));
    }

    tips.push_back(makeTip("\"System Data\" shrinks itself", "internaldrive",
                           "That gray bar includes Time Machine snapshots and purgeable space. macOS clears it "
                           "automatically when it needs room. Skip any tool that promises to \"purge\" it."));
    return tips;
}

}  // namespace velmora::scanner
