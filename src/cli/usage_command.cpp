// `velmora-cli usage`: the map of the home folder (or of a folder in it),
// biggest first, as indented lines or as JSON.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>

#include "cli/commands.h"
#include "cli/encoding.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/report.h"
#include "layouts/words.h"
#include "model/format.h"
#include "model/language.h"
#include "model/text.h"
#include "platform/files.h"
#include "present/presenter.h"
#include "probes/probes.h"
#include "scanner/conventions.h"

namespace velmora::cli {

namespace {

// The help text of --depth in usageOptionDefs() states this number in words, so the two must
// change together.
constexpr int kDefaultDepth = 2;
// TRANSLATORS: %1 is the path given, or the home folder.
constexpr const char* kUnreadable = N_("%1 is not a folder the scan could read");
// TRANSLATORS: %1 is the path given.
constexpr const char* kMounted =
    N_("%1 is another file system mounted inside your home folder; Velmora maps only the home folder's own.");

std::vector<OptionDef> usageOptionDefs() {
    std::vector<OptionDef> defs{{"depth", 0, "N", false, N_("how many levels of folders to show (default 2)")}};
    for (const auto& def : commonOptionDefs()) defs.push_back(def);
    return defs;
}

// One text to translate per paragraph; the program's and the command's names are filled in.
std::string usageHelp(const std::vector<OptionDef>& defs) {
    return present::Presenter::helpPage({
        // TRANSLATORS: %1 is the program and its command ("velmora-cli usage"); PATH is named again in the
        // description below: write it the same way in both.
        .usage = fill(translated("Usage: %1 [PATH] [OPTIONS]"), "velmora-cli usage"),
        .about = {translated("Maps the whole home folder, or the folder PATH in it (absolute, or from the\n"
                             "home folder): each folder's size and share, biggest first, and how much of it\n"
                             "the findings cover. Changes nothing.")},
        .tables = {optionTable(defs)},
        .notes = {translated("Exit status: 0 done, 1 the output could not be written, 2 bad command line.")},
    });
}

// Size and share come before the indent in each row, so both columns stay aligned however deep the
// folder is.
std::string sizeColumn(std::int64_t bytes) { return present::Presenter::rightAligned(formatBytes(bytes), 9); }

std::string shareColumn(std::string share) { return present::Presenter::rightAligned(std::move(share), 5); }

// Appends the folder's own row, then its subfolders' rows, then what is left over. A folder holds
// only its name, so the full path is built on the way down and passed along. `at` must be a valid
// index into map.folders, and children are printed in the order the map holds them.
void folderLines(const UsageMap& map, std::uint32_t at, const std::string& path, int depth, int most,
                 const present::Presenter& presenter, std::string& text) {
    const UsageFolder& folder = map.folders[at];
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    const std::string place = displayPath(path, map.homePath);
    // The share is of the whole map, not of the parent: 2 GB inside a 4 GB folder of a 10 GB map
    // counts as a fifth, not a half. The covered part is measured against the folder's own size.
    const present::MapRowText row = presenter.mapRow(folder.name, place, folder.bytes,
                                                     present::Presenter::covered(folder.findingBytes, folder.bytes),
                                                     map.totalBytes);
    text += sizeColumn(folder.bytes) + "  " + shareColumn(row.share) + "  " + indent + printable(place);
    if (!row.covered.empty()) text += "  (" + row.covered + ")";
    text += "\n";
    // The root is depth 0, so a limit of 0 prints the root's row alone and a limit of 2 prints two
    // levels below it. A folder at the limit gets no rows for the rest either, since its
    // subfolders are not there to add up with.
    if (depth >= most) return;
    for (std::uint32_t child : folder.children)
        folderLines(map, child, pathIn(path, map.folders[child].name), depth + 1, most, presenter, text);
    // Without subfolders there is nothing to split: the folder's own row already gives its size.
    if (folder.children.empty()) return;
    // Every byte in a place: what its subfolders link to together, and the rest.
    for (const auto& [bytes, name] : {std::pair{folder.linkedBytes, presenter.linkedName()},
                                      std::pair{folder.otherBytes, presenter.otherName()}}) {
        // An amount of zero gets no row.
        if (bytes <= 0) continue;
        // The two extra spaces put these rows level with the subfolders, which they complete.
        text += sizeColumn(bytes) + "  " + shareColumn(presenter.share(bytes, map.totalBytes)) + "  " + indent + "  " +
                name + "\n";
    }
}

// Builds the heading above the rows of folderLines(). A map without folders gives empty text.
std::string usageText(const UsageMap& map, const present::Presenter& presenter) {
    if (map.folders.empty()) return {};
    std::string text;
    // The explanations and the snapshots line are printed only for the full home map; a map of one
    // folder is headed by its path and total alone.
    const bool whole = map.rootPath == map.homePath;
    // The escaped bytes are an em dash in UTF-8.
    text += (whole ? std::string(presenter.words().mapTitle) : printable(displayPath(map.rootPath, map.homePath))) +
            " \xE2\x80\x94 " + formatBytes(map.totalBytes) + "\n";
    if (whole) {
        for (const present::Explanation& row : presenter.explanations(map))
            for (const std::string& line : row.terminalLines) text += "  " + line + "\n";
        if (map.snapshots) text += "  " + std::string(presenter.words().mapSnapshots) + "\n";
    }
    text += "\n";
    return text;
}

// A whole number from 0 to 1000, in digits alone: no sign, no spaces.
std::optional<int> depthOf(std::string_view text) {
    unsigned n = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, n);
    // from_chars takes no plus sign or leading space, and no minus for an unsigned type. "12a"
    // parses as 12 but stops before the end, "5000000000" is out of range for a 32-bit unsigned,
    // and "1001" fails the last test. Leading zeros pass: "007" is 7.
    if (text.empty() || error != std::errc() || stop != end || n > 1000) return std::nullopt;
    return static_cast<int>(n);
}

// The map starts at a folder the walk reaches: every name from the home
// folder down to `path` a real folder, never a link (the walk follows none)
// and never another mount (the walk enters none). Where one cannot be looked
// at, the scan tells.
void checkFolderBelow(const std::string& home, const std::string& path, const std::string& given) {
    // The mount that each folder below is compared with. It may be unknown, and then the mount
    // test is skipped.
    const auto homeMount = platform::mountIdAt(AT_FDCWD, home.c_str());
    // Checks one longer prefix per round. For home "/home/a" and path "/home/a/x/y" it looks at
    // "/home/a/x", then at "/home/a/x/y". The path must start with the home folder and a slash;
    // when it is the home folder itself, the loop does not run.
    for (std::size_t end = home.size(); end < path.size();) {
        end = path.find('/', end + 1);
        if (end == std::string::npos) end = path.size();
        const std::string at = path.substr(0, end);
        struct stat st;
        const bool found = ::lstat(at.c_str(), &st) == 0;
        // errno is meaningful only right after the failed lstat(), so it is read before any other
        // call. A refusal such as EACCES proves nothing about the path, so the check ends there
        // without an error.
        if (!found && errno != ENOENT && errno != ENOTDIR) return;
        // Below a file, nothing is.
        const bool last = end == path.size();
        // With a file "notes.txt", the path "notes.txt/x" is reported as not existing, while
        // "notes.txt" alone passes this test and is told below that it is not a folder. A link is
        // let through here for the next test.
        if (!found || (!last && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)))
            // TRANSLATORS: %1 is the path given.
            throw UsageError(fill(translated("%1 does not exist"), printable(given)));
        // lstat() reports the link itself, never its target, so a link would also fail the folder
        // test below. It has to be caught first to get its own message.
        if (S_ISLNK(st.st_mode)) throw UsageError(fill(translated(kUnreadable), printable(given)));
        // TRANSLATORS: %1 is the path given.
        if (!S_ISDIR(st.st_mode)) throw UsageError(fill(translated("%1 is not a folder"), printable(given)));
        // Tested at every level, so a mount halfway down the path is found as well as one at its
        // end. Both ids must be known before they can differ.
        if (const auto mount = platform::mountIdAt(AT_FDCWD, at.c_str()); homeMount && mount && *mount != *homeMount)
            // TRANSLATORS: %1 is the path given (a drive, or another file system, mounted inside the home folder).
            throw UsageError(fill(translated(kMounted), printable(given)));
    }
}

}  // namespace

