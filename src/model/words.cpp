/*
 * Builds two tables of display text and returns the one that fits a layout. The macOS table is
 * filled field by field; the Linux one starts as a copy of it and overwrites some fields, so a
 * text changed in the first shows up in both unless the second replaces it. Both tables live in
 * static storage and hold plain pointers to string literals, so a pointer read from them stays
 * valid for the whole run.
 */
#include "model/words.h"

namespace velmora {

namespace {

// A field that VELMORA_WORDS lists but this function does not set keeps its default "" without a
// compile error, so a new word needs a line here as well as in the header.
Words macosWords() {
    Words w;
    w.appName = "Velmora";
    w.menuFile = "File";
    w.menuScanAgain = "Scan Again";
    w.tagline = "Quiet upkeep for your Mac";
    w.scanningEyebrow = "Scanning";
    // The line feed is part of the text and fixes where the headline breaks.
    w.scanningHeadline = "Looking around\nyour Mac\u2026";
    w.scanningReassurance = "Read-only. Nothing changes until you say so.";
    w.findingsEyebrow = "Findings";
    w.findingsTitle = "Where your space went";
    // This text says which tier starts out selected, and the tier description below says it again.
    // If that rule changes, both texts have to follow, here and in the Linux table.
    w.findingsIntro =
        "Everything below can be cleared without hurting macOS. It's sorted by how much thought each one "
        "deserves. Safe items are pre-selected; nothing else is.";
    w.safeTitle = "Safe to clear";
    w.safeDescription = "Temporary files your Mac and apps rebuild on their own. Clearing them can't harm anything.";
    w.reviewTitle = "Your call";
    w.reviewDescription =
        "Real files and test data. None of it affects macOS, but look before you clear. Nothing here is "
        "pre-selected.";
    w.cautionTitle = "Handle with care";
    w.cautionDescription = "Things you might want later. Not dangerous to your Mac, but hard or impossible to get back.";
    w.whatHappens = "What happens";
    w.noSize = "\u2014";
    // Singular and plural are two whole texts, since putting in a figure cannot change the noun: 1
    // gives "1 item", 3 gives "3 items".
    w.oneItem = "%1 item";
    w.manyItems = "%1 items";
    w.selectedAmount = "%1 selected";
    w.reveal = "Show in Finder";
    w.reviewAndClean = "Review & clean";
    w.cleaning = "Cleaning\u2026";
    w.scanning = "Scanning\u2026";
    // The count goes in first and the size second: "3" and "1.2 GB" give "3 items · 1.2 GB".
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
    w.memoryHealthyDetail =
        "Nothing to do. macOS fills spare memory with cache on purpose and hands it back instantly when an app "
        "needs it.";
    w.memoryBusyDetail = "Still fine. If things feel sluggish, quit apps you're not using.";
    w.memoryStrainedDetail =
        "Quit an app or two you aren't using (browsers with many tabs are the usual cause), or restart.";
    w.memoryUsedOf = "%1 of %2";
    w.memorySwap = "swap %1";
    w.memorySwapHolding = "Swap is holding %1 of disk. Restart to get it back.";
    w.memoryNoButton = "No \u201Cfree up RAM\u201D button, on purpose.";
    w.restartTitle = "Biggest win: restart your Mac";
    w.restartAmount = "\u2248 %1";
    w.restartText =
        "When apps need more memory than you have, macOS parks the overflow on your drive as swap files. Yours "
        "have grown to %1. A normal restart clears them. It's safe, and nothing else here comes close.";
    w.accessTitle = "A couple of places are locked by macOS privacy";
    w.accessText =
        "To measure the Trash and check for iPhone backups, Velmora needs Full Disk Access. Optional \u2014 "
        "everything else works without it.";
    w.accessButton = "Open Settings";
    w.tipsTitle = "Worth knowing";
    w.tipsIntro = "Big space users Velmora deliberately doesn't touch, and the right way to shrink them.";
    w.sheetEyebrow = "Before anything changes";
    w.sheetTitle = "Here's exactly what happens";
    w.sheetUnderstand = "I understand and want to continue";
    w.sheetFootnote = "Your Mac's system files are never touched. Velmora only works inside your home folder.";
    w.cancel = "Cancel";
    w.cleanAmount = "Clean %1";
    w.trashDeclined = "Finder declined";
    return w;
}

// The same program on a Linux home: only what names the system differs.
Words linuxWords() {
    // The copy is by value, so the assignments below leave the macOS table alone. Whatever is not
    // assigned keeps the macOS wording; a macOS text that newly mentions the Mac or Finder
    // therefore needs its own line here.
    Words w = macosWords();
    w.tagline = "Quiet upkeep for your computer";
    w.scanningHeadline = "Looking around\nyour computer\u2026";
    w.findingsIntro =
        "Everything below can be cleared without hurting your system. It's sorted by how much thought each one "
        "deserves. Safe items are pre-selected; nothing else is.";
    w.safeDescription =
        "Temporary files your computer and apps rebuild on their own. Clearing them can't harm anything.";
    w.reviewDescription =
        "Real files and test data. None of it affects your system, but look before you clear. Nothing here is "
        "pre-selected.";
    w.cautionDescription =
        "Things you might want later. Not dangerous to your computer, but hard or impossible to get back.";
    w.reveal = "Show in Files";
    w.memoryHealthyDetail =
        "Nothing to do. Linux fills spare memory with cache on purpose and hands it back instantly when an app "
        "needs it.";
    w.restartTitle = "Biggest win: restart your computer";
    // A replacement text has to carry the same placeholders as the one it replaces. Without the %1
    // the swap size would have no place to go.
    w.restartText =
        "When apps need more memory than you have, Linux parks the overflow on your drive as swap files. Yours "
        "have grown to %1. A normal restart clears them. It's safe, and nothing else here comes close.";
    w.accessTitle = "A folder couldn't be read";
    w.accessText = "Velmora can't look inside your Trash, so its size is unknown. Check that folder's permissions.";
    // If this line were left out, the copy would keep "Open Settings" from the macOS table.
    w.accessButton = "";
    w.sheetFootnote = "Your system files are never touched. Velmora only works inside your home folder.";
    w.trashDeclined = "the Trash couldn't be emptied";
    return w;
}

}  // namespace

// Both tables are built on the first call, whichever layout is asked for, and C++ makes that
// initialisation happen once even with several threads. Later calls return the same objects, so
// callers may hold on to the reference.
const Words& wordsFor(Layout layout) {
    static const Words macos = macosWords();
    static const Words linux = linuxWords();
    // A layout other than linux gets the macOS words.
    return layout == Layout::linux ? linux : macos;
}

}  // namespace velmora
