#include "scanner/tiers.h"

namespace velmora::scanner {

const TierText& tierText(Risk risk) {
    static const TierText texts[] = {
        {Risk::safe, "Safe to clear",
         "Temporary files your Mac and apps rebuild on their own. Clearing them can't harm anything."},
        {Risk::review, "Your call",
         "Real files and test data. None of it affects macOS, but look before you clear. Nothing here is "
         "pre-selected."},
        {Risk::caution, "Handle with care",
         "Things you might want later. Not dangerous to your Mac, but hard or impossible to get back."},
    };
    return texts[riskId(risk)];
}

}  // namespace velmora::scanner
