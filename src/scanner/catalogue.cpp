/*
 * Two constant tables hold the display texts and risk level of the categories, and the layout
 * decides which table answers. Lookups go through one linear search by id, and a shell is an
 * otherwise empty category filled from the entry that search returns. The Linux table copies some
 * entries out of the macOS one while it is being built, so the macOS table has to be defined
 * first. After start-up nothing changes either table, so references and pointers into them stay
 * valid while the program runs.
 */
#include "scanner/catalogue.h"

#include <algorithm>

namespace velmora::scanner {

namespace {

// Fields are filled by position: id, title, symbol, risk, summary, outcome, then the optional
// warning and unreadable text. Neighbouring literals without a comma join into one text, so a
// stray comma inside a long outcome would push its second half into the warning. An entry that
// stops after the outcome leaves both optional fields null, "archives" sets only the warning, and
// "backups" and "trash" set both. An unreadable text can't be given without something in the
// warning's position.
const std::vector<CategorySpec> kMacos{
    {"caches", "App caches", "shippingbox", Risk::safe, "Scratch files apps keep to load things faster",
     "The contents are deleted; each app quietly rebuilds what it needs the next time it opens. Websites and "
     "apps may feel a touch slower on first launch. Caches of apps that are open right now are skipped, and "
     "Apple's own system caches are never touched."},
    {"logs", "Logs & crash reports", "doc.text.magnifyingglass", Risk::safe, "Diagnostic records apps write as they run",
     "Old diagnostic logs are deleted. Apps start fresh ones automatically. You'd only want these if you were "
     "actively troubleshooting a crash with support."},
    {"derived", "Xcode build files", "hammer", Risk::safe, "Compiled leftovers from building apps (DerivedData)",
     "Deleted. Xcode rebuilds them the next time you build a project \u2014 the first build just takes a little "
     "longer."},
    {"devcaches", "Developer tool caches", "terminal", Risk::safe,
     "Downloaded packages kept by npm, Gradle and command-line tools",
     "Deleted. Tools download what they need again the next time they run, so the next install may take a little "
     "longer."},
    {"installers", "Leftover installers", "opticaldiscdrive", Risk::review, ".dmg and .pkg files in Downloads and Desktop",
     "Moved to the Trash. Once an app is installed, its installer isn't needed \u2014 you can always download it "
     "again."},
    {"olddownloads", "Old downloads", "arrow.down.circle", Risk::review, "Downloads you haven't opened in 90+ days",
     "Moved to the Trash, so you can drag anything back out. Only files over 5 MB are listed."},
    {"devicesupport", "iPhone debug symbols", "iphone.gen3", Risk::review,
     "Copied by Xcode when you plug in a device for testing",
     "Deleted. Nothing on your iPhone is affected. The next time you connect that device to Xcode, it copies these "
     "again (a few minutes of \"Preparing device\")."},
    {"simulators", "Simulator data", "ipad.and.iphone", Risk::review, "Apps and data installed into Xcode's test devices",
     "Each simulator is reset to factory fresh (like \"Erase All Content and Settings\"). The simulator stays in "
     "Xcode; you'd just reinstall your test app on it."},
    {"large", "Very large files", "square.stack.3d.up", Risk::review, "Single files over 500 MB in your home folder",
     "Moved to the Trash. This is just a spotlight on big files \u2014 only clear what you recognize. Dropbox, "
     "iCloud Drive, Photos and app libraries are left out on purpose."},
    {"backups", "iPhone & iPad backups", "externaldrive.badge.timemachine", Risk::caution,
     "Full device backups saved on this Mac", "Moved to the Trash.",
     "A local backup may be the only copy of that device's messages, photos or settings. Clear one only if the "
     "device also backs up to iCloud, or you no longer need it.",
     "Needs Full Disk Access to check for backups."},
    {"archives", "Xcode app archives", "archivebox", Risk::caution, "Builds you've exported or submitted",
     "Moved to the Trash.",
     "Archives are needed to read crash reports from versions you shipped. Keep the ones for any app version people "
     "are still using."},
    {"trash", "Empty the Trash", "trash", Risk::caution, "Space isn't actually freed until the Trash is emptied",
     "Everything in the Trash is permanently deleted.",
     "This is the one step that can't be undone. Peek inside the Trash first if you're unsure.",
     "Size unknown without Full Disk Access \u2014 Finder will empty it"},
};

// For entries whose wording suits both systems. The id must be present in kMacos, because the
// search result is dereferenced without a check: "logs" works, while "buildfolders" exists only in
// the Linux table and must not be asked for here. The comparison is by content, since the
// string_view operand keeps it from comparing pointers. Rewording a shared entry changes it on
// both layouts.
const CategorySpec& macos(std::string_view id) {
    return *std::find_if(kMacos.begin(), kMacos.end(), [&](const CategorySpec& c) { return c.id == id; });
}

// The same program on a Linux home: the places differ, so do some categories
// and the words that named the Mac.
const std::vector<CategorySpec> kLinux{
    {"caches", "App caches", "shippingbox", Risk::safe, "Scratch files apps keep to load things faster",
     "The contents are deleted; each app quietly rebuilds what it needs the next time it opens. Websites and "
     "apps may feel a touch slower on first launch. Caches of apps that are open right now are skipped."},
    macos("logs"),
    {"devcaches", "Developer tool caches", "terminal", Risk::safe,
     "Downloaded packages kept by npm, pip, Cargo, Gradle and other tools",
     "Deleted. Tools download what they need again the next time they run, so the next install may take a little "
     "longer."},
    {"buildfolders", "Project build folders", "hammer", Risk::review,
     "Compiled output and installed packages inside your projects",
     "Deleted. Each project rebuilds them the next time you build or install \u2014 that takes longer and may need "
     "the network."},
    {"installers", "Leftover installers", "opticaldiscdrive", Risk::review,
     "Packages, AppImages and disk images in Downloads and Desktop",
     "Moved to the Trash. Once a program is installed, its package is no longer needed. An AppImage is the program "
     "itself: keep the ones you still run."},
    macos("olddownloads"),
    {"large", "Very large files", "square.stack.3d.up", Risk::review, "Single files over 500 MB in your home folder",
     "Moved to the Trash. This is just a spotlight on big files \u2014 only clear what you recognize. Cloud folders "
     "and hidden app data are left out on purpose."},
    {"trash", "Empty the Trash", "trash", Risk::caution, "Space isn't actually freed until the Trash is emptied",
     "Everything in the Trash is permanently deleted.",
     "This is the one step that can't be undone. Peek inside the Trash first if you're unsure.",
     "Size unknown \u2014 it couldn't be read"},
};

}  // namespace

// Linux is the only layout tested for, so any other value gets the macOS table. Code that runs
// during another source file's static initialisation must not call this, as the tables may not be
// built yet.
const std::vector<CategorySpec>& catalogue(Layout layout) { return layout == Layout::linux ? kLinux : kMacos; }

// An id can be known in one layout and absent in the other: "derived" gives an entry for macOS and
// null for Linux. The pointer refers into the table itself, so the caller never frees it.
const CategorySpec* findCategory(Layout layout, std::string_view id) {
    const auto& all = catalogue(layout);
    auto it = std::find_if(all.begin(), all.end(), [&](const CategorySpec& c) { return c.id == id; });
    return it == all.end() ? nullptr : &*it;
}

// An id the layout lacks still gives a category: it carries the id, and the other fields keep
// their defaults. The entry's unreadable text is not carried over; code that needs it reads the
// entry through findCategory.
CleanCategory categoryShell(Layout layout, std::string_view id) {
    CleanCategory c;
    c.id = std::string(id);
    if (const CategorySpec* entry = findCategory(layout, id)) {
        c.title = entry->title;
        c.symbol = entry->symbol;
        c.risk = entry->risk;
        c.summary = entry->summary;
        c.outcome = entry->outcome;
        // The warning is null for entries without one, such as "caches", so it is assigned only
        // when present and the field otherwise keeps its default.
        if (entry->warning) c.warning = entry->warning;
    }
    return c;
}

}  // namespace velmora::scanner
