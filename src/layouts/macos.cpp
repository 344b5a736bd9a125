// The Mac home folder: Library/Caches and Library/Logs, Xcode's build files,
// simulators and archives, device backups, the Finder and Full Disk Access.
#include "layouts/profile.h"
#include "layouts/shared.h"
#include "model/language.h"

namespace velmora {

namespace {

// Starts from the shared English wording and replaces the strings set below, so a field not
// assigned here keeps its shared text. N_ follows the gettext habit of marking a literal for
// translation while leaving it in English. words() passes the finished set to localized(), which
// hands translated() the English text itself, so editing a sentence here also changes what is
// looked up for it.
Words macosWords() {
    Words w = sharedEnglishWords();
    w.tagline = N_("Quiet upkeep for your Mac");
    // The line break is part of the text handed to translated(), so moving it changes the lookup
    // just as a changed word would.
    w.scanningHeadline = N_("Looking around\nyour Mac\u2026");
    // This promise leans on the risks given in makeProfile(): four catalogue rows are Risk::safe
    // (caches, logs, derived, devcaches), five are review and three are caution. Moving a row to
    // another risk also changes what this text tells the user about it.
    w.findingsIntro =
        N_("Everything below can be cleared without hurting macOS. It's sorted by how much thought each one "
        "deserves. Safe items are pre-selected; nothing else is.");
    // tierDescription() returns this for Risk::safe, so it speaks for the four safe rows at once.
    // A row fits here if its contents come back without the user's help: Xcode rebuilds
    // DerivedData with the next build, while an installer has to be downloaded again and so sits
    // under review.
    w.safeDescription = N_("Temporary files your Mac and apps rebuild on their own. Clearing them can't harm anything.");
    // Stands for rows that end differently: installers and large files go to the Trash, device
    // support files are deleted and simulators are reset. The sentence therefore promises no way
    // back and leaves that to the outcome text of the row.
    w.reviewDescription =
        N_("Real files and test data. None of it affects macOS, but look before you clear. Nothing here is "
        "pre-selected.");
    // Shared by backups, archives and trash, the three catalogue rows that carry a warning of
    // their own. The general caution belongs here; the particular loss, such as the only copy of a
    // phone's messages, belongs in the row's warning.
    w.cautionDescription = N_("Things you might want later. Not dangerous to your Mac, but hard or impossible to get back.");
    // makeProfile() reuses this as the button title of the cloud folders tip, so new wording here
    // shows up on that tip as well.
    w.reveal = N_("Show in Finder");
    w.memoryHealthyDetail =
        N_("Nothing to do. macOS fills spare memory with cache on purpose and hands it back instantly when an app "
        "needs it.");
    w.restartTitle = N_("Biggest win: restart your Mac");
    // Nothing here fills %1; it stays in the text as the slot for the swap size, so with "6 GB"
    // the sentence reads "Yours have grown to 6 GB." An edit or a translation has to keep the
    // marker, or the size has nowhere to go.
    w.restartText =
        N_("When apps need more memory than you have, macOS parks the overflow on your drive as swap files. Yours "
        "have grown to %1. A normal restart clears them. It's safe, and nothing else here comes close.");
    w.accessTitle = N_("A couple of places are locked by macOS privacy");
    // The two places named here match the two catalogue rows that have a text for being
    // unreadable, backups and trash. Another row that needs Full Disk Access should be named here
    // too, and "a couple" in the title would then no longer fit.
    w.accessText =
        N_("To measure the Trash and check for iPhone backups, Velmora needs Full Disk Access. Optional \u2014 "
        "everything else works without it.");
    w.accessButton = N_("Open Settings");
    w.sheetFootnote = N_("Your Mac's system files are never touched. Velmora only works inside your home folder.");
    // This text and the next pair the reason something is left out with the step that brings it
    // back. Keep both halves when rewording, or the user sees a gap without knowing how to close
    // it.
    w.xcodeOpen = N_("Xcode is open \u2014 quit it to include this");
    w.simulatorRunning = N_("Running right now \u2014 shut it down to include it");
    w.simulatorDetail = N_("Test apps and data inside this simulator");
    // Holds a %1 slot like restartText, here for the time of the backup, and needs it kept in the
    // same way.
    w.backedUp = N_("Backed up %1");
    w.unknownDate = N_("unknown date");
    w.deviceBackup = N_("Device backup");
    // The trash row tells the user that Finder does the emptying, so a refusal is put down to
    // Finder here as well.
    w.trashDeclined = N_("Finder declined");
    // The counts the descriptions of a Mac's window write as plain integers:
    // a card's count, the clean button's, the sheet's, the result's and the Trash's.
    for (Plural* count : {&w.itemCount, &w.selectionSummary, &w.cleanSpoken, &w.skipped, &w.trashEntries,
                          &w.simulatorsReset})
        count->plain = true;
    // The loop above works through pointers, so it sets the flag in w itself and not in copies.
    // Six plurals are switched to plain integers; the others keep what sharedEnglishWords() gave
    // them. A new count that a window description writes as a plain integer has to join that list.
    return w;
}

// Gives the finished, translated wording by reference to one object that lives until the program
// ends.
const Words& words() {
    // Built on the first call and kept from then on, so the language has to be chosen before that
    // call; a later change does not reach these strings. C++ lets one thread run the initializer
    // while others wait for it.
    static const Words w = localized(macosWords());
    return w;
}

// Puts the whole Mac layout together as data. The ids in the catalogue are keys: the sample rows
// name their category by them ("caches", "large", "backups"), and LayoutProfile::category() finds
// a row by comparing them exactly. Rename an id in the catalogue and the sample together.
LayoutProfile makeProfile() {
    // These words are translated already, and localized(LayoutProfile) does not go over the words
    // member, so makeProfile() must take them from words() and not from macosWords(), which would
    // leave them in English.
    const Words& w = words();
    // Designated initializers must follow the order in which LayoutProfile declares its members,
    // so a new field goes in at its declared position. Twelve catalogue rows are served by twelve
    // builders in ten stages, because the downloads stage and the backups stage run two builders
    // each. A new category needs its row, its builder in a stage and, where its files lie
    // elsewhere, a look at the allowed places.
    return LayoutProfile{
        .layout = Layout::macos,
        .words = w,
        .catalogue =
            {
                {"caches", shared::appCaches, "shippingbox", Risk::safe, shared::appCachesSummary,
                 N_("The contents are deleted; each app quietly rebuilds what it needs the next time it opens. Websites "
                 "and apps may feel a touch slower on first launch. Caches of apps that are open right now are "
                 "skipped, and Apple's own system caches are never touched.")},
                {"logs", shared::logs, "doc.text.magnifyingglass", Risk::safe, shared::logsSummary,
                 shared::logsOutcome},
                {"derived", N_("Xcode build files"), "hammer", Risk::safe,
                 N_("Compiled leftovers from building apps (DerivedData)"),
                 N_("Deleted. Xcode rebuilds them the next time you build a project \u2014 the first build just takes a "
                 "little longer.")},
                {"devcaches", shared::toolCaches, "terminal", Risk::safe,
                 N_("Downloaded packages kept by npm, Gradle and command-line tools"), shared::toolCachesOutcome},
                {"installers", shared::installers, "opticaldiscdrive", Risk::review,
                 N_(".dmg and .pkg files in Downloads and Desktop"),
                 N_("Moved to the Trash. Once an app is installed, its installer isn't needed \u2014 you can always "
                 "download it again.")},
                {"olddownloads", shared::oldDownloads, "arrow.down.circle", Risk::review, shared::oldDownloadsSummary,
                 shared::oldDownloadsOutcome},
                {"devicesupport", N_("iPhone debug symbols"), "iphone.gen3", Risk::review,
                 N_("Copied by Xcode when you plug in a device for testing"),
                 N_("Deleted. Nothing on your iPhone is affected. The next time you connect that device to Xcode, it "
                 "copies these again (a few minutes of \"Preparing device\").")},
                {"simulators", N_("Simulator data"), "ipad.and.iphone", Risk::review,
                 N_("Apps and data installed into Xcode's test devices"),
                 N_("Each simulator is reset to factory fresh (like \"Erase All Content and Settings\"). The simulator "
                 "stays in Xcode; you'd just reinstall your test app on it.")},
                {"large", shared::largeFiles, "square.stack.3d.up", Risk::review, shared::largeFilesSummary,
                 N_("Moved to the Trash. This is just a spotlight on big files \u2014 only clear what you recognize. "
                 "Dropbox, iCloud Drive, Photos and app libraries are left out on purpose.")},
                {"backups", N_("iPhone & iPad backups"), "externaldrive.badge.timemachine", Risk::caution,
                 N_("Full device backups saved on this Mac"), N_("Moved to the Trash."),
                 N_("A local backup may be the only copy of that device's messages, photos or settings. Clear one only "
                 "if the device also backs up to iCloud, or you no longer need it."),
                 N_("Needs Full Disk Access to check for backups.")},
                {"archives", N_("Xcode app archives"), "archivebox", Risk::caution, N_("Builds you've exported or submitted"),
                 N_("Moved to the Trash."),
                 N_("Archives are needed to read crash reports from versions you shipped. Keep the ones for any app "
                 "version people are still using.")},
                {"trash", shared::trash, "trash", Risk::caution, shared::trashSummary, shared::trashOutcome,
                 shared::trashWarning, N_("Size unknown without Full Disk Access \u2014 Finder will empty it")},
            },
        .stages =
            {
                {shared::readingAppCaches, {Builder::libraryCaches}},
                {shared::readingLogs, {Builder::libraryLogs}},
                {N_("Checking Xcode build files"), {Builder::xcodeBuildFiles}},
                {shared::checkingToolCaches, {Builder::toolCaches}},
                {shared::lookingAtDownloads, {Builder::installers, Builder::oldDownloads}},
                {N_("Checking device support files"), {Builder::deviceSupport}},
                {N_("Checking simulators"), {Builder::simulators}},
                {shared::findingLargeFiles, {Builder::largeFiles}},
                {N_("Checking iPhone backups"), {Builder::deviceBackups, Builder::xcodeArchives}},
                {shared::checkingTheTrash, {Builder::trash}},
            },
        .gatheringTips = shared::gatheringTips,
        .tips =
            {
                {N_("Apple's own storage tools"), "gearshape.2",
                 N_("System Settings \u2192 General \u2192 Storage can optimize Photos for iCloud, auto-remove old "
                 "Messages attachments, and clear watched TV shows. These are Apple's safe switches \u2014 turn on "
                 "the ones that fit."),
                 {}, false, N_("Open Storage Settings"), "x-apple.systempreferences:com.apple.settings.Storage"},
                {N_("Dropbox & cloud folders"), "icloud.and.arrow.down",
                 N_("These are files your cloud apps keep downloaded. In Finder, right-click a big folder you rarely open "
                 "and choose Make online-only (Dropbox) or Remove Download (iCloud). The files stay safe in the "
                 "cloud."),
                 {"Library/CloudStorage"}, true, w.reveal},
                {N_("Claude's workspace"), "cpu",
                 N_("The virtual machine Claude uses for Cowork tasks. It's managed by the Claude app \u2014 Velmora "
                 "leaves it alone, and you shouldn't delete it by hand."),
                 {"Library/Application Support/Claude/vm_bundles"}, true},
                {N_("\"System Data\" shrinks itself"), "internaldrive",
                 N_("That gray bar includes Time Machine snapshots and purgeable space. macOS clears it automatically "
                 "when it needs room. Skip any tool that promises to \"purge\" it.")},
            },
        .protectedFragments = sharedProtectedFragments(),
        .toolCaches = {{".npm/_cacache", shared::npmCache},
                       {".gradle/caches", shared::gradleCache},
                       {".yarn/berry/cache", shared::yarnCache}},
        // Settings folders' caches, programs' own caches, Android emulators and
        // project build folders are the Linux layout's finds.
        .settingsCacheNames = {},
        .ownedCaches = {},
        .buildFolderRules = {},
        .android = {},
        .installerExtensions = {"dmg", "pkg", "mpkg", "iso", "xip"},
        .downloadPlaces = DownloadPlaces::fixed,
        .largeFileSearch = LargeFileSearch::metadataTool,
        .largeFileSkips = {"Library"},
        .blocksHeldFiles = false,
        .countsOwnBlocks = false,
        .trashCountsRecords = false,
        // What lies inside the Library's caches, logs, Xcode's files, the
        // simulators and the device backups.
        .safety = sharedSafetyPolicy().with({.allowedPlaces = {"Library/Caches/*", "Library/Logs/*",
                                                                "Library/Developer/Xcode/*",
                                                                "Library/Developer/CoreSimulator/Devices/*",
                                                                "Library/Application Support/MobileSync/Backup/*"}}),
        .sample =
            {
                {"caches", "Editor", "Library/Caches/com.example.Editor", 1'240'000'000, true, true},
                {"caches", "Firefox", "Library/Caches/org.mozilla.firefox", 412'000'000, true},
                {"caches", "pip", ".cache/pip", 96'400'000, true},
                {"logs", "DiagnosticReports", "Library/Logs/DiagnosticReports", 38'000'000, true},
                {"large", "ubuntu-24.04-desktop-amd64.iso", "Videos/ubuntu-24.04-desktop-amd64.iso", 6'114'000'000,
                 true, false, CleanAction::Kind::trash},
                {"large", "recording.mov", "Videos/recording.mov", 812'000'000, false, false, CleanAction::Kind::trash},
                {"backups", "Sample's iPhone", "Library/Application Support/MobileSync/Backup/sample", 18'400'000'000,
                 false, false, CleanAction::Kind::trash},
            },
        .sampleFolders =
            {
                {"Library", 200'000'000},
                {"Library/Caches", 100'000'000},
                {"Library/Caches/com.example.Editor", 0},
                {"Library/Caches/org.mozilla.firefox", 0},
                {"Library/Logs/DiagnosticReports", 0},
                {"Library/Application Support", 1'200'000'000},
                {"Library/Application Support/MobileSync/Backup/sample", 0},
                {"Library/Containers", 3'400'000'000},
                {"Library/Mail", 2'200'000'000},
                {"Library/Application Support/Steam", 400'000'000},
                {"Library/Application Support/Steam/steamapps", 23'100'000'000},
                {"Library/Containers/com.docker.docker", 6'200'000'000},
                {".Trash", 1'300'000'000},
            },
        // As APFS keeps local snapshots.
        .sampleKeepsSnapshots = true,
    };
}

}  // namespace

// The one function here visible outside the file; profileFor() calls it for Layout::macos. The
// reference stays valid until the program ends, so callers may hold on to it.
const LayoutProfile& macosProfile() {
    // The first call runs makeProfile(), which fetches the translated words, and then localized()
    // translates the catalogue, stages and tips. Nothing called on that path may ask for
    // macosProfile() again, since re-entering a static's initializer is undefined behaviour.
    static const LayoutProfile profile = localized(makeProfile());
    return profile;
}

}  // namespace velmora
