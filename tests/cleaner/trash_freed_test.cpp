// What the Trash item shows is what emptying it frees, to the byte, on a
// real ext4 (a loop image mounted over the fixture home, in a mount
// namespace of the test's own): its entries with what they hold, a file two
// of its entries link to once, each entry's record and the desktop's cache of
// folder sizes; the Trash's own folders stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cleaner/cleaner.h"
#include "cleaner/trash.h"
#include "layouts/profile.h"
#include "scanner/scanner.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/loop_image.h"

namespace velmora::cleaner {
namespace {

namespace fs = std::filesystem;
using testing::FixtureHome;

// Free blocks of the file system holding `folder`, in bytes, every change written out first.
std::optional<std::int64_t> freeBytes(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ::syncfs(fd);
    struct statvfs vfs;
    const bool read = ::fstatvfs(fd, &vfs) == 0;
    ::close(fd);
    if (!read) return std::nullopt;
    return static_cast<std::int64_t>(vfs.f_bfree) * static_cast<std::int64_t>(vfs.f_frsize);
}

// A file of `bytes` bytes of data, written.
void writeFile(const std::string& path, std::size_t bytes) {
    fs::create_directories(fs::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    const std::string data(bytes, 't');
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
}

TEST(TrashOnExt4, EmptyingFreesWhatTheItemShows) {
    if (const auto why = testing::loopImageUnavailable("ext4")) GTEST_SKIP() << *why;
    FixtureHome home;
    const std::string image = home.outside() + "/disk.img";
    const auto outcome = testing::inRootMountNamespace([&]() -> std::string {
        if (!testing::mountLoopImage(image, 96, "ext4", home.path())) return "skip";
        const std::string trash = home.path() + "/.local/share/Trash";
        const testing::FakePlatform platform(home.path());
        const auto now = platform.now();
        auto trashed = [&](const std::string& name, const std::string& from) {
            const std::string record = trash::infoText(home.path() + "/" + from, now);
            const std::string path = trash + "/info/" + name + ".trashinfo";
            fs::create_directories(trash + "/info");
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            (void)!::write(fd, record.data(), record.size());
            ::close(fd);
        };
        writeFile(trash + "/files/report.pdf", 3'000'000);
        trashed("report.pdf", "Documents/report.pdf");
        writeFile(trash + "/files/project/src/main.c", 1'000'000);
        writeFile(trash + "/files/project/README", 10'000);
        fs::create_directories(trash + "/files/project/empty");
        fs::create_symlink("src/main.c", trash + "/files/project/current");
        trashed("project", "project");
        // Two names of one 5 MB file, both trashed.
        writeFile(trash + "/files/video.mp4", 5'000'000);
        fs::create_directories(trash + "/files/clips");
        fs::create_hard_link(trash + "/files/video.mp4", trash + "/files/clips/video.mp4");
        trashed("video.mp4", "video.mp4");
        trashed("clips", "clips");
        writeFile(trash + "/directorysizes", 300);
        // Not the Trash: stays.
        writeFile(home.path() + "/Documents/notes.txt", 20'000);

        const auto before = freeBytes(home.path());
        const ScanOutput scan = scanner::scan(platform, linuxProfile(), {}, {});
        const CleanItem* item = nullptr;
        for (const auto& category : scan.categories)
            if (category.id == "trash" && !category.items.empty()) item = &category.items.front();
        if (!item) return "no Trash item";
        CleanItem chosen = *item;
        chosen.selected = true;
        const CleanResult result = run(platform, {chosen}, linuxProfile());
        const auto after = freeBytes(home.path());
        std::string out;
        if (!before || !after) return "the free space could not be read";
        if (!result.failures.empty()) out += "failed: " + result.failures.front() + "; ";
        if (*after - *before != chosen.bytes)
            out += "shown " + std::to_string(chosen.bytes) + ", freed " + std::to_string(*after - *before) + "; ";
        if (result.removedBytes != chosen.bytes)
            out += "told " + std::to_string(result.removedBytes) + " of " + std::to_string(chosen.bytes) + "; ";
        if (chosen.bytes < 9'000'000 || chosen.bytes > 9'200'000)
            out += "the linked file is not counted once: " + std::to_string(chosen.bytes) + "; ";
        if (chosen.detail != "4 items") out += "detail " + chosen.detail + "; ";
        for (const std::string left : {"files", "info"})
            if (!fs::is_directory(trash + "/" + left) || !fs::is_empty(trash + "/" + left)) out += left + " not empty; ";
        if (!fs::exists(home.path() + "/Documents/notes.txt")) out += "the home lost a file; ";
        return out;
    });
    if (!outcome) GTEST_SKIP() << "no mount namespace could be made here";
    if (*outcome == "skip") GTEST_SKIP() << "no loop device could be had here";
    EXPECT_EQ(*outcome, "");
}

}  // namespace
}  // namespace velmora::cleaner
