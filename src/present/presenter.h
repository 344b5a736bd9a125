// Every text the window and the command line show around the findings, made
// once from a layout's words: the map of the home folder and what explains
// the rest of the disk, the selection and the clean button, the result of a
// clean, the disk dial and the memory card. The views show these texts and
// compose none; the command line prints the same ones. Counts take their
// plural form in every language; names and paths read from the disk are made
// printable here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/words.h"
#include "model/records.h"
#include "present/plan.h"
#include "probes/probes.h"

namespace velmora::present {

// What the clean button says in each state.
enum class Activity { ready, scanning, cleaning };

struct CleanButtonText {
    std::string title;     // "Review & clean", or what is under way
    std::string subtitle;  // the selection's count and size, or the status line
    std::string spoken;    // the button as a screen reader names it
};

// What a clean did, one text each; empty where there is nothing to say.
struct ResultText {
    std::string cleared;
    std::string movedToTrash;
    std::string simulatorsReset;
    std::string emulatorsReset;
    std::string emptiedTrash;
    std::string skipped;  // how many were skipped
};

struct DialText {
    std::string freeLabel;  // above the free figure
    std::string ofTotal;
    std::string afterClean;  // empty when nothing is selected
};

struct MemoryText {
    std::string title;  // its state
    std::string detail;
    std::string usedOfTotal;
    std::string swap;         // empty without swap
    std::string swapHolding;  // empty unless swap has grown large
    std::string restartAmount;
    std::string restartText;
};

// One row of a program's help: an option ("-y, --yes") or a command, and
// what it does.
struct HelpRow {
    std::string name;
    std::string help;
};

// Rows under a heading ("Options:"), the names in a column `width` wide.
struct HelpTable {
    std::string title;
    std::vector<HelpRow> rows;
    std::size_t width = 24;
};

// A program's help page, in the words of the program that shows it.
struct HelpPage {
    std::string usage;               // "Usage: velmora-cli scan [OPTIONS]"
    std::vector<std::string> about;  // paragraphs before the tables
    std::vector<HelpTable> tables;
    std::vector<std::string> notes;  // lines after them
};

// One part of the disk outside the home folder, as its row says it.
struct OutsidePartText {
    std::string id;
    std::string name;
    std::int64_t bytes = 0;              // 0 where unknown
    bool known = false;                  // whether it was measured (in part, where `partial`)
    bool partial = false;                // some of it could not be read: `bytes` is at least what it takes
    std::string figure;                  // its size, or why it is unknown
    std::vector<std::string> places;     // printable
    std::vector<std::string> paths;      // the same places, absolute, as found
    std::vector<std::string> details;    // a line each
    std::string command;                 // what frees it, to copy; empty for none
    std::string copySpoken;              // its copy button, as a screen reader names it
    std::string spoken;                  // as a screen reader names it: name and figure
    std::string spokenDetail;            // and describes it: places, details and command
};

// One row that explains part of the disk the map's folders do not.
struct Explanation {
    enum class Kind { outside, held, reserved, setAside, mounts, unreadable };
    Kind kind = Kind::outside;
    std::string title;
    std::vector<std::string> lines;  // below the title in the window
    std::vector<std::string> paths;  // then these places, set as figures, cut in the middle
    std::string figure;              // its size, where it has one
    std::vector<std::string> terminalLines;  // the same on a terminal, a line each
    std::string spoken;                      // as a screen reader names it: title and figure
    std::string spokenDetail;                // and describes it: the lines below the title
    // The row of what lies outside the home folder opens onto its parts,
    // biggest first, once they are measured; until then it says so.
    bool opens = false;
    std::string status;
    std::vector<OutsidePartText> parts;
};

// The texts of one row of the map: a folder, or the rest of one.
struct MapRowText {
    std::string name;
    std::string share;    // "18 %"
    std::string covered;  // "2.4 GB in findings"; empty when the findings cover nothing
    std::string spoken;   // as a screen reader names it
    std::string detail;   // its place, and what the findings cover in it
};

struct MapCaption {
    std::string caption;     // the home folder's size and how many folders, and the snapshots' sentence
    std::string headerLead;  // the line under the findings header, up to its link
    std::string headerLink;  // the link's words
    std::string headerEnd;   // what follows the link
};

class Presenter {
public:
    explicit Presenter(const Words& words) : words_(words) {}

    const Words& words() const { return words_; }

