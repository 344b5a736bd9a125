/*
 * Checks the scan for large files, both with a search tool that prints paths and with the built-in
 * finder that takes over when the tool cannot be run. installSearch registers a script as mdfind
 * before the scan; the scan takes its lines as mere candidates and applies its own rules on place,
 * kind and size. Two measures are at work: the finder goes by a file's length, over 524,288,000
 * bytes, while the scan goes by allocated space, with a limit of 500,000,000. Tests use sparse
 * files to tell the two apart.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "builder_rig.h"

namespace velmora::scanner::test {
namespace {

// A stand-in metadata search: prints the prepared lines, records its arguments.
std::string installSearch(Rig& rig, const std::string& output) {
    std::string answer = rig.home.outside() + "/search-output";
    std::ofstream(answer, std::ios::binary) << output;
    // Writes one argument per line, so that a test can compare the exact call. The exit status of
    // 3 is deliberate: the scan must use the output even though the tool reports a failure.
    std::string tool = rig.script("mdfind", "for a in \"$@\"; do echo \"$a\"; done > '" + rig.home.outside() +
                                                "/search-args'\ncat '" + answer + "'\nexit 3\n");
    rig.platform.tools[platform::Tool::mdfind] = tool;
    return tool;
}

TEST(LargeFilesBuilder, AppliesItsOwnRulesToWhatTheSearchReports) {
    enum Kind { file, folder, link, none };
    struct Row {
        const char* relative;
        Kind kind;
        std::int64_t bytes;
        bool listed;
    };
    // Only the Library at the top of the home is excluded, so Documents/Library/kept.bin is
    // listed. A file lying directly in the home is not, nor is anything below a hidden folder or
    // inside a package folder such as .app or .utm.
    const Row rows[] = {
        {"Movies/film.mov", file, 600'000'000, true},
        // Allocation is in whole blocks, so the limit cannot be met exactly:
        // one fills the first block past 500,000,000 bytes, the other stays a
        // megabyte short (a file this long may take an extent block more).
        {"Movies/just-over.bin", file, 500'002'816, true},
        {"Movies/compressed.bin", file, 499'000'000, false},
        {"top-level.iso", file, 900'000'000, false},
        {"Library/CloudStorage/Dropbox/big.zip", file, 900'000'000, false},
        {"Library/Mobile Documents/big.zip", file, 900'000'000, false},
        {".hidden/big.bin", file, 900'000'000, false},
        {"Documents/.stash/big.bin", file, 900'000'000, false},
        {"Pictures/Photos Library.photoslibrary/originals/big.heic", file, 900'000'000, false},
        {"Applications/Tool.app/Contents/big", file, 900'000'000, false},
        {"VMs/Linux.utm/disk.img", file, 900'000'000, false},
        {"Documents/Library/kept.bin", file, 700'000'000, true},
        {"Movies/folder.mov", folder, 900'000'000, false},
        {"Movies/link.mov", link, 900'000'000, false},
        {"Movies/vanished.mov", none, 0, false},
    };
    Rig rig;
    std::string output;
    std::set<std::string> expected;
    for (const auto& row : rows) {
        const std::string abs = rig.home.at(row.relative);
        switch (row.kind) {
            case file: rig.fileWith(row.relative, row.bytes); break;
            case folder: rig.dirWith(row.relative, row.bytes); break;
            case link: rig.home.symlink(row.relative, rig.home.outside()); break;
            // Nothing is created, yet the path is still printed below, as when a file disappears
            // after the search has indexed it.
            case none: break;
        }
        // The second line feed adds an empty line after each path, which the scan has to skip.
        output += abs + "\n\n";
        if (row.listed) expected.insert(lastComponent(abs));
    }
    // Outside the home folder, a relative line, and a trailing line feed.
    rig.home.reserve("../outside/huge.bin", 900'000'000);
    output += rig.home.outside() + "/huge.bin\nMovies/film.mov\n";
    installSearch(rig, output);

    auto c = scanLargeFiles(rig.ctx());
    std::ifstream args(rig.home.outside() + "/search-args");
    std::stringstream a;
    a << args.rdbuf();
    // 524,288,000 is 500 times 1,048,576, more than the scan's own limit. The script ignores the
    // query and prints what it was given, which is how just-over.bin with 500,002,816 bytes
    // reaches the scan.
    EXPECT_EQ(a.str(), "-onlyin\n" + rig.home.path() + "\nkMDItemFSSize > 524288000\n");

    EXPECT_EQ(c.id, "large");
    EXPECT_EQ(nameSet(c), expected);
    // The set above shows which files are listed; this also fixes the order, by 700, 600 and 500
    // million bytes.
    EXPECT_EQ(namesOf(c), (std::vector<std::string>{"kept.bin", "film.mov", "just-over.bin"}));
    const CleanItem* film = itemNamed(c, "film.mov");
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(film->detail, "~/Movies");
    EXPECT_EQ(film->url, rig.home.at("Movies/film.mov"));
    EXPECT_EQ(film->action, CleanAction::trash());
    EXPECT_FALSE(film->selected);
}

TEST(LargeFilesBuilder, PackageFoldersAreLeftOutInAnyLetterCase) {
    Rig rig;
    std::string output;
    for (const char* rel : {"Pictures/Old.PhotosLibrary/a.heic", "Apps/Thing.APP/blob", "Disks/x.SparseBundle/band"}) {
        rig.fileWith(rel, 900'000'000);
        output += rig.home.at(rel) + "\n";
    }
    installSearch(rig, output);
    EXPECT_TRUE(scanLargeFiles(rig.ctx()).items.empty());
}

TEST(BuiltInLargeFileFinder, WalksLikeTheSearchItStandsFor) {
    Rig rig;
    // One byte over the limit. The finder wants strictly more, so at-limit.bin with exactly
    // 524,288,000 bytes is not found.
    constexpr std::int64_t over = 524'288'001;
    constexpr std::int64_t limit = 524'288'000;
    // Sparse files: a length over the limit with almost nothing allocated.
    rig.home.sparse("Movies/a.bin", over);
    rig.home.sparse("Movies/deep/er/b.bin", over);
    rig.home.sparse("Movies/at-limit.bin", limit);
    // The finder does report a file at the top of the home; leaving those out is the scan's rule,
    // not the finder's.
    rig.home.sparse("top.bin", over);
    rig.home.sparse("Documents/Library/c.bin", over);
    rig.home.sparse(".hidden/d.bin", over);
    rig.home.sparse("Library/e.bin", over);
    rig.home.sparse("Apps/Tool.app/f.bin", over);
    rig.home.sparse("Media/Lib.photoslibrary/g.bin", over);
    // Following either link would report a.bin a second time under another path.
    rig.home.symlink("Movies/link.bin", rig.home.at("Movies/a.bin"));
    rig.home.symlink("Linked", rig.home.at("Movies"));
    // A pipe is neither a regular file nor a folder, and opening one for reading can block, so the
    // walk has to pass over it.
    ASSERT_EQ(::mkfifo(rig.home.at("Movies/pipe").c_str(), 0644), 0);
    // A line feed and a byte that is not valid UTF-8 must come through unchanged. In output with
    // one path per line, this name would break in two.
    const std::string odd = "Movies/line\nfeed \xFF.bin";
    rig.home.sparse(odd, over);

    // Byte order puts capitals before small letters, so Documents and Movies come before top.bin.
    const std::vector<std::string> expected = {rig.home.at("Documents/Library/c.bin"), rig.home.at("Movies/a.bin"),
                                               rig.home.at("Movies/deep/er/b.bin"), rig.home.at(odd),
                                               rig.home.at("top.bin")};
    const HomeSearch search = largeFileSearch(macosProfile());
    // Three threads may finish folders in any order; the result must equal that of one thread.
    for (unsigned threads : {1u, 3u}) {
        Walker walker(threads);
        auto found = [&](const std::string& root) { return HomeIndex::walk(walker, root, search).found().files; };
        // Sorted bytewise, so ties in size keep one order from run to run.
        EXPECT_EQ(found(rig.home.path()), expected) << threads << " threads";
        EXPECT_TRUE(found(rig.home.at("missing")).empty());
    }
    // Added after the first walks, so the unchanged list shows that package extensions are matched
    // in any letter case.
    rig.home.sparse("Media/Up.PHOTOSLIBRARY/h.bin", over);
    Walker walker(1);
    EXPECT_EQ(HomeIndex::walk(walker, rig.home.path(), search).found().files, expected);
}

TEST(LargeFilesBuilder, WithoutASearchToolTheBuiltInFinderAnswers) {
    Rig rig;
    // The path names no file, so starting the tool fails and the scan falls back to its own walk.
    rig.platform.tools[platform::Tool::mdfind] = rig.home.outside() + "/no-mdfind";
    rig.home.reserve("Movies/film.mov", 600'000'000);
    // Both files are 600,000,000 bytes long, so the finder reports both, and the scan then drops
    // this one for its small allocation.
    std::string sparse = rig.home.sparse("Movies/sparse.img", 600'000'000);
    auto c = scanLargeFiles(rig.ctx());
    // The sparse file has the length but not the allocation.
    EXPECT_EQ(namesOf(c), std::vector<std::string>{"film.mov"});
}

TEST(LargeFilesBuilder, ASearchThatDoesNotFinishGivesNoItems) {
    // In the third row the script itself exits at once with 0, but its child keeps the output
    // open, so the end of the output does not arrive in time.
    const std::pair<const char*, std::string> rows[] = {
        {"never exits", "sleep 30\n"},
        {"closes its output and sleeps", "exec >&-\nsleep 30\n"},
        {"leaves a child holding the output", "sleep 30 &\nexit 0\n"},
        {"floods", "yes \"$HOME_FILM\" | head -c 8000000\n"},
    };
    for (const auto& [label, behaviour] : rows) {
        Rig rig;
        const std::string film = rig.fileWith("Movies/film.mov", 600'000'000);
        // The script prints a valid path before it misbehaves. An empty result therefore means
        // that partial output is thrown away, not that nothing was read.
        rig.platform.tools[platform::Tool::mdfind] =
            rig.script("mdfind", "HOME_FILM='" + film + "'\necho \"$HOME_FILM\"\n" + behaviour);
        // Half a second and 1,048,576 bytes: the short time ends the sleeping rows soon, and the
        // flood of 8,000,000 bytes goes past the size.
        rig.platform.limits[platform::ToolTask::listing] = platform::ToolLimits{std::chrono::milliseconds(500), 1 << 20};
        EXPECT_TRUE(scanLargeFiles(rig.ctx()).items.empty()) << label;
    }
}

TEST(LargeFilesBuilder, OnePathOneItem) {
    Rig rig;
    const std::string film = rig.fileWith("Movies/film.mov", 600'000'000);
    const std::string clip = rig.fileWith("Movies/clip.mov", 700'000'000);
    // The same file, printed again, and spelled with a doubled separator and a trailing one;
    // a spelling the rules refuse (through "..") does not hide the plain one after it.
    std::string twice = rig.home.path() + "/Movies//film.mov";
    std::string dotted = rig.home.path() + "/Movies/../Movies/clip.mov";
    installSearch(rig, dotted + "\n" + film + "\n" + clip + "\n" + film + "\n" + twice + "\n" + film + "/\n");
    auto c = scanLargeFiles(rig.ctx());
    // Six printed lines give two items. If the refused spelling were remembered as seen, clip.mov
    // would be missing.
    EXPECT_EQ(namesOf(c), (std::vector<std::string>{"clip.mov", "film.mov"}));
}

TEST(LargeFilesBuilder, AFileThatMentionsTheHomePathAgainKeepsItsComponents) {
    Rig rig;
    // A copy of an old home inside this one: the home's path occurs a second time.
    const std::string copy = "Old" + rig.home.path();
    const std::string deep = rig.fileWith(copy + "/Videos/x.mkv", 545'000'000);
    const std::string direct = rig.fileWith(copy + "/y.mkv", 600'000'000);
    installSearch(rig, deep + "\n" + direct + "\n");
    auto c = scanLargeFiles(rig.ctx());
    ASSERT_EQ(namesOf(c), (std::vector<std::string>{"y.mkv", "x.mkv"}));
    // Only the home path at the front becomes a tilde; its second occurrence belongs to the folder
    // names and has to stay.
    EXPECT_EQ(c.items[0].detail, "~/" + copy);
    EXPECT_EQ(c.items[1].detail, "~/" + copy + "/Videos");
}

}  // namespace
}  // namespace velmora::scanner::test
