/*
 * Picks the profile for a layout, translates a profile's visible text, matches file names against
 * small patterns and answers lookups by category id or risk. The layout files build their data in
 * English and pass it through localized() once; the lookups then hand out pointers into that
 * stored profile. Ids, symbols and owners stay untranslated because code compares or looks things
 * up by them.
 */
#include "layouts/profile.h"

#include <algorithm>

#include "model/language.h"

namespace velmora {

const LayoutProfile& profileFor(Layout layout) {
    // No default: a new layout must say here which profile describes it.
    switch (layout) {
        case Layout::macos: return macosProfile();
        case Layout::linux: return linuxProfile();
    }
    return macosProfile();  // not reached: every layout is listed above
}

Words localized(Words words) {
// VELMORA_WORDS applies this macro to the names it lists, so a Words field missing from that list
// stays in English.
#define VELMORA_TRANSLATE_WORD(name) words.name = translated(words.name);
    VELMORA_WORDS(VELMORA_TRANSLATE_WORD)
#undef VELMORA_TRANSLATE_WORD
    return words;
}

LayoutProfile localized(LayoutProfile profile) {
    auto text = [](const char*& t) {
        // Optional texts such as a row's warning may be null and stay null, which later tells
        // categoryShell() there is none.
        if (t) t = translated(t);
    };
    for (CategoryEntry& c : profile.catalogue) {
        text(c.title);
        text(c.summary);
        text(c.outcome);
        text(c.warning);
        text(c.unreadable);
    }
    for (Stage& stage : profile.stages) text(stage.status);
    text(profile.gatheringTips);
    for (TipEntry& tip : profile.tips) {
        text(tip.title);
        text(tip.detail);
        text(tip.actionTitle);
    }
    for (NamedPlace& place : profile.toolCaches) text(place.name);
    // An owner is a program's name, matched against what runs: never translated.
    for (auto& cache : profile.ownedCaches) text(cache.name);
    return profile;
}

// The pattern must cover the whole name: * takes one or more characters, # one or more digits, %
// exactly one digit. For "v#" and "v12", v matches, # first takes "1" and fails on the leftover
// "2", then takes "12" and succeeds.
bool nameMatches(std::string_view name, std::string_view pattern) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (pattern.empty()) return name.empty();
    const std::string_view rest = pattern.substr(1);
    switch (pattern.front()) {
        case '*':
            // Starting at one means * does not match an empty stretch.
            for (std::size_t taken = 1; taken <= name.size(); ++taken)
                if (nameMatches(name.substr(taken), rest)) return true;
            return false;
        case '#':
            for (std::size_t taken = 1; taken <= name.size() && isDigit(name[taken - 1]); ++taken)
                if (nameMatches(name.substr(taken), rest)) return true;
            return false;
        case '%': return !name.empty() && isDigit(name.front()) && nameMatches(name.substr(1), rest);
        default: return !name.empty() && name.front() == pattern.front() && nameMatches(name.substr(1), rest);
    }
}

// Returns null for an unknown id; otherwise the pointer lasts as long as the profile's catalogue
// is unchanged.
const CategoryEntry* LayoutProfile::category(std::string_view id) const {
    auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const CategoryEntry& c) { return c.id == id; });
    return it == catalogue.end() ? nullptr : &*it;
}

CleanCategory LayoutProfile::categoryShell(std::string_view id) const {
    CleanCategory c;
    c.id = std::string(id);
    // An unknown id still yields a category, with just its id set.
    if (const CategoryEntry* entry = category(id)) {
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
