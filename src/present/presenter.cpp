/*
 * Turns the figures of scans, maps, memory, plans and results into the texts a window shows and a
 * terminal prints. The methods mostly pick a phrase from words_ and fill in formatted sizes, and
 * none of them changes the presenter. Larger texts are built from smaller ones: systemItself()
 * feeds outsideParts(), which feeds outsideTip() and explanations(), while itemLine() writes the
 * item rows for findings, plans and blocked items. An empty string commonly means "nothing to
 * say", and callers test for it before adding a line.
 */
#include "present/presenter.h"

#include <algorithm>

#include "model/format.h"
#include "model/language.h"
#include "model/text.h"

namespace velmora::present {

namespace {

// What a row lays out of a place, in bytes.
constexpr std::size_t kLongestPlace = 240;

// The separator depends on what is already written, not on the position: an empty first text
// leaves no separator in front of the second.
std::string joined(const std::vector<std::string>& texts, std::string_view between) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out += between;
        out += text;
    }
    return out;
}

}  // namespace

std::string Presenter::selection(std::int64_t count, std::int64_t bytes) const {
    return counted(words_.selectionSummary, count, formatBytes(bytes));
}

std::string Presenter::categoryCount(std::int64_t items, std::int64_t selectedCount, std::int64_t selectedBytes) const {
    // Without a selection the category shows how many items it has; with one, only the selected
    // size, and the selected count serves just to choose between them.
    if (selectedCount < 1) return counted(words_.itemCount, items);
    return fill(words_.selectedAmount, formatBytes(selectedBytes));
}

CleanButtonText Presenter::cleanButton(Activity activity, std::string_view status, std::int64_t count,
                                       std::int64_t bytes) const {
    CleanButtonText out;
    // Only the ready state returns from inside the switch. The two busy states set a title and go
    // on to share the status text below.
    switch (activity) {
        case Activity::ready:
            out.title = words_.reviewAndClean;
            out.subtitle = selection(count, bytes);
            out.spoken = counted(words_.cleanSpoken, count, formatBytes(bytes));
            return out;
        case Activity::scanning: out.title = words_.scanning; break;
        case Activity::cleaning: out.title = words_.cleaning; break;
    }
    out.subtitle = printable(status);
    out.spoken = fill(words_.busySpoken, out.title, out.subtitle);
    return out;
}

std::string Presenter::sharedNote(const CleanItem& item) const {
    // The empty text tells itemLine() to write no second line.
    if (item.sharedBytes <= 0) return {};
    return fill(item.sharesBlocks ? words_.sharedBlocksNote : words_.sharedNote, formatBytes(item.sharedBytes));
}

std::string Presenter::cleanAmount(std::int64_t bytes) const { return fill(words_.cleanAmount, formatBytes(bytes)); }

ResultText Presenter::result(const CleanResult& r) const {
    ResultText out;
    // Filled in even when nothing was removed. The other fields stay empty unless something of
    // their kind happened, and resultLines() skips empty ones.
    out.cleared = fill(words_.cleared, formatBytes(r.removedBytes));
    if (r.trashedBytes >= 1) out.movedToTrash = fill(words_.movedToTrash, formatBytes(r.trashedBytes));
    if (r.simulatorsReset > 0) out.simulatorsReset = counted(words_.simulatorsReset, r.simulatorsReset);
    if (r.emulatorsReset > 0) out.emulatorsReset = counted(words_.emulatorsReset, r.emulatorsReset);
    if (r.emptiedTrash) out.emptiedTrash = words_.emptyTitle;
    // Only the number of failures goes here; resultLines() prints the failures themselves below
    // it.
    if (!r.failures.empty()) out.skipped = counted(words_.skipped, static_cast<std::int64_t>(r.failures.size()));
    return out;
}

