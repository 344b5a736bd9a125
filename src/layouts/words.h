// Every text the program shows that is not a finding's own data: the words of
// the views, the tier texts, the status lines, the plan, the reasons and
// failures the engine gives, and the command line's result lines. The texts
// every layout speaks are written once, in shared.cpp; each layout's file
// writes the ones only it speaks. Nothing else writes a user-visible text.
//
// A "%1" (and "%2", "%3") in a text is where a figure or a name goes, filled
// in by fill(): whatever is filled in is inserted as it is, never read as a format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// A text with a form for one and a form for any other count. Its count is
// written with the digits grouped as the language spoken groups them
// ("12,345 items"), or, where `plain`, as a plain integer ("12345 items"):
// the macOS layout's counts that its descriptions write so, in English.
struct Plural {
    const char* one = "";
    const char* other = "";
    bool plain = false;
};

// name, then what the text is for. The views read them by these names.
#define VELMORA_WORDS(X)                                                                                    \
    X(appName)              /* the window title and the wordmark */                                          \
    X(programSummary)       /* what the programs do, atop their help */                                      \
    X(menuFile)             /* the menu holding the scan command */                                          \
    X(menuScanAgain)        /* the scan command */                                                           \
    X(tagline)              /* under the wordmark */                                                         \
    X(gettingReady)         /* the status before the first stage */                                          \
    X(cleaningStatus)       /* the status while a clean runs */                                              \
    X(scanningEyebrow)      /* above the scanning headline */                                                \
    X(scanningHeadline)     /* while the first scan runs */                                                  \
    X(scanningReassurance)  /* under the status line */                                                      \
    X(findingsEyebrow)      /* above the findings title */                                                   \
    X(findingsTitle)        /* the findings page's title */                                                  \
    X(findingsIntro)        /* under it */                                                                   \
    X(safeTitle)            /* tier titles and descriptions */                                               \
    X(safeDescription)                                                                                       \
    X(reviewTitle)                                                                                           \
    X(reviewDescription)                                                                                     \
    X(cautionTitle)                                                                                          \
    X(cautionDescription)                                                                                    \
    X(whatHappens)          /* the label beside a category's outcome */                                      \
    X(noSize)               /* in place of a size of zero */                                                 \
    X(selectedAmount)       /* a category's selected size */                                                \
    X(reveal)               /* the button that shows an item in the file manager */                          \
    X(reviewAndClean)       /* the clean button */                                                           \
    X(cleaning)                                                                                              \
    X(scanning)                                                                                              \
    X(busySpoken)           /* the same while busy: its title, then the status line */                       \
    X(scanAgain)                                                                                             \
    X(freeNow)              /* the disk dial */                                                              \
    X(ofTotal)                                                                                               \
    X(afterClean)                                                                                            \
    X(legendInUse)          /* the dial's key */                                                             \
    X(legendReclaiming)                                                                                      \
    X(legendFree)                                                                                            \
    X(cleared)              /* the result note and the command line's result */                              \
    X(movedToTrash)                                                                                          \
    X(memoryEyebrow)        /* the memory card */                                                            \
    X(memoryHealthy)                                                                                         \
    X(memoryBusy)                                                                                            \
    X(memoryStrained)                                                                                        \
    X(memoryHealthyDetail)                                                                                   \
    X(memoryBusyDetail)                                                                                      \
    X(memoryStrainedDetail)                                                                                  \
    X(memoryUsedOf)                                                                                          \
    X(memorySwap)                                                                                            \
    X(memorySwapHolding)                                                                                     \
    X(memoryNoButton)                                                                                        \
    X(restartTitle)         /* the callout when swap has grown large */                                      \
    X(restartAmount)                                                                                         \
    X(restartText)                                                                                           \
    X(accessTitle)          /* the banner when a place could not be read */                                  \
    X(accessText)                                                                                            \
    X(accessButton)         /* empty: the banner has no button */                                            \
    X(tipsTitle)            /* the tips section */                                                           \
    X(mapTitle)             /* the map of the home folder */                                                 \
    X(mapSnapshots)         /* after the caption, when the file system keeps snapshots */                    \
    X(mapHeaderLine)        /* under the findings header: the home folder's size, then mapHeaderLink */      \
    X(mapHeaderLink)        /* its last words, which scroll to the map */                                    \
    X(mapOutside)           /* rows that explain the rest of the disk */                                     \
    X(mapOutsideDetail)                                                                                      \
    X(mapHeld)                                                                                               \
    X(mapReserved)          /* blocks only an administrator may use, never called used */                    \
    X(mapReservedDetail)                                                                                     \
    X(mapLinked)            /* files linked from several of a folder's subfolders */                         \
    X(mapDiskChanged)       /* when files grew while the scan ran */                                         \
    X(outsideMeasuring)     /* while the parts outside the home folder are measured */                       \
    X(outsidePackages)      /* the parts of the disk outside the home folder */                              \
    X(outsideLogs)                                                                                           \
    X(outsideKernels)                                                                                        \
    X(outsideFlatpak)                                                                                        \
    X(outsideSnaps)                                                                                          \
    X(outsideContainers)                                                                                     \
    X(outsideCrashes)                                                                                        \
    X(outsideSwap)                                                                                           \
    X(outsideSwapDetail)                                                                                     \
    X(outsideTemp)                                                                                           \
    X(outsideTempDetail)                                                                                     \
    X(outsideHomes)                                                                                          \
    X(outsideHeld)                                                                                           \
    X(outsideSystem)                                                                                         \
    X(outsideUnknown)       /* a part nothing of which could be read */                                      \
    X(outsidePartial)       /* under a part that could be read in part: its size is at least this */         \
    X(outsideSystemUnread)  /* the rest, where some part could not be read whole */                          \
    X(outsideUnfinished)    /* a part whose measuring ran out of time */                                     \
    X(copyCommand)          /* the button that copies a part's command */                                    \
    X(copiedCommand)        /* the same, once it has copied */                                               \
    X(copyCommandSpoken)    /* as a screen reader names it: the part's name */                               \
    X(figureSpoken)         /* a row as a screen reader names it: its name, then its size */                 \
    X(outsideTipDetail)     /* the tip about the system's own cleanup, once the parts are measured */         \
    X(outsideTipAction)     /* its button, which leads to the parts in the map */                            \
    X(outsideTipOne)        /* the same tip when one part takes space */                                     \
    X(outsideTipPart)       /* a part and its size, in that tip */                                           \
    X(outsideLine)          /* on a terminal: a part's name and size */                                      \
    X(reservedLine)         /* on a terminal: the reserve and its size */                                    \
    X(legendReserved)       /* the dial's key: the blocks kept for the system */                             \
    X(legendSetAside)       /* the dial's key: what the file system keeps for information about files */      \
    X(mapSetAside)          /* btrfs: the space it keeps for information about files, never called used */  \
    X(mapSetAsideDetail)                                                                                     \
    X(setAsideLine)         /* on a terminal: mapSetAside and its size */                                    \
    X(outsideSnapshots)     /* the part of the disk only snapshots keep */                                   \
    X(outsideSnapshotsDetail)                                                                                \
    X(outsideSystemSnapshots) /* under the system's part, where the snapshots' size is not known */          \
    X(heldTipHeld)          /* the tip about space not free yet: a program, what it holds */                  \
    X(heldTipSnapshots)     /* the same tip, where the file system keeps snapshots */                        \
    X(mapHeldLine)          /* a program's name, then what it holds */                                       \
    X(mapMounts)                                                                                             \
    X(mapUnreadableTitle)                                                                                    \
    X(mapMountsLine)        /* on a terminal: mapMounts and a place, as one line */                          \
    X(mapUnreadableLine)    /* on a terminal: mapUnreadableTitle and mapUnreadable, as one line */           \
    X(mapOther)             /* the rest of a folder: its files and the folders too small to list */          \
    X(mapShare)             /* a share of the home folder, in whole percent */                               \
    X(mapCovered)           /* what the findings cover in a folder */                                        \
    X(mapRowSpoken)         /* a row as a screen reader names it: folder, size, share */                     \
    X(mapRowDetail)         /* and describes it: its place, then mapCovered */                               \
    X(tipsIntro)                                                                                             \
    X(sheetEyebrow)         /* the confirmation sheet */                                                     \
    X(sheetTitle)                                                                                            \
    X(sheetUnderstand)                                                                                       \
    X(sheetFootnote)                                                                                         \
    X(hardToUndo)           /* heading of the hard-to-undo block */                                          \
    X(riskyLine)            /* one hard-to-undo category: its title, then its warning */                     \
    X(afterColon)           /* not shown: whether a sentence after a colon keeps its capital */              \
    X(regenTitle)           /* the plan's families: what happens, and why */                                 \
    X(regenLine)                                                                                             \
    X(trashTitle)                                                                                            \
    X(trashLine)                                                                                             \
    X(simsTitle)                                                                                             \
    X(simsLine)                                                                                              \
    X(emulatorsTitle)       /* Android emulators reset, like the simulators */                               \
    X(emulatorsLine)                                                                                         \
    X(emptyTitle)                                                                                            \
    X(emptyLine)                                                                                             \
    X(wouldClear)           /* a dry run's families */                                                       \
    X(wouldTrash)                                                                                            \
    X(wouldReset)                                                                                            \
    X(wouldEmpty)                                                                                            \
    X(cancel)                                                                                                \
    X(cleanAmount)                                                                                           \
    X(notIncluded)          /* the command line: blocked items asked for by path */                          \
    X(nothingSelected)                                                                                       \
    X(dryRunDone)                                                                                            \
    X(nothingChanged)                                                                                        \
    X(noTerminal)                                                                                            \
    X(tipsHeading)                                                                                           \
    X(inUse)                /* a program holds or owns the item: its name */                                 \
    X(xcodeOpen)            /* build files while Xcode runs */                                               \
    X(simulatorRunning)     /* a booted simulator */                                                         \
    X(simulatorDetail)                                                                                       \
    X(systemImage)          /* an unused Android system image, before its API level, tag and processor */    \
    X(poetryEnvironment)    /* a Poetry project's environment, after the project's name */                   \
    X(pipenvEnvironment)    /* a Pipenv project's environment, after the project's name */                   \
    X(trashItem)            /* the Trash's one item */                                                       \
    X(appTrash)             /* an app's own Trash (a snap's): the app's name */                              \
    X(lastUsed)             /* an old version of a developer tool: when its programs last ran */             \
    X(lastOpened)           /* an old download's detail */                                                   \
    X(installersInFolders)  /* the installers' summary: the download folder's name, then the desktop's */    \
    X(installersInFolder)   /* the same where the two are one folder */                                      \
    X(homeFolderNamed)      /* either of them where it is the home folder itself */                          \
    X(sharedStays)          /* an item's detail, then what it shares with folders outside it */              \
    X(sharedNote)           /* the same, under an item on a terminal */                                      \
    X(sharedBlocksStays)    /* an item's detail, then what it shares with other files or a snapshot */       \
    X(sharedBlocksNote)     /* the same, under an item on a terminal */                                      \
    X(compressedAbout)      /* what a compressed item takes, then its size before compression */             \
    X(compressedUnknown)    /* a compressed item whose size after compression is not known */                \
    X(detailMore)           /* an item's detail, then more about it */                                       \
    X(backedUp)             /* a device backup's detail */                                                   \
    X(unknownDate)                                                                                           \
    X(deviceBackup)         /* a backup without a device name */                                             \
    X(failureLine)          /* a failed item's line: its name, then why */                                   \
    X(refused)              /* why an item failed */                                                         \
    X(resetFailed)                                                                                           \
    X(resetUnanswered)                                                                                       \
    X(changedWhileRemoved)                                                                                   \
    X(keptInVersionControl) /* a repository now tracks something inside the item */                          \
    X(changedWhileTrashed)                                                                                   \
    X(mountedInside)                                                                                         \
    X(mountPoint)                                                                                            \
    X(insideMount)                                                                                           \
    X(trashUnsafe)                                                                                           \
    X(trashToolSilent)                                                                                       \
    X(trashNotOurs)                                                                                          \
    X(otherDrive)                                                                                            \
    X(trashDeclined)        /* the desktop would not empty the Trash */

