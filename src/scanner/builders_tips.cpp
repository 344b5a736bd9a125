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

std::vector<Tip> gatherTips(const ScanContext& ctx) {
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