DialText Presenter::dial(const DiskInfo& disk, std::int64_t selectedBytes) const {
    DialText out;
    out.freeLabel = words_.freeNow;
    out.ofTotal = fill(words_.ofTotal, formatBytes(disk.total));
    // With 20 GB free and 5 GB selected this says 25 GB. Without a selection it stays empty, as it
    // would only repeat what is free now.
    if (selectedBytes >= 1) out.afterClean = fill(words_.afterClean, formatBytes(disk.free + selectedBytes));
    return out;
}

MemoryText Presenter::memory(const MemoryInfo& m) const {
    MemoryText out;
    switch (m.state()) {
        case MemoryState::busy:
            out.title = words_.memoryBusy;
            out.detail = words_.memoryBusyDetail;
            break;
        case MemoryState::strained:
            out.title = words_.memoryStrained;
            out.detail = words_.memoryStrainedDetail;
            break;
        case MemoryState::healthy:
            out.title = words_.memoryHealthy;
            out.detail = words_.memoryHealthyDetail;
            break;
    }
    out.usedOfTotal = fill(words_.memoryUsedOf, formatBytes(m.used), formatBytes(m.total));
    // The two swap texts have separate tests: any swap in use is mentioned, but the one about what
    // it holds appears only when swapIsLarge() says so. The restart texts below are filled in
    // either way.
    if (m.swap >= 1) out.swap = fill(words_.memorySwap, formatBytes(m.swap));
    if (m.swapIsLarge()) out.swapHolding = fill(words_.memorySwapHolding, formatBytes(m.swap));
    out.restartAmount = fill(words_.restartAmount, formatBytes(m.swap));
    out.restartText = fill(words_.restartText, formatBytes(m.swap));
    return out;
}

MapCaption Presenter::mapCaption(const UsageMap& map) const {
    MapCaption out;
    const std::string size = formatBytes(map.homeBytes);
    out.caption = counted(words_.mapCaption, map.folderCount, size);
    if (map.snapshots) out.caption += std::string(" ") + words_.mapSnapshots;
    // The line's link goes where its "%2" is: the words on either side are
    // filled in apart, so nothing filled in is ever taken for the link.
    const std::string_view line = words_.mapHeaderLine;
    // For "A %1 B %2 C" the lead is made from "A %1 B " and the end from " C". Without a "%2" the
    // whole line becomes the lead and the end stays empty.
    const std::size_t link = line.find("%2");
    out.headerLead = fill(line.substr(0, link), size);
    out.headerLink = words_.mapHeaderLink;
    if (link != std::string_view::npos) out.headerEnd = fill(line.substr(link + 2), size);
    return out;
}

namespace {

// The words of a part of the disk outside the home folder, by its id.
const char* partName(const Words& w, std::string_view id) {
    // An id not listed here gives null, and outsideParts() then leaves that part out, so a new
    // kind of part needs its words added here before it can appear.
    if (id == "packages") return w.outsidePackages;
    if (id == "logs") return w.outsideLogs;
    if (id == "kernels") return w.outsideKernels;
    if (id == "flatpak") return w.outsideFlatpak;
    if (id == "snaps") return w.outsideSnaps;
    if (id == "containers") return w.outsideContainers;
    if (id == "crashes") return w.outsideCrashes;
    if (id == "swap") return w.outsideSwap;
    if (id == "temp") return w.outsideTemp;
    if (id == "homes") return w.outsideHomes;
    if (id == "held") return w.outsideHeld;
    if (id == "system") return w.outsideSystem;
    if (id == "snapshots") return w.outsideSnapshots;
    return nullptr;
}

}  // namespace

// With 100 GB used, 60 GB in the home folder and 5 GB held by programs, 35 GB lie outside. The
// figures can disagree, so a negative difference becomes zero.
std::int64_t Presenter::outsideHome(const UsageMap& map) {
    if (!map.disk) return 0;
    return std::max<std::int64_t>(0, map.disk->used - map.homeBytes - map.heldBytes());
}

