// Every text the program shows that is not a finding: the words of the views,
// the tier texts and the few texts of the engine that name the system. One
// table per layout; the Linux one says what differs from the Mac's.
//
// A "%1" (and "%2") in a text is where a figure goes, already formatted.
#pragma once

#include <string>
#include <string_view>

#include "model/layout.h"

namespace velmora {

// name, then what the text is for. The views read them by these names.
#define VELMORA_WORDS(X)                                                                       \
    X(appName)              /* the window title and the wordmark */                            \
    X(menuFile)             /* the menu holding the scan command */                            \
    X(menuScanAgain)        /* the scan command */                                             \
    X(tagline)              /* under the wordmark */                                           \
    X(scanningEyebrow)      /* above the scanning headline */                                  \
    X(scanningHeadline)     /* while the first scan runs */                                    \
    X(scanningReassurance)  /* under the status line */                                        \
    X(findingsEyebrow)      /* above the findings title */                                     \
    X(findingsTitle)        /* the findings page's title */                                    \
    X(findingsIntro)        /* under it */                                                     \
    X(safeTitle)            /* tier titles and descriptions */                                 \
    X(safeDescription)                                                                         \
    X(reviewTitle)                                                                             \
    X(reviewDescription)                                                                       \
    X(cautionTitle)                                                                            \
    X(cautionDescription)                                                                      \
    X(whatHappens)          /* the label beside a category's outcome */                        \
    X(noSize)               /* in place of a size of zero */                                   \
    X(oneItem)              /* a category's count when nothing is selected */                  \
    X(manyItems)                                                                               \
    X(selectedAmount)       /* a category's selected size */                                   \
    X(reveal)               /* the button that shows an item in the file manager */            \
    X(reviewAndClean)       /* the clean button */                                             \
    X(cleaning)                                                                                \
    X(scanning)                                                                                \
    X(selectionSummary)     /* count and size under the clean button */                        \
    X(cleanSpoken)          /* the clean button as a screen reader names it */                 \
    X(busySpoken)           /* the same while busy: its title, then the status line */         \
    X(scanAgain)                                                                               \
    X(freeNow)              /* the disk dial */                                                \
    X(ofTotal)                                                                                 \
    X(afterClean)                                                                              \
    X(legendInUse)          /* the dial's key */                                               \
    X(legendReclaiming)                                                                        \
    X(legendFree)                                                                              \
    X(cleared)              /* the result note */                                              \
    X(movedToTrash)                                                                            \
    X(skipped)                                                                                 \
    X(memoryEyebrow)        /* the memory card */                                              \
    X(memoryHealthy)                                                                           \
    X(memoryBusy)                                                                              \
    X(memoryStrained)                                                                          \
    X(memoryHealthyDetail)                                                                     \
    X(memoryBusyDetail)                                                                        \
    X(memoryStrainedDetail)                                                                    \
    X(memoryUsedOf)                                                                            \
    X(memorySwap)                                                                              \
    X(memorySwapHolding)                                                                       \
    X(memoryNoButton)                                                                          \
    X(restartTitle)         /* the callout when swap has grown large */                        \
    X(restartAmount)                                                                           \
    X(restartText)                                                                             \
    X(accessTitle)          /* the banner when a place could not be read */                    \
    X(accessText)                                                                              \
    X(accessButton)         /* empty: the banner has no button */                              \
    X(tipsTitle)            /* the tips section */                                             \
    X(tipsIntro)                                                                               \
    X(sheetEyebrow)         /* the confirmation sheet */                                       \
    X(sheetTitle)                                                                              \
    X(sheetUnderstand)                                                                         \
    X(sheetFootnote)                                                                           \
    X(cancel)                                                                                  \
    X(cleanAmount)                                                                             \
    X(trashDeclined)        /* a clean's failure when the desktop would not empty the Trash */

struct Words {
#define VELMORA_WORD_FIELD(name) const char* name = "";
    VELMORA_WORDS(VELMORA_WORD_FIELD)
#undef VELMORA_WORD_FIELD
};

const Words& wordsFor(Layout layout);

// Why an item that an open program holds or owns is not selectable: the
// program's name, then this. The same words in every layout.
inline constexpr std::string_view kOpenAppSuffix = " is open \xE2\x80\x94 quit it to include this";
inline std::string inUseReason(std::string_view program) { return std::string(program) + std::string(kOpenAppSuffix); }

}  // namespace velmora