// Builds the document in two parts: `entries` lists the folders below the root by calling itself,
// which is why it is a named std::function, and the rest describes the map as a whole. The root
// has no entry of its own; its figures are the top-level fields.
Json usageJson(const UsageMap& map, int depth, const Words* outsideWords) {
    const std::function<Json(std::uint32_t, const std::string&, int)> entries = [&](std::uint32_t at,
                                                                                     const std::string& path,
                                                                                     int level) {
        Json list = Json::array();
        // Past the limit the list is empty, not missing, so the deepest folders shown have
        // "entries": [] even when they do have subfolders. The first call passes level 1, so a
        // depth of 0 gives no entries at all.
        if (level > depth) return list;
        for (std::uint32_t child : map.folders[at].children) {
            const UsageFolder& f = map.folders[child];
            const std::string childPath = pathIn(path, f.name);
            // Decided for each entry by itself. The path includes the names above it, so a folder
            // name that is not UTF-8 also has the entries below it escaped, while its siblings
            // stay as they are.
            const PathFields paths{f.name, childPath};
            Json j;
            j["name"] = paths(f.name);
            j["path"] = paths(childPath);
            j["pathEncoding"] = paths.encoding();
            j["bytes"] = f.bytes;
            j["findingBytes"] = f.findingBytes;
            j["linkedBytes"] = f.linkedBytes;
            j["otherBytes"] = f.otherBytes;
            j["entries"] = entries(child, childPath, level + 1);
            list.push_back(std::move(j));
        }
        return list;
    };
    const std::string& home = map.homePath;
    // The top-level paths share one "pathEncoding", so all of them are looked at before the first
    // is written: a single mount point that is not UTF-8 has the home path escaped too. A new
    // top-level path field needs its test here.
    bool escaped = !isUtf8(home) || !isUtf8(map.rootPath);
    for (const auto& point : map.mounts) escaped = escaped || !isUtf8(point);
    for (const auto& path : map.unreadablePaths) escaped = escaped || !isUtf8(path);
    for (const auto& part : map.outside)
        for (const auto& place : part.places) escaped = escaped || !isUtf8(place);
    const PathFields paths(escaped);
    Json mounts = Json::array();
    for (const auto& point : map.mounts) mounts.push_back(paths(point));
    Json unreadable = Json::array();
    for (const auto& path : map.unreadablePaths) unreadable.push_back(paths(path));
    Json held = Json::array();
    // The program's name is not a path field and is not escaped; bytes in it that are not UTF-8
    // are replaced when dump() prints the document.
    for (const auto& h : map.held) held.push_back(Json{{"program", h.program}, {"bytes", h.bytes}});
    Json j;
    j["format"] = 1;
    j["kind"] = "usage";
    j["home"] = paths(home);
    j["pathEncoding"] = paths.encoding();
    j["path"] = map.folders.empty() ? Json(nullptr) : paths(map.rootPath);
    j["totalBytes"] = map.totalBytes;
    j["homeBytes"] = map.homeBytes;
    j["findingBytes"] = map.findingBytes;
    // front() must not be called on an empty vector, hence the test; without folders the figure is
    // 0.
    j["linkedBytes"] = map.folders.empty() ? 0 : map.folders.front().linkedBytes;
    j["outsideHomeBytes"] = present::Presenter::outsideHome(map);
    if (map.disk) {
        j["disk"] = Json{{"totalBytes", map.disk->total},
                         {"usedBytes", map.disk->used},
                         {"reservedBytes", map.disk->reserved},
                         {"setAsideBytes", map.disk->setAside},
                         {"availableBytes", map.disk->available}};
    } else {
        j["disk"] = nullptr;
    }
    // Without words the "outside" key is left out altogether, unlike "disk", which is null when
    // unknown.
    if (outsideWords) {
        const present::Presenter presenter(*outsideWords);
        Json outside = Json::array();
        for (const present::OutsidePartText& part : presenter.outsideParts(map)) {
            Json o;
            o["id"] = part.id;
            o["name"] = part.name;
            Json places = Json::array();
            for (const std::string& place : part.paths) places.push_back(paths(place));
            o["paths"] = std::move(places);
            // Null tells a size that is not known from one that is really 0.
            o["bytes"] = part.known ? Json(part.bytes) : Json(nullptr);
            o["partial"] = part.partial;
            std::string detail;
            // Joins the lines with a newline between them and none at the start: "a" and "b" give
            // "a\nb". No lines at all become null.
            for (const std::string& line : part.details) detail += (detail.empty() ? "" : "\n") + line;
            o["detail"] = detail.empty() ? Json(nullptr) : Json(detail);
            o["command"] = part.command.empty() ? Json(nullptr) : Json(part.command);
            outside.push_back(std::move(o));
        }
        j["outside"] = std::move(outside);
    }
    j["folderCount"] = map.folderCount;
    j["held"] = std::move(held);
    j["mounts"] = std::move(mounts);
    j["unreadableFolders"] = map.unreadableFolders;
    j["unreadablePaths"] = std::move(unreadable);
    j["snapshots"] = map.snapshots;
    // Folder 0 is the root of the map, and it may be indexed only when the map has folders.
    j["entries"] = map.folders.empty() ? Json::array() : entries(0, map.rootPath, 1);
    return j;
}

