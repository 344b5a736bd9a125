#include "layouts/profile.h"

#include <algorithm>

namespace velmora {

const LayoutProfile& profileFor(Layout layout) {
    // No default: a new layout must say here which profile describes it.
    switch (layout) {
        case Layout::macos: return macosProfile();
        case Layout::linux: return linuxProfile();
    }
    return macosProfile();  // not reached: every layout is listed above
}

const CategorySpec* LayoutProfile::category(std::string_view id) const {
    auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const CategorySpec& c) { return c.id == id; });
    return it == catalogue.end() ? nullptr : &*it;
}

CleanCategory LayoutProfile::categoryShell(std::string_view id) const {
    CleanCategory c;
    c.id = std::string(id);
    if (const CategorySpec* entry = category(id)) {
        c.title = entry->title;
        c.symbol = entry->symbol;
        c.risk = entry->risk;
        c.summary = entry->summary;
        c.outcome = entry->outcome;
        if (entry->warning) c.warning = entry->warning;
    }
    return c;
}

const char* LayoutProfile::tierTitle(Risk risk) const {
    switch (risk) {
        case Risk::safe: return words.safeTitle;
        case Risk::review: return words.reviewTitle;
        case Risk::caution: return words.cautionTitle;
    }
    return "";
}

const char* LayoutProfile::tierDescription(Risk risk) const {
    switch (risk) {
        case Risk::safe: return words.safeDescription;
        case Risk::review: return words.reviewDescription;
        case Risk::caution: return words.cautionDescription;
    }
    return "";
}

}  // namespace velmora
