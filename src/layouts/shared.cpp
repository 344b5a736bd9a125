// The words every layout speaks. A text written here is not written again in
// a layout's file; a layout's file writes only what it alone says.
#include "layouts/shared.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "layouts/profile.h"
#include "model/format.h"
#include "model/language.h"

namespace velmora {

namespace shared {

const char* const appCaches = N_("App caches");
const char* const appCachesSummary = N_("Scratch files apps keep to load things faster");
const char* const logs = N_("Logs & crash reports");
const char* const logsSummary = N_("Diagnostic records apps write as they run");
const char* const logsOutcome =
    N_("Old diagnostic logs are deleted. Apps start fresh ones automatically. You'd only want these if you were "
    "actively troubleshooting a crash with support.");
const char* const toolCaches = N_("Developer tool caches");
const char* const toolCachesOutcome =
    N_("Deleted. Tools download what they need again the next time they run, so the next install may take a little "
    "longer.");
const char* const installers = N_("Leftover installers");
const char* const oldDownloads = N_("Old downloads");
const char* const oldDownloadsSummary = N_("Downloads you haven't opened in 90+ days");
const char* const oldDownloadsOutcome =
    N_("Moved to the Trash, so you can drag anything back out. Only files over 5 MB are listed.");
const char* const largeFiles = N_("Very large files");
const char* const largeFilesSummary = N_("Single files over 500 MB in your home folder");
const char* const trash = N_("Empty the Trash");
const char* const trashSummary = N_("Space isn't actually freed until the Trash is emptied");
const char* const trashOutcome = N_("Everything in the Trash is permanently deleted.");
const char* const trashWarning = N_("This is the one step that can't be undone. Peek inside the Trash first if you're unsure.");

const char* const npmCache = N_("npm package cache");
const char* const yarnCache = N_("Yarn cache");
const char* const gradleCache = N_("Gradle cache");

const char* const readingAppCaches = N_("Reading app caches");
const char* const readingLogs = N_("Reading logs");
const char* const checkingToolCaches = N_("Checking developer caches");
const char* const lookingAtDownloads = N_("Looking at Downloads");
const char* const findingLargeFiles = N_("Finding very large files");
const char* const checkingTheTrash = N_("Checking the Trash");
const char* const gatheringTips = N_("Gathering tips");

}  // namespace shared

Words sharedWords() { return localized(sharedEnglishWords()); }

Words sharedEnglishWords() {
    Words w;
    w.appName = "Velmora";  // the name, in every language
    w.programSummary = N_("Shows where the space in your home folder went and clears what is safe to clear.");
    w.menuFile = NC_("menu", "File");
    w.menuScanAgain = N_("Scan Again");
    w.gettingReady = N_("Getting ready");
    w.cleaningStatus = N_("Cleaning");
    w.scanningEyebrow = N_("Scanning");
    w.scanningReassurance = N_("Read-only. Nothing changes until you say so.");
    w.findingsEyebrow = N_("Findings");
    w.findingsTitle = N_("Where your space went");
    w.safeTitle = N_("Safe to clear");
    w.reviewTitle = N_("Your call");
    w.cautionTitle = N_("Handle with care");
    w.whatHappens = N_("What happens");
    w.noSize = "\u2014";
    // TRANSLATORS: %1 is a size ("720.4 MB").
    w.selectedAmount = N_("%1 selected");
    w.reviewAndClean = N_("Review & clean");
    w.cleaning = N_("Cleaning\u2026");
    w.scanning = N_("Scanning\u2026");
    // TRANSLATORS: read by a screen reader: %1 is the button's title, %2 the status line.
    w.busySpoken = N_("%1, %2");
    w.scanAgain = N_("Scan again");
    w.freeNow = N_("Free now");
    // TRANSLATORS: %1 is the disk's size ("1 TB").
    w.ofTotal = N_("of %1");
    // TRANSLATORS: %1 is the free space after the clean.
    w.afterClean = N_("\u2192 %1 after");
    w.legendInUse = NC_("disk dial", "In use");
    w.legendReclaiming = N_("Reclaiming");
    w.legendFree = NC_("disk dial", "Free");
    w.legendReserved = NC_("disk dial", "Reserved");
    w.legendSetAside = NC_("disk dial", "Set aside");
    w.mapSetAside = N_("Set aside by the file system for information about your files");
    w.mapSetAsideDetail = N_("Space btrfs keeps for information about your files. Files can't use it.");
    // TRANSLATORS: on a terminal: %1 is a size.
    w.setAsideLine = N_("Set aside by the file system for information about your files: %1");
    w.outsideSnapshots = N_("Snapshots");
    w.outsideSnapshotsDetail = N_("Old copies of files kept by the file system's snapshots");
    w.outsideSystemSnapshots = N_("Includes the old copies of files the snapshots keep");
    // TRANSLATORS: %1 is the name of a program, %2 a size.
    w.heldTipHeld = N_("%1 still holds %2 of deleted files from your home folder open. That space comes back when it "
                       "closes: restart it to get it back.");
    w.heldTipSnapshots = N_("Your file system keeps snapshots: deleted files give their space back only when the "
                            "snapshots that hold them expire. Clear old snapshots to get it back.");
    // TRANSLATORS: %1 is a size.
    w.cleared = N_("Cleared %1");
    // TRANSLATORS: %1 is a size.
    w.movedToTrash = N_("%1 moved to the Trash. Empty it to free that space too.");
    w.memoryEyebrow = N_("Memory");
    w.memoryHealthy = N_("Healthy");
    w.memoryBusy = N_("Getting busy");
    w.memoryStrained = N_("Under strain");
    w.memoryBusyDetail = N_("Still fine. If things feel sluggish, quit apps you're not using.");
    w.memoryStrainedDetail =
        N_("Quit an app or two you aren't using (browsers with many tabs are the usual cause), or restart.");
    // TRANSLATORS: %1 is the memory in use, %2 all of it ("6 GB of 16 GB").
    w.memoryUsedOf = N_("%1 of %2");
    // TRANSLATORS: %1 is a size; shown small, keep it short.
    w.memorySwap = N_("swap %1");
    w.memorySwapHolding = N_("Swap is holding %1 of disk. Restart to get it back.");
    w.memoryNoButton = N_("No \u201Cfree up RAM\u201D button, on purpose.");
    w.restartAmount = N_("\u2248 %1");
    w.tipsTitle = N_("Worth knowing");
    w.tipsIntro = N_("Big space users Velmora deliberately doesn't touch, and the right way to shrink them.");
    w.mapTitle = N_("Everything in your home folder");
    w.mapSnapshots = N_("Deleted files come back as free space only when the snapshots that hold them expire.");
    // TRANSLATORS: %1 is the home folder's size, %2 the link (the next text) that scrolls to the map.
    w.mapHeaderLine = N_("That's what can go. The rest of the %1 in your home folder is %2.");
    w.mapHeaderLink = N_("mapped below");
    w.mapOutside = N_("Outside your home folder");
    w.mapOutsideDetail = N_("The system, programs installed for everyone, and other users");
    w.mapHeld = N_("Held by programs that are still running");
    w.mapReserved = N_("Kept free for the system");
    w.mapReservedDetail = N_("Blocks the file system keeps for the administrator. They are never in use, and only "
                             "an administrator can fill them.");
    w.mapLinked = N_("Linked from several folders here");
    w.mapDiskChanged = N_("The disk changed during the scan.");
    w.outsideMeasuring = N_("Measuring what lies outside your home folder\u2026");
    w.outsidePackages = N_("Package caches");
    w.outsideLogs = N_("System logs");
    w.outsideKernels = N_("Old kernels");
    w.outsideFlatpak = N_("Flatpak apps and runtimes for everyone");
    w.outsideSnaps = N_("Snap packages");
    w.outsideContainers = N_("Containers and their images");
    w.outsideCrashes = N_("Crash reports");
    w.outsideSwap = N_("Swap file");
    w.outsideSwapDetail = N_("Used as memory by the system");
    w.outsideTemp = N_("Temporary files");
    w.outsideTempDetail = N_("Cleared when the computer restarts");
    w.outsideHomes = N_("Other people's home folders");
    w.outsideHeld = N_("Deleted files still held by running programs");
    w.outsideSystem = N_("Programs and the system itself");
    w.outsideUnknown = N_("size unknown \u2014 reading it needs administrator rights");
    w.outsidePartial = N_("at least this much \u2014 part of it needs administrator rights to read");
    w.outsideSystemUnread = N_("Programs, the system and what couldn't be read");
    w.outsideUnfinished = N_("size unknown \u2014 measuring it took too long");
    w.copyCommand = NC_("button", "Copy");
    w.copiedCommand = N_("Copied");
    // TRANSLATORS: read by a screen reader: %1 is a part of the disk ("Package caches").
    w.copyCommandSpoken = N_("Copy the command that frees %1");
    w.figureSpoken = N_("%1, %2");
    // TRANSLATORS: %1 and %2 are parts of the disk with their sizes ("Package caches (2.1 GB)").
    w.outsideTipDetail = N_("Outside your home folder, %1 and %2 take the most. The map lists every part there with "
                            "the command that frees it; Velmora leaves them to you.");
    w.outsideTipAction = N_("Show in the map");
    // TRANSLATORS: %1 is a part of the disk with its size ("Package caches (2.1 GB)").
    w.outsideTipOne = N_("Outside your home folder, %1 takes the most. The map lists every part there with the "
                         "command that frees it; Velmora leaves them to you.");
    // TRANSLATORS: %1 is a part of the disk, %2 its size.
    w.outsideTipPart = N_("%1 (%2)");
    // TRANSLATORS: on a terminal: %1 is a part of the disk, %2 its size.
    w.outsideLine = N_("%1: %2");
    // TRANSLATORS: on a terminal: %1 is a size.
    w.reservedLine = N_("Kept free for the system: %1");
    // TRANSLATORS: %1 is a program's name, %2 a size.
    w.mapHeldLine = N_("%1 still holds %2 of deleted files \u2014 quit it to get the space back");
    w.mapMounts = N_("Other drives mounted inside");
    w.mapUnreadableTitle = N_("Couldn't be read");
    // TRANSLATORS: on a terminal: %1 is the place of a drive mounted inside the home folder ("~/usb").
    w.mapMountsLine = N_("Other drives mounted inside: %1");
    // TRANSLATORS: on a terminal: %1 is how many folders could not be read ("2 folders, their size unknown").
    w.mapUnreadableLine = N_("Couldn't be read: %1");
    w.mapOther = N_("Everything else in it");
    // TRANSLATORS: a share of the home folder: %1 is a whole number of percent.
    w.mapShare = N_("%1 %");
    w.mapCovered = N_("%1 in findings");
    // TRANSLATORS: read by a screen reader: %1 a folder's name, %2 its size, %3 its share.
    w.mapRowSpoken = N_("%1, %2, %3 of your home folder");
    // TRANSLATORS: a map row's description: %1 its place, %2 what the findings cover in it.
    w.mapRowDetail = N_("%1 \u00B7 %2");
    w.sheetEyebrow = N_("Before anything changes");
    w.sheetTitle = N_("Here's exactly what happens");
    w.sheetUnderstand = N_("I understand and want to continue");
    w.hardToUndo = N_("You picked something that's hard to undo");
    // TRANSLATORS: %1 is a category's title, %2 its warning, a sentence, which starts as the next text says.
    w.riskyLine = N_("\u2022 %1: %2");
    // TRANSLATORS: not shown. How a sentence after a colon starts in your language: write after-colon:small
    // where it starts with a small letter (French, Spanish: its first letter is then made small, unless its
    // first word is a name such as USB or iCloud), after-colon:capital where it keeps its capital (English, German).
    w.afterColon = N_("after-colon:capital");
    w.regenTitle = N_("Cleared for good");
    w.regenLine =
        N_("Caches, logs and build files. They rebuild themselves, so they're deleted directly \u2014 that's what actually "
        "frees the space.");
    w.trashTitle = N_("Moved to the Trash");
    w.trashLine =
        N_("Your files. Drag anything back out if you change your mind. The space frees up when you empty the Trash.");
    w.simsTitle = N_("Simulators reset");
    w.simsLine = N_("Test apps and data inside these simulators are erased. The simulators stay.");
    w.emptyTitle = N_("Trash emptied");
    w.emptyLine = N_("Everything already in the Trash is permanently deleted.");
    w.wouldClear = N_("Would clear");
    w.wouldTrash = N_("Would move to the Trash");
    w.wouldReset = N_("Would reset");
    w.wouldEmpty = N_("Would empty");
    w.cancel = NC_("button", "Cancel");
    // TRANSLATORS: the confirm button: %1 is a size.
    w.cleanAmount = N_("Clean %1");
    w.notIncluded = N_("Not included");
    w.nothingSelected = N_("Nothing selected: choose what to clean with --preselected, --category ID or --item PATH.");
    w.dryRunDone = N_("Dry run: nothing was changed.");
    w.nothingChanged = N_("Nothing was changed.");
    w.noTerminal = N_("Nothing was changed: there is no terminal to confirm on. Pass --yes to clean without asking.");
    w.tipsHeading = N_("Tips");
    // TRANSLATORS: %1 is the name of a program.
    w.inUse = N_("%1 is open \u2014 quit it to include this");
    w.trashItem = N_("Everything in the Trash");
    // TRANSLATORS: %1 is a date.
    w.lastOpened = N_("Last opened %1");
    // TRANSLATORS: %1 is the item's own detail, %2 a size.
    w.sharedStays = N_("%1 \u00B7 %2 of it is also linked from other folders and stays");
    // TRANSLATORS: under an item on a terminal: %1 is a size.
    w.sharedNote = N_("%1 of it is also linked from other folders and stays");
    // TRANSLATORS: %1 is the item's own detail, %2 a size.
    w.sharedBlocksStays = N_("%1 \u00B7 %2 of it is shared with other files or a snapshot and stays");
    // TRANSLATORS: under an item on a terminal: %1 is a size.
    w.sharedBlocksNote = N_("%1 of it is shared with other files or a snapshot and stays");
    // TRANSLATORS: %1 is what a compressed item takes on disk, %2 its size before compression.
    w.compressedAbout = N_("About %1 on disk after compression (%2 before)");
    w.compressedUnknown = N_("Size before compression: it takes less on disk");
    // TRANSLATORS: %1 is an item's detail, %2 more about it.
    w.detailMore = N_("%1 \u00B7 %2");
    // TRANSLATORS: a line of what a clean could not do: %1 is an item's name, %2 why.
    w.failureLine = N_("%1: %2");
    w.refused = N_("skipped by the safety check");
    w.resetFailed = N_("the simulator couldn't be reset (is it running?)");
    w.resetUnanswered = N_("the simulator tool didn't answer in time");
    w.changedWhileRemoved = N_("it changed while it was being removed");
    w.changedWhileTrashed = N_("it changed while it was being moved to the Trash");
    w.mountedInside = N_("another drive is mounted inside it, which is left alone");
    w.mountPoint = N_("it is another drive mounted in the home folder");
    w.insideMount = N_("it is inside another drive mounted in the home folder");
    w.trashUnsafe = N_("the Trash couldn't be reached safely: a link or another drive is in its way");
    w.trashToolSilent = N_("the Trash tool didn't answer in time");
    w.trashNotOurs = N_("the Trash couldn't be listed, and the desktop's own tool would empty a different Trash");
    w.otherDrive = N_("it is on a different drive than the Trash, so it was left where it is");
    w.itemCount = NP_("%1 item", "%1 items");
    w.simulatorsReset = NP_("%1 simulator reset", "%1 simulators reset");
    // TRANSLATORS: the command line asks; %1 is how many items, %2 their size; y and N are the keys the terminal takes.
    w.cleanQuestion = NP_("Clean %1 item (%2)? [y/N] ", "Clean %1 items (%2)? [y/N] ");
    // TRANSLATORS: %1 is how many folders (already written with its separators), %2 the home folder's size.
    w.mapCaption = NP_("%2 in %1 folder. What the findings above cover is marked; nothing here is selected or cleared "
                       "\u2014 open a folder to decide.",
                       "%2 in %1 folders. What the findings above cover is marked; nothing here is selected or cleared "
                       "\u2014 open a folder to decide.");
    w.mapUnreadable = NP_("%1 folder, its size unknown", "%1 folders, their size unknown");
    // TRANSLATORS: under the clean button: %1 is how many items, %2 their size. Keep it short: the sidebar is narrow.
    w.selectionSummary = NP_("%1 item \u00B7 %2", "%1 items \u00B7 %2");
    // TRANSLATORS: read by a screen reader: %1 is how many items, %2 their size.
    w.cleanSpoken = NP_("Review & clean, %1 item, %2", "Review & clean, %1 items, %2");
    // TRANSLATORS: the result of a clean: %1 is how many items were skipped.
    w.skipped = NP_("%1 skipped", "%1 skipped");
    // TRANSLATORS: what the Trash holds: %1 is how many entries.
    w.trashEntries = NP_("%1 item", "%1 items");
    w.blockedLeftAlone =
        // TRANSLATORS: the command line's result, after the list of blocked items with why; %1 is how many.
        NP_("%1 item asked for is blocked and was left alone.", "%1 items asked for are blocked and were left alone.");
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

std::string afterColon(const Words& words, std::string_view sentence) {
    if (std::string_view(words.afterColon) != "after-colon:small" || sentence.empty()) return std::string(sentence);
    const auto* text = reinterpret_cast<const std::uint8_t*>(sentence.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(sentence.size(), INT32_MAX));
    std::int32_t at = 0;
    UChar32 first = 0;
    U8_NEXT(text, at, length, first);
    if (first < 0 || !u_isupper(first)) return std::string(sentence);
    const std::int32_t rest = at;
    for (std::int32_t i = rest; i < length;) {
        UChar32 c = 0;
        U8_NEXT(text, i, length, c);
        if (c < 0 || u_isUWhiteSpace(c)) break;
        if (u_isupper(c) || u_istitle(c) || u_isdigit(c)) return std::string(sentence);
    }
    std::string out;
    const UChar32 small = u_tolower(first);
    char buffer[U8_MAX_LENGTH];
    std::int32_t size = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), size, U8_MAX_LENGTH, small, error);
    if (error) return std::string(sentence);
    out.append(buffer, static_cast<std::size_t>(size));
    out.append(sentence.substr(static_cast<std::size_t>(rest)));
    return out;
}

std::string counted(const Plural& plural, std::int64_t count, std::string_view second) {
    const bool plain = writesPlainNumbers() || (plural.plain && !speaksTranslation());
    return fill(translatedCount(plural.one, plural.other, static_cast<std::uint64_t>(count < 0 ? -count : count)),
                plain ? std::to_string(count) : formatCount(count), second);
}

}  // namespace velmora
