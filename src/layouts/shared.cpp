// The words every layout speaks. A text written here is not written again in
// a layout's file; a layout's file writes only what it alone says.
#include "layouts/shared.h"

#include "layouts/profile.h"

namespace velmora {

namespace shared {

const char* const appCaches = "App caches";
const char* const appCachesSummary = "Scratch files apps keep to load things faster";
const char* const logs = "Logs & crash reports";
const char* const logsSummary = "Diagnostic records apps write as they run";
const char* const logsOutcome =
    "Old diagnostic logs are deleted. Apps start fresh ones automatically. You'd only want these if you were "
    "actively troubleshooting a crash with support.";
const char* const toolCaches = "Developer tool caches";
const char* const toolCachesOutcome =
    "Deleted. Tools download what they need again the next time they run, so the next install may take a little "
    "longer.";
const char* const installers = "Leftover installers";
const char* const oldDownloads = "Old downloads";
const char* const oldDownloadsSummary = "Downloads you haven't opened in 90+ days";
const char* const oldDownloadsOutcome =
    "Moved to the Trash, so you can drag anything back out. Only files over 5 MB are listed.";
const char* const largeFiles = "Very large files";
const char* const largeFilesSummary = "Single files over 500 MB in your home folder";
const char* const trash = "Empty the Trash";
const char* const trashSummary = "Space isn't actually freed until the Trash is emptied";
const char* const trashOutcome = "Everything in the Trash is permanently deleted.";
const char* const trashWarning = "This is the one step that can't be undone. Peek inside the Trash first if you're unsure.";

const char* const npmCache = "npm package cache";
const char* const yarnCache = "Yarn cache";
const char* const gradleCache = "Gradle cache";

const char* const readingAppCaches = "Reading app caches";
const char* const readingLogs = "Reading logs";
const char* const checkingToolCaches = "Checking developer caches";
const char* const lookingAtDownloads = "Looking at Downloads";
const char* const findingLargeFiles = "Finding very large files";
const char* const checkingTheTrash = "Checking the Trash";
const char* const gatheringTips = "Gathering tips";

}  // namespace shared

Words sharedWords() {
    Words w;
    w.appName = "Velmora";
    w.programSummary = "Shows where the space in your home folder went and clears what is safe to clear.";
    w.menuFile = "File";
    w.menuScanAgain = "Scan Again";
    w.gettingReady = "Getting ready";
    w.cleaningStatus = "Cleaning";
    w.scanningEyebrow = "Scanning";
    w.scanningReassurance = "Read-only. Nothing changes until you say so.";
    w.findingsEyebrow = "Findings";
    w.findingsTitle = "Where your space went";
    w.safeTitle = "Safe to clear";
    w.reviewTitle = "Your call";
    w.cautionTitle = "Handle with care";
    w.whatHappens = "What happens";
    w.noSize = "\u2014";
    w.selectedAmount = "%1 selected";
    w.reviewAndClean = "Review & clean";
    w.cleaning = "Cleaning\u2026";
    w.scanning = "Scanning\u2026";
    w.selectionSummary = "%1 items \u00B7 %2";
    w.cleanSpoken = "Review & clean, %1 items, %2";
    w.busySpoken = "%1, %2";
    w.scanAgain = "Scan again";
    w.freeNow = "Free now";
    w.ofTotal = "of %1";
    w.afterClean = "\u2192 %1 after";
    w.legendInUse = "In use";
    w.legendReclaiming = "Reclaiming";
    w.legendFree = "Free";
    w.cleared = "Cleared %1";
    w.movedToTrash = "%1 moved to the Trash. Empty it to free that space too.";
    w.skipped = "%1 skipped";
    w.memoryEyebrow = "Memory";
    w.memoryHealthy = "Healthy";
    w.memoryBusy = "Getting busy";
    w.memoryStrained = "Under strain";
    w.memoryBusyDetail = "Still fine. If things feel sluggish, quit apps you're not using.";
    w.memoryStrainedDetail =
        "Quit an app or two you aren't using (browsers with many tabs are the usual cause), or restart.";
    w.memoryUsedOf = "%1 of %2";
    w.memorySwap = "swap %1";
    w.memorySwapHolding = "Swap is holding %1 of disk. Restart to get it back.";
    w.memoryNoButton = "No \u201Cfree up RAM\u201D button, on purpose.";
    w.restartAmount = "\u2248 %1";
    w.tipsTitle = "Worth knowing";
    w.tipsIntro = "Big space users Velmora deliberately doesn't touch, and the right way to shrink them.";
    w.mapTitle = "Everything in your home folder";
    w.mapCaption =
        "%1 in %2 folders. What the findings above cover is marked; nothing here is selected or cleared \u2014 open "
        "a folder to decide.";
    w.mapSnapshots = "Deleted files come back as free space only when the snapshots that hold them expire.";
    w.mapHeaderLine = "That's what can go. The rest of the %1 in your home folder is %2.";
    w.mapHeaderLink = "mapped below";
    w.mapOutside = "Outside your home folder";
    w.mapOutsideDetail = "The system, programs installed for everyone, and other users";
    w.mapHeld = "Held by programs that are still running";
    w.mapHeldLine = "%1 still holds %2 of deleted files \u2014 quit it to get the space back";
    w.mapMounts = "Other drives mounted inside";
    w.mapUnreadableTitle = "Couldn't be read";
    w.mapElse = "Everything else in it";
    w.mapShare = "%1 %";
    w.mapCovered = "%1 in findings";
    w.mapRowSpoken = "%1, %2, %3 of your home folder";
    w.mapRowDetail = "%1 \u00B7 %2";
    w.sheetEyebrow = "Before anything changes";
    w.sheetTitle = "Here's exactly what happens";
    w.sheetUnderstand = "I understand and want to continue";
    w.hardToUndo = "You picked something that's hard to undo";
    w.riskyLine = "\u2022 %1: %2";
    w.groupCount = "%1 item";
    w.regenTitle = "Cleared for good";
    w.regenLine =
        "Caches, logs and build files. They rebuild themselves, so they're deleted directly \u2014 that's what actually "
        "frees the space.";
    w.trashTitle = "Moved to the Trash";
    w.trashLine =
        "Your files. Drag anything back out if you change your mind. The space frees up when you empty the Trash.";
    w.simsTitle = "Simulators reset";
    w.simsLine = "Test apps and data inside these simulators are erased. The simulators stay.";
    w.emptyTitle = "Trash emptied";
    w.emptyLine = "Everything already in the Trash is permanently deleted.";
    w.wouldClear = "Would clear";
    w.wouldTrash = "Would move to the Trash";
    w.wouldReset = "Would reset";
    w.wouldEmpty = "Would empty";
    w.cancel = "Cancel";
    w.cleanAmount = "Clean %1";
    w.notIncluded = "Not included";
    w.nothingSelected = "Nothing selected: choose what to clean with --preselected, --category ID or --item PATH.";
    w.dryRunDone = "Dry run: nothing was changed.";
    w.nothingChanged = "Nothing was changed.";
    w.noTerminal = "Nothing was changed: there is no terminal to confirm on. Pass --yes to clean without asking.";
    w.tipsHeading = "Tips";
    w.inUse = "%1 is open \u2014 quit it to include this";
    w.trashItem = "Everything in the Trash";
    w.trashEntries = "%1 items";
    w.lastOpened = "Last opened %1";
    w.sharedStays = "%1 \u00B7 %2 shared with other folders stays";
    w.refused = "skipped by the safety check";
    w.resetFailed = "the simulator couldn't be reset (is it running?)";
    w.resetUnanswered = "the simulator tool didn't answer in time";
    w.changedWhileRemoved = "it changed while it was being removed";
    w.changedWhileTrashed = "it changed while it was being moved to the Trash";
    w.mountedInside = "another drive is mounted inside it, which is left alone";
    w.mountPoint = "it is another drive mounted in the home folder";
    w.insideMount = "it is inside another drive mounted in the home folder";
    w.trashUnsafe = "the Trash couldn't be reached safely: a link or another drive is in its way";
    w.trashToolSilent = "the Trash tool didn't answer in time";
    w.trashNotOurs = "the Trash couldn't be listed, and the desktop's own tool would empty a different Trash";
    w.otherDrive = "it is on a different drive than the Trash, so it was left where it is";
    w.itemCount = {"%1 item", "%1 items"};
    w.simulatorsReset = {"%1 simulator reset", "%1 simulators reset"};
    w.cleanQuestion = {"Clean %1 item (%2)? [y/N] ", "Clean %1 items (%2)? [y/N] "};
    w.mapUnreadable = {"%1 folder, its size unknown", "%1 folders, their size unknown"};
    return w;
}

std::string fill(std::string_view text, std::string_view first, std::string_view second, std::string_view third) {
    std::string out;
    out.reserve(text.size() + first.size() + second.size() + third.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && (next == '1' || next == '2' || next == '3')) {
            out += next == '1' ? first : next == '2' ? second : third;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string counted(const Plural& plural, std::int64_t count, std::string_view second) {
    return fill(count == 1 ? plural.one : plural.other, std::to_string(count), second);
}

}  // namespace velmora