    // The selection: "3 items · 1.2 GB".
    std::string selection(std::int64_t count, std::int64_t bytes) const;
    // A category's count under its title: how many items it holds while
    // none is selected ("1 item"), else what the selected ones take.
    std::string categoryCount(std::int64_t items, std::int64_t selectedCount, std::int64_t selectedBytes) const;
    CleanButtonText cleanButton(Activity activity, std::string_view status, std::int64_t count,
                                std::int64_t bytes) const;
    // The confirmation sheet's button.
    std::string cleanAmount(std::int64_t bytes) const;
    // Under an item that shares files with folders elsewhere: what stays.
    std::string sharedNote(const CleanItem& item) const;

    ResultText result(const CleanResult& result) const;
    DialText dial(const DiskInfo& disk, std::int64_t selectedBytes) const;
    MemoryText memory(const MemoryInfo& memory) const;

    // The map's caption and the line under the findings header.
    MapCaption mapCaption(const UsageMap& map) const;
    // What explains the rest of the disk, each row only where it has
    // something to say, in the order they are shown.
    std::vector<Explanation> explanations(const UsageMap& map) const;
    // The parts of the disk outside the home folder, biggest first, the
    // system itself (what is in use and no part explains) among them.
    std::vector<OutsidePartText> outsideParts(const UsageMap& map) const;
    // The tip about the system's own cleanup, once the parts are measured:
    // the two largest with their sizes; nothing before.
    std::string outsideTip(const UsageMap& map) const;
    // A row of the map: `place` is its "~/..." place (empty for the rest of
    // a folder), `whole` what the map's shares are of.
    MapRowText mapRow(std::string_view name, std::string_view place, std::int64_t bytes, std::int64_t covered,
                      std::int64_t whole) const;
    // The name of a folder's rest: its own files and the folders too small to list.
    std::string otherName() const;
    // The name of what several of a folder's subfolders link to.
    std::string linkedName() const;
    std::string share(std::int64_t part, std::int64_t whole) const;
    // A place as a row shows it: printable, and no longer than a row can
    // lay out (the beginning and the end of one thousands of folders deep).
    static std::string placeText(std::string_view place);

    // ---- the plan of a clean, as the confirmation sheet and the command line show it
    // What happens to a group's items, what a dry run says will, and why.
    std::string groupTitle(const PlanGroup& group) const;
    std::string groupDryRunTitle(const PlanGroup& group) const;
    std::string groupLine(const PlanGroup& group) const;
    // The group's size when it has one, else its count: "2 MB", "3 items".
    std::string groupAmount(const PlanGroup& group) const;
    // "• Title: warning", nothing after the colon without a warning; the
    // warning starts small where the language writes it so after a colon.
    std::string riskyLine(const RiskyCategory& category) const;
    // The line of an item a clean could not handle: its name, then why.
    std::string failureLine(std::string_view name, std::string_view reason) const;

    // ---- the command line
    // `text` with spaces before it to fill `width` columns on a terminal, one
    // a character: a figure in another language may hold a no-break space.
    static std::string rightAligned(std::string text, std::size_t width);
    // One item: its size, name and path shown from the home folder, why it
    // is blocked when it is, and under it what it shares and keeps.
    std::string itemLine(const CleanItem& item, std::string_view home) const;
    // The findings by tier, the access banner and the tips.
    std::string findingsLines(const ScanOutput& out, std::string_view home) const;
    // The plan: each group with its amount and items, then what is hard to undo.
    std::string planLines(const Plan& plan, bool dryRun, std::string_view home) const;
    // What was asked for and stays out, with why; nothing when nothing does.
    std::string blockedLines(const std::vector<CleanItem>& blocked, std::string_view home) const;
    // What a clean did, a line each, then its failures.
    std::string resultLines(const CleanResult& result) const;
    // A help page: the usage line, what the program does, its options (or
    // commands) in two columns under their heading, and what follows.
    static std::string helpPage(const HelpPage& page);
    // One table's rows alone, in two columns.
    static std::string helpRows(const HelpTable& table);
    // The heading of a program's options, in the language spoken.
    static std::string optionsTitle();

    // What lies on the home folder's disk outside it, from the scan's reading:
    // what is in use less the home folder and the deleted files still held
    // in it, never below zero.
    static std::int64_t outsideHome(const UsageMap& map);
    // What is in use that no part outside the home folder explains: the
    // programs and the system itself. Nothing when the disk grew during the
    // scan beyond what it read (`changed` then says so).
    static std::int64_t systemItself(const UsageMap& map, bool* changed = nullptr);
    // What the findings cover of a row: never less than nothing, never more
    // than the row itself.
    static std::int64_t covered(std::int64_t findingBytes, std::int64_t rowBytes);

private:
    const Words& words_;
};

}  // namespace velmora::present