// Texts with a form for each count.
#define VELMORA_PLURALS(X)                                                                                  \
    X(itemCount)            /* a category's count when nothing is selected; a clean's items */               \
    X(simulatorsReset)      /* the command line's result */                                                  \
    X(emulatorsReset)       /* the same for Android emulators */                                             \
    X(cleanQuestion)        /* the command line asks: the count, then the size */                            \
    X(mapCaption)           /* how many folders the map holds, then its size */                              \
    X(mapUnreadable)        /* how many folders could not be read, and that their size is unknown */         \
    X(selectionSummary)     /* count and size under the clean button */                                      \
    X(cleanSpoken)          /* the clean button as a screen reader names it: count, then size */             \
    X(skipped)              /* the result note: how many items were skipped */                               \
    X(trashEntries)         /* the Trash's detail: how many entries it holds */     \
    X(blockedLeftAlone)     /* the command line's result: items asked for that are blocked */

struct Words {
#define VELMORA_WORD_FIELD(name) const char* name = "";
    VELMORA_WORDS(VELMORA_WORD_FIELD)
#undef VELMORA_WORD_FIELD
#define VELMORA_PLURAL_FIELD(name) Plural name;
    VELMORA_PLURALS(VELMORA_PLURAL_FIELD)
#undef VELMORA_PLURAL_FIELD
};

// The text with "%1" replaced by `first`, "%2" by `second` and "%3" by
// `third`, each inserted as it is: a "%" inside them is never read again.
std::string fill(std::string_view text, std::string_view first, std::string_view second = {},
                 std::string_view third = {});

// `sentence` as it reads after a colon in the language of `words`: with a
// small first letter where the language writes one there (afterColon reads
// "after-colon:small"), else as it is. A first word that is a name (another
// capital or a digit in it: "USB", "iCloud", "Wi-Fi") keeps its capital.
std::string afterColon(const Words& words, std::string_view sentence);

// The form of `plural` for `count`, with the count as "%1" and `second` as
// "%2": the one way a count becomes text. A plain integer where the plural
// says so and no translation is spoken, and always for a contract (JSON:
// see writesPlainNumbers()); digits grouped by the language spoken otherwise.
std::string counted(const Plural& plural, std::int64_t count, std::string_view second = {});

}  // namespace velmora
