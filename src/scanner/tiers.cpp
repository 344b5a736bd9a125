/*
 * Picks a tier's title and description from the given layout's words; a value outside the three
 * tiers gets empty strings, not null pointers.
 */
#include "scanner/tiers.h"

#include "model/words.h"

namespace velmora::scanner {

TierText tierText(Risk risk, Layout layout) {
    const Words& w = wordsFor(layout);
    switch (risk) {
        case Risk::safe: return {risk, w.safeTitle, w.safeDescription};
        case Risk::review: return {risk, w.reviewTitle, w.reviewDescription};
        case Risk::caution: return {risk, w.cautionTitle, w.cautionDescription};
    }
    return {risk, "", ""};
}

}  // namespace velmora::scanner
