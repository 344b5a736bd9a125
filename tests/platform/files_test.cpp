/*
 * Exercises the file helpers against real files, links, FIFOs and folders made in a FixtureHome
 * that each test sets up for itself, and the line and mount table parsers against literal text.
 * Most tests are tables whose rows keep apart results that are easily confused, such as an empty
 * answer and no answer. Descriptors are held in Fd, whose own test comes first, and are handed to
 * the helpers that work on an open folder. The test of an unreadable folder gives up privileges
 * and is skipped where that cannot be done.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/lines.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"

namespace velmora::platform {
namespace {

using velmora::testing::FixtureHome;

// Reading the descriptor flags changes nothing and fails once the number is closed. The answer
// counts only until the next open, which may hand out the same number again.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Fd, ClosesWhatItHoldsExactlyOnce) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        // Ownership goes from first to second by construction and to third by assignment. When the
        // scope ends, three objects are destroyed but just one still holds the number.
        Fd first(raw);
        Fd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), raw);
        Fd third;
        third = std::move(second);
        // Checked inside the scope: a move that closed its source's descriptor would show here,
        // while the check after the scope could not tell an early close from a proper one.
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        Fd kept(raw);
        EXPECT_EQ(kept.release(), raw);
        EXPECT_FALSE(kept);
    }
    // release gave the number back to the caller, so the destructor of kept must leave it open.
    // The same open descriptor is used again below as the one that reset closes.
    EXPECT_TRUE(isOpen(raw));

    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    {
        Fd held(raw);
        held.reset(other);  // closes the first, holds the second
        EXPECT_FALSE(isOpen(raw));
        EXPECT_TRUE(isOpen(other));
    }
    EXPECT_FALSE(isOpen(other));
}

TEST(ReadFile, ReadsWithinItsLimitsAndRefusesWhatItMust) {
    FixtureHome home;
    home.write("text", "line one\nline two\n");
    home.write("empty", "");
    home.write("ten", "0123456789");
    home.dir("folder");
    // No writer ever opens this FIFO. A plain blocking open for reading would wait for one without
    // end, so the rows that use it also show that readFile does not wait.
    ASSERT_EQ(::mkfifo(home.at("fifo").c_str(), 0644), 0);
    home.symlink("link", home.at("ten"));

    // In expected, nullopt means the read was refused or failed, and an empty string means it
    // worked and found nothing.
    struct Row {
        const char* name;
        std::string path;
        ReadLimits limits;
        std::optional<std::string> expected;
    };
    // The ten byte file marks the edge of the limit: 10 lets it through whole, 9 refuses it rather
    // than cutting it, and 4 with keepStart returns "0123". The FIFO reads as empty without
    // regularOnly and is refused with it. The endless device must stop at its limit of 100 and
    // report nothing.
    const Row rows[] = {
        {"a text", home.at("text"), {}, "line one\nline two\n"},
        {"an empty file", home.at("empty"), {.regularOnly = true}, ""},
        {"exactly the limit", home.at("ten"), {.limit = 10, .regularOnly = true}, "0123456789"},
        {"one byte over the limit", home.at("ten"), {.limit = 9}, std::nullopt},
        {"over the limit, regular files only", home.at("ten"), {.limit = 9, .regularOnly = true}, std::nullopt},
        {"the start of a longer file", home.at("ten"), {.limit = 4, .keepStart = true}, "0123"},
        {"the start, regular files only", home.at("ten"), {.limit = 4, .keepStart = true, .regularOnly = true},
         "0123"},
        {"through a link", home.at("link"), {.regularOnly = true}, "0123456789"},
        {"nothing there", home.at("missing"), {}, std::nullopt},
        {"a folder", home.at("folder"), {}, std::nullopt},
        {"a FIFO nobody writes, regular files only", home.at("fifo"), {.regularOnly = true}, std::nullopt},
        {"a FIFO nobody writes", home.at("fifo"), {}, ""},
        {"a device, regular files only", "/dev/zero", {.regularOnly = true}, std::nullopt},
        {"an endless device", "/dev/zero", {.limit = 100}, std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(readFile(AT_FDCWD, row.path.c_str(), row.limits), row.expected) << row.name;
    // Files that report a length of 0 are read to their end.
    const auto stat = readFile(AT_FDCWD, "/proc/self/stat", {.regularOnly = true});
    ASSERT_TRUE(stat);
    // The line begins with the process id and a space. For process 123 the first 3 + 1 = 4
    // characters are compared with "123 ", so a longer id that starts with the same digits would
    // not pass.
    EXPECT_EQ(stat->substr(0, std::to_string(::getpid()).size() + 1), std::to_string(::getpid()) + " ");

    // Relative to a held folder.
    const Fd folder(::open(home.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    // The bare name "ten" resolves against the held descriptor, not against the working directory
    // of the test.
    EXPECT_EQ(readFile(folder.get(), "ten", {}), "0123456789");
}

TEST(ReadFile, LeavesTheAccessTimeAsItWas) {
    FixtureHome home;
    home.write("note", "content");
    // An access time older than the modification time is updated by any
    // read on a file system mounted with the usual relatime.
    const timespec times[2] = {{1'000'000, 0}, {UTIME_NOW, UTIME_NOW}};
    // The first time is the access time, set to 1,000,000 seconds after the epoch; the second is
    // the modification time, set to now. This order is the one in which relatime would update the
    // access time on a read.
    ASSERT_EQ(::utimensat(AT_FDCWD, home.at("note").c_str(), times, 0), 0);
    // The content is compared too, so that an access time left alone because nothing was read
    // cannot pass for success.
    EXPECT_EQ(readFile(AT_FDCWD, home.at("note").c_str(), {.regularOnly = true}), "content");
    struct stat st;
    ASSERT_EQ(::stat(home.at("note").c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1'000'000);
}

TEST(ForEachEntry, ListsEveryEntryButDotAndDotDotWithItsType) {
    FixtureHome home;
    home.file("list/file", 10);
    home.dir("list/folder");
    home.symlink("list/link", home.at("list/file"));
    ASSERT_EQ(::mkfifo(home.at("list/fifo").c_str(), 0644), 0);
    // 2000 names cannot fit into the 1024 byte buffer used below, so an entry lost or repeated
    // between two rounds would show in the count.
    for (int i = 0; i < 2000; ++i) home.file("list/many/entry-" + std::to_string(i));

    // A buffer much smaller than the listing makes it take many rounds.
    char buffer[1024];
    std::map<std::string, unsigned char> seen;
    const Fd list(::open(home.at("list").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(list);
    // The callback gets a name and a DT_ type for each entry; storing them in a map makes the
    // comparison independent of the order in which the file system lists them. The result is 0 on
    // success and an errno value otherwise.
    EXPECT_EQ(forEachEntry(list.get(), buffer, sizeof buffer, [&](const char* name, unsigned char type) {
                  seen[name] = type;
              }),
              0);
    std::map<std::string, unsigned char> expected{
        {"fifo", DT_FIFO}, {"file", DT_REG}, {"folder", DT_DIR}, {"link", DT_LNK}, {"many", DT_DIR}};
    // Some file systems do not say what an entry is; then every type reads DT_UNKNOWN.
    if (seen.contains("file") && seen.at("file") == DT_UNKNOWN) {
        for (auto& entry : expected) entry.second = DT_UNKNOWN;
    }
    EXPECT_EQ(seen, expected);

    std::size_t count = 0;
    const Fd many(::open(home.at("list/many").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(forEachEntry(many.get(), buffer, sizeof buffer, [&](const char*, unsigned char) { ++count; }), 0);
    // A map would hide an entry reported twice, so this listing is counted instead.
    EXPECT_EQ(count, 2000u);

    // What cannot be listed says why.
    const Fd file(::open(home.at("list/file").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(forEachEntry(file.get(), buffer, sizeof buffer, [&](const char*, unsigned char) { ++count; }), ENOTDIR);
    // The count still stands at 2000, which shows that the failed listing did not call back even
    // once.
    EXPECT_EQ(count, 2000u);
}

// Copies each line into a string, so that the rows can compare whole vectors by value.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : Lines(text)) out.emplace_back(line);
    return out;
}

TEST(Lines, SplitsOnLineFeedsOnly) {
    using V = std::vector<std::string>;
    struct Row {
        const char* text;
        V expected;
    };
    // A line feed ends a line and does not begin another: "one\n" is one line, "\n\n" is two empty
    // ones, and empty text has none. A carriage return is kept as part of its line.
    const Row rows[] = {
        {"", {}},
        {"\n", {""}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\n\ntwo\n", {"one", "", "two"}},
        {"\n\n", {"", ""}},
        {"crlf\r\nend", {"crlf\r", "end"}},
    };
    for (const auto& row : rows) EXPECT_EQ(linesOf(row.text), row.expected) << '"' << row.text << '"';
    // Bytes that are not text, NUL included, stay in their line.
    EXPECT_EQ(linesOf(std::string_view("a\0b\n\xff", 5)), (V{std::string("a\0b", 3), "\xff"}));
}

TEST(ParseMountPoints, ReadsTheFifthFieldUnescaped) {
    // The table writes awkward characters as a backslash and three octal digits: \040 is a space,
    // \011 a tab and \134 the backslash itself. Lines with too few fields are passed over, and the
    // last line counts although no line feed ends it.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:35 / /home/user/My\\040Drive rw - fuse x rw\n"
        "41 22 0:36 / /tab\\011and\\134back rw - tmpfs tmpfs rw\n"
        "\n"
        "short line\n"
        "42 22 0:37 / /last rw - tmpfs tmpfs rw";
    EXPECT_EQ(parseMountPoints(text),
              (std::vector<std::string>{"/", "/home/user/My Drive", "/tab\tand\\back", "/last"}));
}

// The file system a mount shows: "/" and "/home" as two subvolumes of one
// btrfs show one device; a mount the table does not list shows none.
TEST(ParseMountDevice, ReadsTheThirdFieldOfTheMountsLine) {
    // The damaged lines each fail in their own way: one is blank, one has a single word, one has
    // an id that is no number, one has a third field without a colon, and the last ends before its
    // third field.
    const std::string text =
        "22 1 0:44 /@ / rw,relatime shared:1 - btrfs /dev/vda3 rw,subvol=/@\n"
        "40 22 0:44 /@home /home rw,relatime shared:2 - btrfs /dev/vda3 rw,subvol=/@home\n"
        "41 22 8:1 / /boot rw - ext4 /dev/vda1 rw\n"
        "\n"
        "bad\n"
        "x 22 0:50 / /odd rw - tmpfs tmpfs rw\n"
        "43 22 nodevice\n"
        "44 22";
    EXPECT_EQ(parseMountDevice(text, 22), "0:44");
    EXPECT_EQ(parseMountDevice(text, 40), "0:44");
    EXPECT_EQ(parseMountDevice(text, 41), "8:1");
    EXPECT_EQ(parseMountDevice(text, 43), std::nullopt);
    EXPECT_EQ(parseMountDevice(text, 44), std::nullopt);
    // Several ids in the text begin with 4, but none is 4: the whole id has to match, not its
    // first digits.
    EXPECT_EQ(parseMountDevice(text, 4), std::nullopt);
    EXPECT_EQ(parseMountDevice("", 22), std::nullopt);
}

// A mount's own options, the sixth field of its line: where a folder's file
// system does not record when files are read ("noatime").
TEST(ParseMountOptions, ReadsTheMountsOwnOptions) {
    // The second line has noatime only after the separator, among the options of the file system,
    // while the mount itself says relatime. The third ends after its fifth field and so has no
    // options to give.
    const std::string text =
        "22 1 0:44 /@ / rw,noatime,space_cache shared:1 - btrfs /dev/vda3 rw,subvol=/@\n"
        "40 22 0:44 /@home /home rw,relatime shared:2 - btrfs /dev/vda3 rw,noatime\n"
        "41 22 8:1 / /boot\n"
        "bad\n";
    EXPECT_EQ(parseMountOptions(text, 22), "rw,noatime,space_cache");
    EXPECT_EQ(parseMountOptions(text, 40), "rw,relatime");
    EXPECT_EQ(parseMountOptions(text, 41), std::nullopt);
    EXPECT_EQ(parseMountOptions(text, 7), std::nullopt);
    EXPECT_EQ(parseMountOptions("", 22), std::nullopt);
}

TEST(ListChildren, TellsMissingEmptyAndUnreadableApart) {
    FixtureHome home;
    home.file("junkOnly/.DS_Store", 10);
    home.file("junkOnly/.localized", 0);
    home.file("mixed/.DS_Store", 10);
    home.file("mixed/.hidden", 10);
    home.file("mixed/visible", 10);
    home.dir("mixed/folder");
    home.dir("empty");
    home.file("aFile", 10);
    home.symlink("linkToMixed", home.at("mixed"));
    home.symlink("dangling", home.at("nothing"));

    struct Row {
        const char* name;
        std::string path;
        std::optional<std::vector<std::string>> expected;
    };
    // Nothing there, a dangling link, an empty folder and one with only junk all give an empty
    // list; something that is there but cannot be listed gives nullopt. The children are spelled
    // below the path asked for, so a link in it stays unresolved and a trailing slash is not
    // doubled.
    const Row rows[] = {
        {"missing", home.at("missing"), std::vector<std::string>{}},
        {"dangling link", home.at("dangling"), std::vector<std::string>{}},
        {"only junk", home.at("junkOnly"), std::vector<std::string>{}},
        {"empty", home.at("empty"), std::vector<std::string>{}},
        {"a regular file", home.at("aFile"), std::nullopt},
        {"mixed", home.at("mixed"),
         std::vector<std::string>{home.at("mixed/.hidden"), home.at("mixed/folder"), home.at("mixed/visible")}},
        {"through a link", home.at("linkToMixed"),
         std::vector<std::string>{home.at("linkToMixed/.hidden"), home.at("linkToMixed/folder"),
                                  home.at("linkToMixed/visible")}},
        {"trailing slash", home.at("mixed") + "/",
         std::vector<std::string>{home.at("mixed/.hidden"), home.at("mixed/folder"), home.at("mixed/visible")}},
    };
    for (const auto& row : rows) {
        auto got = listChildren(row.path);
        // The order of a folder's entries is up to the file system. The expected lists are written
        // in sorted order, so the result is sorted before it is compared.
        if (got) std::sort(got->begin(), got->end());
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

TEST(ListChildren, AnUnreadableFolderIsAbsent) {
    FixtureHome home;
    home.file("locked/inside", 10);
    ::chmod(home.at("locked").c_str(), 0);
    home.letOthersIn();
    // The superuser may list a folder of mode 0, so the call has to run without privileges to meet
    // a refusal. The outcome is passed back as text and checked outside.
    auto result = velmora::testing::withoutPrivileges([&] {
        auto children = listChildren(home.at("locked"));
        return std::string(children ? "listed" : "absent");
    });
    if (!result) GTEST_SKIP() << "cannot give up privileges here";
    EXPECT_EQ(*result, "absent");
}

TEST(ResourceFlag, ReadsTheEntryItselfAndIsFalseWhenUnreadable) {
    FixtureHome home;
    home.dir("folder");
    home.file("file", 10);
    home.symlink("linkToFolder", home.at("folder"));
    home.symlink("dangling", home.at("nothing"));

    struct Row {
        const char* name;
        std::string path;
        bool link;
        bool directory;
        bool exists;
    };
    // Both resource flags look at the entry itself, so a link to a folder is a link and no
    // directory. fileExists follows links instead: the dangling link is a link that does not
    // exist.
    const Row rows[] = {
        {"missing", home.at("missing"), false, false, false},
        {"folder", home.at("folder"), false, true, true},
        {"file", home.at("file"), false, false, true},
        {"link to a folder", home.at("linkToFolder"), true, false, true},
        {"dangling link", home.at("dangling"), true, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(resourceFlag(row.path, ResourceKey::isSymbolicLink), row.link) << row.name;
        EXPECT_EQ(resourceFlag(row.path, ResourceKey::isDirectory), row.directory) << row.name;
        EXPECT_EQ(fileExists(row.path), row.exists) << row.name;
    }
}

TEST(IsExecutableFile, OnlyARegularFileThisProcessMayRun) {
    FixtureHome home;
    const std::string tool = home.file("bin/tool", 10);
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    const std::string plain = home.file("bin/plain", 10);
    ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
    const std::string folder = home.dir("bin/folder");
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    home.symlink("bin/link", tool);
    home.symlink("bin/dangling", home.at("bin/nothing"));

    struct Row {
        const char* name;
        std::string path;
        bool expected;
    };
    // The folder has execute bits too, where they mean that it may be searched, so the bits alone
    // do not decide. The plain file has none at all, which keeps the answer false even for root.
    const Row rows[] = {
        {"an executable file", tool, true},
        {"a link to one", home.at("bin/link"), true},
        {"a file without execute bits", plain, false},
        {"a searchable folder", folder, false},
        {"a dangling link", home.at("bin/dangling"), false},
        {"nothing there", home.at("bin/missing"), false},
    };
    for (const auto& row : rows) EXPECT_EQ(isExecutableFile(row.path), row.expected) << row.name;
}

TEST(HasValidCachedirTag, OnlyTheSignatureInARealFile) {
    FixtureHome home;
    // The signature is 43 characters, the 11 of "Signature: " and 32 hex digits. The "short" row
    // keeps 42 of them, one less than needed, while "bare" has all 43 and nothing after them, not
    // even a line feed.
    const std::string signature = "Signature: 8a477f597d28d172789f06886806bc55";
    home.write("valid/CACHEDIR.TAG", signature + "\n# This file is a cache directory tag.\n");
    home.write("bare/CACHEDIR.TAG", signature);
    home.write("short/CACHEDIR.TAG", signature.substr(0, 42));
    home.write("wrong/CACHEDIR.TAG", "Signature: 0000000000000000000000000000000\n");
    home.write("elsewhere/real.tag", signature);
    // The link leads to a file with the right signature, yet the row expects false: the tag has to
    // be a regular file in the folder itself.
    home.symlink("linked/CACHEDIR.TAG", home.at("elsewhere/real.tag"));
    home.dir("folder/CACHEDIR.TAG");
    home.dir("none");

    const std::pair<const char*, bool> rows[] = {
        {"valid", true}, {"bare", true},    {"short", false}, {"wrong", false},
        {"linked", false}, {"folder", false}, {"none", false},
    };
    for (const auto& [folder, expected] : rows) {
        const Fd fd(::open(home.at(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(fd) << folder;
        EXPECT_EQ(hasValidCachedirTag(fd.get()), expected) << folder;
    }
}

}  // namespace
}  // namespace velmora::platform