std::int64_t Presenter::systemItself(const UsageMap& map, bool* changed) {
    // Starts from the same difference as outsideHome() but without the lower limit, so that a
    // shortfall is still visible when the parts have been taken off.
    std::int64_t rest = map.disk ? map.disk->used - map.homeBytes - map.heldBytes() : 0;
    // A part not measured whole is counted here, as one never read is:
    // what it shows is no figure to add up.
    for (const OutsidePart& part : map.outside)
        if (part.bytes && !part.unfinished) rest -= *part.bytes;
    // Reported before the result is raised to zero, because afterwards "nothing left" and "the
    // parts exceed the total" look alike. With 35 GB outside and parts of 20 and 18 GB, the rest
    // is -3 GB: the flag is set and zero returned.
    if (changed) *changed = rest < 0;
    return std::max<std::int64_t>(0, rest);
}

std::vector<OutsidePartText> Presenter::outsideParts(const UsageMap& map) const {
    std::vector<OutsidePartText> out;
    // Until the measuring is done there are no parts at all; explanations() shows a status in
    // their place.
    if (!map.outsideMeasured) return out;
    auto add = [&](const OutsidePart& part) {
        const char* name = partName(words_, part.id);
        if (!name) return;
        OutsidePartText t;
        t.id = part.id;
        t.name = name;
        // A part whose measuring was cut short counts as unknown even if it carries a figure.
        // systemItself() treats it the same way, so its bytes are not shown here and counted in
        // the rest as well.
        t.known = part.bytes.has_value() && !part.unfinished;
        t.partial = t.known && part.partial;
        // Zero stands for "not known" in the ordering: it sends the part to the end of the list,
        // and outsideTip() drops it.
        t.bytes = t.known ? *part.bytes : 0;
        // The unfinished test comes first, so a figure that is only halfway there is never
        // printed.
        t.figure = part.unfinished ? words_.outsideUnfinished
                   : part.bytes    ? formatBytes(*part.bytes)
                                   : words_.outsideUnknown;
        t.paths = part.places;
        for (const std::string& place : part.places) t.places.push_back(printable(displayPath(place, map.homePath)));
        if (part.id == "swap") t.details.push_back(words_.outsideSwapDetail);
        // The detail speaks of one particular folder, so it is added only when /tmp itself is
        // among the places.
        if (part.id == "temp" && std::find(part.places.begin(), part.places.end(), "/tmp") != part.places.end())
            t.details.push_back(words_.outsideTempDetail);
        if (part.id == "snapshots") t.details.push_back(words_.outsideSnapshotsDetail);
        if (part.partial && !part.unfinished) t.details.push_back(words_.outsidePartial);
        // Where the snapshots' own size is not known, what they keep is in the rest.
        if (part.id == "system" && std::any_of(map.outside.begin(), map.outside.end(), [](const OutsidePart& p) {
                return p.id == "snapshots" && !p.bytes;
            }))
            t.details.push_back(words_.outsideSystemSnapshots);
        for (const HeldSpace& held : part.held)
            t.details.push_back(fill(words_.mapHeldLine, printable(held.program), formatBytes(held.bytes)));
        // Where several places each have their own, one line runs them all.
        t.command = printable(joined(part.commands, "; "));
        // Without a command there is nothing to copy, and the spoken text for copying stays empty.
        if (!t.command.empty()) t.copySpoken = fill(words_.copyCommandSpoken, t.name);
        t.spoken = fill(words_.figureSpoken, t.name, t.figure);
        // Gathers what the row shows below its name, in the order places, details, command, into
        // one spoken line.
        std::vector<std::string> described = t.places;
        described.insert(described.end(), t.details.begin(), t.details.end());
        if (!t.command.empty()) described.push_back(t.command);
        t.spokenDetail = joined(described, " \u00B7 ");
        out.push_back(std::move(t));
    };
    for (const OutsidePart& part : map.outside) add(part);
    // The system is no measured part but what remains after the others, so it is computed here and
    // passed through the same add() to get the same texts.
    OutsidePart system;
    system.id = "system";
    system.bytes = systemItself(map);
    if (*system.bytes > 0) {
        add(system);
        // What could not be read lies in the rest: it says so.
        const bool unread = std::any_of(map.outside.begin(), map.outside.end(), [](const OutsidePart& p) {
            // A part counts as unread when it was measured only in part or has no figure.
            // Snapshots without a figure are excepted, since the system's row already has a detail
            // line about them. Unfinished parts are excepted too.
            return !p.unfinished && (p.partial || (!p.bytes && p.id != "snapshots"));
        });
        if (unread) {
            // add() has just appended the system's row and the sorting comes later, so the last
            // element is that row. Its spoken text was made with the former name and has to be
            // made again.
            OutsidePartText& rest = out.back();
            rest.name = words_.outsideSystemUnread;
            rest.spoken = fill(words_.figureSpoken, rest.name, rest.figure);
        }
    }
    // Biggest first; what could not be measured last, in the order found.
    std::stable_sort(out.begin(), out.end(),
                     [](const OutsidePartText& a, const OutsidePartText& b) { return a.bytes > b.bytes; });
    return out;
}