// The checks run from cheap to costly: the words of the command line, then the path on disk, then
// the scan. Bad input is refused with UsageError before anything is printed.
int runUsage(const std::vector<std::string>& args) {
    const std::vector<OptionDef> defs = usageOptionDefs();
    std::vector<std::string> operands;
    const auto parsed = parseOptions("velmora-cli usage", defs, args, &operands, 1);
    if (auto status = helpOrVersion(parsed, usageHelp(defs))) return *status;
    CommonOptions options;
    int depth = kDefaultDepth;
    for (const auto& option : parsed) {
        // "depth" is not a common option, so it falls through to the test below. If it is given
        // more than once, the last value holds, though each one must be valid.
        if (applyCommonOption(option.def->name, option.value, options)) continue;
        if (std::string_view(option.def->name) == "depth") {
            const auto n = depthOf(option.value);
            if (!n) throw UsageError(translated("--depth needs a whole number from 0 to 1000"));
            depth = *n;
        }
    }
    auto platform = makePlatform(options);
    const std::string& home = platform->homeFolder();
    std::string root = home;
    if (!operands.empty()) {
        root = resolveInHome(operands.front(), home);
        // The slash matters: without it "/home/ab" would pass as being inside "/home/a". The home
        // folder itself is accepted by the first test.
        if (root != home && !root.starts_with(home + "/"))
            // TRANSLATORS: %1 is the path given.
            throw UsageError(fill(translated("%1 is not inside the home folder"), printable(operands.front())));
        // Before the scan, which may take minutes: a mistyped path is told at once.
        checkFolderBelow(home, root, operands.front());
    }
    // Naming the home folder gives the same empty map root as naming nothing. The last argument
    // asks for the disk outside the home folder to be measured too.
    const ScanOutput scan = scanWithProgress(options, *platform, root == home ? std::string() : root, true);
    // Catches what the check before the scan could not tell, such as a folder that may not be
    // read. Past this point the map has at least one folder, which folderLines() relies on when it
    // starts at index 0.
    if (!scan.usage || scan.usage->folders.empty())
        throw UsageError(fill(translated(kUnreadable), printable(operands.empty() ? home : operands.front())));
    const UsageMap& map = *scan.usage;
    if (options.json) {
        standardOutput().write(dump(usageJson(map, depth, &options.profile->words)) + "\n");
    } else {
        const present::Presenter presenter(options.profile->words);
        // Heading and rows are gathered into one text and written together.
        std::string text = usageText(map, presenter);
        folderLines(map, 0, map.rootPath, 0, depth, presenter, text);
        standardOutput().write(text);
    }
    return 0;
}

}  // namespace velmora::cli