std::string Presenter::outsideTip(const UsageMap& map) const {
    std::vector<OutsidePartText> parts = outsideParts(map);
    // The system itself is no part anyone frees with a command.
    std::erase_if(parts, [](const OutsidePartText& p) { return p.id == "system" || p.bytes <= 0; });
    // Parts without a known size are gone by now, so a disk with nothing measurable outside the
    // home folder gives no tip.
    if (parts.empty()) return {};
    auto named = [&](const OutsidePartText& p) { return fill(words_.outsideTipPart, p.name, p.figure); };
    if (parts.size() == 1) return fill(words_.outsideTipOne, named(parts[0]));
    // Removing elements keeps the order of outsideParts(), biggest first, so the first two are the
    // two largest.
    return fill(words_.outsideTipDetail, named(parts[0]), named(parts[1]));
}

std::vector<Explanation> Presenter::explanations(const UsageMap& map) const {
    std::vector<Explanation> out;
    // Sets only what the kinds of row have in common. Each block below adds the figure, spoken
    // text, paths or terminal lines it needs, and the order of the blocks is the order of the
    // rows.
    auto row = [](Explanation::Kind kind, std::string title, std::vector<std::string> lines = {}) {
        Explanation e;
        e.kind = kind;
        e.title = std::move(title);
        e.lines = std::move(lines);
        return e;
    };
    const std::string& home = map.homePath;
    if (const std::int64_t outside = outsideHome(map); outside >= 1) {
        Explanation e = row(Explanation::Kind::outside, words_.mapOutside, {words_.mapOutsideDetail});
        e.figure = formatBytes(outside);
        e.opens = true;
        e.spoken = fill(words_.figureSpoken, e.title, e.figure);
        e.spokenDetail = joined(e.lines, " ");
        // The heading comes first because the lines of the parts are appended to it further down.
        e.terminalLines = {e.title + "  " + e.figure};
        if (!map.outsideMeasured) {
            // While measuring goes on, the row has no parts and the terminal gets the heading
            // alone.
            e.status = words_.outsideMeasuring;
        } else {
            bool changed = false;
            // Called only for its flag; the amount itself reaches the row through outsideParts().
            systemItself(map, &changed);
            if (changed) e.status = words_.mapDiskChanged;
            e.parts = outsideParts(map);
            // Indentation shows the nesting in the terminal: two spaces for a part, four for its
            // details, and "$ " in front of a command to type.
            for (const OutsidePartText& part : e.parts) {
                e.terminalLines.push_back("  " + fill(words_.outsideLine, part.name, part.figure));
                for (const std::string& detail : part.details) e.terminalLines.push_back("    " + detail);
                if (!part.command.empty()) e.terminalLines.push_back("    $ " + part.command);
            }
            // The status is a field of its own in the row; a terminal has only lines, so it is
            // repeated there as the last one.
            if (changed) e.terminalLines.push_back("  " + e.status);
        }
        out.push_back(std::move(e));
    }
    if (!map.held.empty()) {
        Explanation e = row(Explanation::Kind::held, words_.mapHeld);
        for (const HeldSpace& held : map.held)
            e.lines.push_back(fill(words_.mapHeldLine, printable(held.program), formatBytes(held.bytes)));
        e.terminalLines = e.lines;
        out.push_back(std::move(e));
    }
    // Reserved and set-aside space are separate rows: a disk may have both, one or neither, and
    // without disk figures both are left out.
    if (map.disk && map.disk->reserved > 0) {
        Explanation e = row(Explanation::Kind::reserved, words_.mapReserved, {words_.mapReservedDetail});
        e.figure = formatBytes(map.disk->reserved);
        e.terminalLines = {fill(words_.reservedLine, e.figure)};
        out.push_back(std::move(e));
    }
    if (map.disk && map.disk->setAside > 0) {
        Explanation e = row(Explanation::Kind::setAside, words_.mapSetAside, {words_.mapSetAsideDetail});
        e.figure = formatBytes(map.disk->setAside);
        e.spoken = fill(words_.figureSpoken, e.title, e.figure);
        e.spokenDetail = joined(e.lines, " ");
        e.terminalLines = {fill(words_.setAsideLine, e.figure)};
        out.push_back(std::move(e));
    }
    if (!map.mounts.empty()) {
        Explanation e = row(Explanation::Kind::mounts, words_.mapMounts);
        for (const std::string& point : map.mounts) {
            e.paths.push_back(printable(displayPath(point, home)));
            // Takes the text just stored, so the window and the terminal name the folder alike.
            e.terminalLines.push_back(fill(words_.mapMountsLine, e.paths.back()));
        }
        out.push_back(std::move(e));
    }
    if (map.unreadableFolders > 0) {
        // The number comes from unreadableFolders, not from the length of the list of paths below.
        Explanation e = row(Explanation::Kind::unreadable, words_.mapUnreadableTitle,
                            {counted(words_.mapUnreadable, map.unreadableFolders)});
        e.terminalLines = {fill(words_.mapUnreadableLine, e.lines.front())};
        // The folders themselves, where the count alone names none.
        for (const std::string& path : map.unreadablePaths) {
            e.paths.push_back(printable(displayPath(path, home)));
            e.terminalLines.push_back("  " + e.paths.back());
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::string Presenter::share(std::int64_t part, std::int64_t whole) const {
    return fill(words_.mapShare, formatPercent(part, whole));
}

// Made printable before it is shortened, so the limit applies to the text as it will be shown.
std::string Presenter::placeText(std::string_view place) { return shortened(printable(place), kLongestPlace); }

// The family holds a pointer to a member of Words, which is read here from this presenter's words.
// The group must have its family set, as planFor() does for the groups it returns.
std::string Presenter::groupTitle(const PlanGroup& group) const { return words_.*(group.family->title); }
std::string Presenter::groupDryRunTitle(const PlanGroup& group) const { return words_.*(group.family->dryRun); }
std::string Presenter::groupLine(const PlanGroup& group) const { return words_.*(group.family->line); }

std::string Presenter::groupAmount(const PlanGroup& group) const {
    // Three empty files have no size worth showing, so the group says how many items it has
    // instead.
    if (group.bytes >= 1) return formatBytes(group.bytes);
    return counted(words_.itemCount, group.count());
}

std::string Presenter::riskyLine(const RiskyCategory& category) const {
    // A category without a warning fills the second place with an empty text, so the title is
    // still listed.
    return fill(words_.riskyLine, category.title, category.warning ? afterColon(words_, *category.warning) : std::string());
}

std::string Presenter::failureLine(std::string_view name, std::string_view reason) const {
    return fill(words_.failureLine, name, reason);
}

std::string Presenter::rightAligned(std::string text, std::size_t width) {
    // Every byte that does not continue a character starts one.
    const auto characters = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // Pads by characters, not bytes: "é" takes two bytes but counts once, so at width 3 it gets
    // two spaces in front. Text already at or over the width is returned unchanged.
    if (characters < width) text.insert(0, width - characters, ' ');
    return text;
}

std::string Presenter::itemLine(const CleanItem& item, std::string_view home) const {
    // Four spaces, a size padded to 8 characters and two more spaces put the name after 14
    // columns, which is why the note about shared space is indented by 14. Changing one means
    // changing the other.
    std::string line = "    " + rightAligned(formatBytes(item.bytes), 8) + "  " + printable(item.name);
    if (item.url) line += "  " + printable(displayPath(*item.url, home));
    if (item.blockedReason) line += "  (" + printable(*item.blockedReason) + ")";
    line += "\n";
    // Its size leaves out what it shares with folders elsewhere: said under it.
    if (const std::string note = sharedNote(item); !note.empty()) line += std::string(14, ' ') + note + "\n";
    return line;
}

// Every text goes through printable(): most are our own words, but the
// names, notes and tips carry what the disk and the running programs said.
std::string Presenter::findingsLines(const ScanOutput& out, std::string_view home) const {
    // The return after the switch is reached only for a value that is none of the named tiers.
    auto tierTitle = [&](Risk risk) {
        switch (risk) {
            case Risk::safe: return words_.safeTitle;
            case Risk::review: return words_.reviewTitle;
            case Risk::caution: return words_.cautionTitle;
        }
        return "";
    };
    std::string text;
    // Going through the tiers outside and the categories inside groups the output by risk, while
    // categories of one tier keep their given order.
    for (Risk tier : kAllRisks) {
        bool heading = false;
        for (const auto& c : out.categories) {
            if (c.risk != tier) continue;
            // The heading waits for the first category of its tier, so a tier without categories
            // prints nothing.
            if (!heading) {
                // The blank line goes between sections only; the first section starts the text
                // directly. The two sections after this loop follow the same rule.
                if (!text.empty()) text += '\n';
                text += printable(tierTitle(tier));
                text += '\n';
                heading = true;
            }
            text += "  " + printable(c.title) + " \xE2\x80\x94 " + formatBytes(c.totalBytes()) + "\n";
            if (c.note) text += "    " + printable(*c.note) + "\n";
            for (const auto& item : c.items) text += itemLine(item, home);
        }
    }
    if (out.needsFullDiskAccess) {
        // The window's banner, in the words of the layout read.
        if (!text.empty()) text += '\n';
        text += printable(words_.accessTitle) + "\n";
        text += "  " + printable(words_.accessText) + "\n";
    }
    if (!out.tips.empty()) {
        if (!text.empty()) text += '\n';
        text += std::string(words_.tipsHeading) + "\n";
        for (const auto& t : out.tips) {
            text += "  " + printable(t.title);
            // A tip without a size shows its title alone, with no dash after it.
            if (t.bytes) text += " \xE2\x80\x94 " + formatBytes(*t.bytes);
            text += "\n    " + printable(t.detail) + "\n";
        }
    }
    return text;
}

std::string Presenter::planLines(const Plan& plan, bool dryRun, std::string_view home) const {
    std::string text;
    for (const auto& g : plan.groups) {
        // A dry run changes only the wording of the titles; amounts and items are the same as for
        // the real run.
        text += printable(dryRun ? groupDryRunTitle(g) : groupTitle(g)) + "  " + groupAmount(g) + "\n";
        for (const CleanItem& item : g.items) text += itemLine(item, home);
    }
    // The warning block follows all groups and appears only when a caution category has something
    // selected.
    if (plan.needsAcknowledgement()) {
        text += "\n" + std::string(words_.hardToUndo) + "\n";
        for (const auto& c : plan.risky) text += "  " + printable(riskyLine(c)) + "\n";
    }
    return text;
}

std::string Presenter::blockedLines(const std::vector<CleanItem>& blocked, std::string_view home) const {
    // Without this, an empty list would print its heading with nothing below.
    if (blocked.empty()) return {};
    std::string text = std::string(words_.notIncluded) + "\n";
    for (const CleanItem& item : blocked) text += itemLine(item, home);
    return text;
}

std::string Presenter::resultLines(const CleanResult& r) const {
    const ResultText said = result(r);
    std::string text;
    // The order of this list is the order of the printed lines. The line about skipped items is
    // last so that the failures stand directly under it.
    for (const std::string* line :
         {&said.cleared, &said.movedToTrash, &said.simulatorsReset, &said.emulatorsReset, &said.emptiedTrash, &said.skipped})
        if (!line->empty()) text += *line + "\n";
    for (const auto& line : r.failures) text += "  " + printable(line) + "\n";
    return text;
}

std::string Presenter::helpRows(const HelpTable& table) {
    std::string text;
    for (const auto& row : table.rows) {
        std::string left = "  " + row.name;
        // The extra 2 is the indent in front of the name. With a width of 10, a name of 6 bytes is
        // padded to 12 columns; a name of 10 or more gets two spaces of its own and its help
        // starts further right. So the width has to include the gap, and names line up only where
        // a byte is a character.
        if (left.size() < table.width + 2) left.resize(table.width + 2, ' ');
        else left += "  ";
        text += left + row.help + "\n";
    }
    return text;
}

// TRANSLATORS: the heading of the options in a program's help.
std::string Presenter::optionsTitle() { return translated("Options:"); }

std::string Presenter::helpPage(const HelpPage& page) {
    // The usage, each paragraph and each table are followed by a blank line, while notes follow
    // one another directly.
    std::string text = page.usage + "\n\n";
    for (const auto& paragraph : page.about) text += paragraph + "\n\n";
    for (const auto& table : page.tables) text += table.title + "\n" + helpRows(table) + "\n";
    for (const auto& note : page.notes) text += note + "\n";
    return text;
}


std::string Presenter::otherName() const { return words_.mapOther; }

std::string Presenter::linkedName() const { return words_.mapLinked; }

// The covered amount is used as given; the function of that name below is what limits it to the
// row's size.
MapRowText Presenter::mapRow(std::string_view name, std::string_view place, std::int64_t bytes, std::int64_t covered,
                             std::int64_t whole) const {
    MapRowText out;
    out.name = printable(name);
    out.share = share(bytes, whole);
    if (covered > 0) out.covered = fill(words_.mapCovered, formatBytes(covered));
    out.spoken = fill(words_.mapRowSpoken, out.name, formatBytes(bytes), out.share);
    const std::string where = placeText(place);
    // With only one of the two texts, that one stands alone, and with neither the detail is empty.
    // The phrase that joins them is used only when both exist.
    if (out.covered.empty() || where.empty())
        out.detail = where.empty() ? out.covered : where;
    else
        out.detail = fill(words_.mapRowDetail, where, out.covered);
    return out;
}

// A finding of 50 MB in a row of 30 MB covers 30 MB, so a row never claims more than its own size.
// A negative row size is raised to zero first, because std::clamp needs an upper limit that is not
// below the lower one.
std::int64_t Presenter::covered(std::int64_t findingBytes, std::int64_t rowBytes) {
    return std::clamp<std::int64_t>(findingBytes, 0, std::max<std::int64_t>(0, rowBytes));
}

}  // namespace velmora::present
