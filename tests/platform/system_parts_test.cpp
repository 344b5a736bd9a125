/*
 * Checks which parts of a Linux system are reported beside the user's own home, and with which
 * commands. The swap table's parser is tested alone on literal text, while the platform runs on a
 * small tree of folders, files and links that a fixture holds and that is passed as the system's
 * root. One helper turns a found part into a line of text with that root cut off, so the expected
 * results read as plain system paths. The tree, its proc/swaps included, has to be complete before
 * the platform is asked, because the answer depends on what exists there.
 */
#include "platform/system_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux_platform.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"

using namespace velmora::platform;
using velmora::testing::FixtureHome;
namespace fs = std::filesystem;

namespace {

TEST(SwapFiles, ListsFilesNotPartitionsNorDeletedOnes) {
    const std::string header = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
    // The table writes special characters in octal, so \040 must come back as a space, \011 as a
    // tab and \134 as a backslash. A path ending in an escaped " (deleted)" is dropped, and
    // /var/../swapfile is given in its normal form, /swapfile. Empty text, blank lines, a path
    // with no type and a relative path give no entry and no error.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {header, {}},
        {header + "/swapfile                               file\t\t2097148\t\t0\t\t-2\n", {"/swapfile"}},
        {header + "/dev/vda3                               partition\t999\t\t0\t\t-3\n", {}},
        {header + "/dev/zram0                              partition\t999\t\t0\t\t100\n", {}},
        {header + "/swap/file\\040one\\011tab\\134slash file 4 0 -2\n", {"/swap/file one\ttab\\slash"}},
        {header + "/old\\040(deleted)                       file\t\t64\t\t0\t\t-4\n", {}},
        {header + "/var/../swapfile file 1 0 -2\n/second file 1 0 -3\n", {"/swapfile", "/second"}},
        {"relative/swap file 1 0 -2\n/no-type\n\n   \n", {}},
    };
    for (const auto& [text, files] : cases) EXPECT_EQ(swapFiles(text), files) << text;
}

// A part as one line, its places from the fixture's root.
std::string describe(const SystemPart& part, const std::string& root) {
    // The pieces stand in a fixed order: id, places, a bar, commands, then the flags. A part
    // without commands therefore ends in the bar, as in "temp: /tmp |".
    std::string text = part.id + ":";
    // The slash after the root is part of the test, so a sibling folder whose name merely begins
    // like the root's does not pass. Cutting only the root's own length keeps the leading slash. A
    // place elsewhere is marked instead of cut, which makes the comparison fail with the full path
    // visible.
    for (const auto& place : part.places)
        text += " " + (place.starts_with(root + "/") ? place.substr(root.size()) : "OUTSIDE " + place);
    text += " |";
    for (const auto& command : part.commands) text += " " + command + ";";
    if (part.commandPerPlace) text += " each";
    if (part.partlyUnlisted) text += " unlisted";
    // The folder has to lie below the root, since the root's length is cut off its front without a
    // test. The condition is printed, not evaluated: the expected lines carry it even where the
    // tree has no /var/log/journal.
    if (part.commandsWhen)
        text += " when " + part.commandsWhen->folder.substr(root.size()) + " > " +
                std::to_string(part.commandsWhen->moreThan);
    return text;
}

// Which places the Linux platform finds of each part in a system's "/" that
// a fixture stands for, and the commands that free them. Entries are made
// below the root: "path/" a folder, "path -> target" a link, else a file.
TEST(LinuxPlatform, SystemPartsAreFoundBelowTheRoot) {
    const std::string running = "6.1.0-21-amd64";
    // Only /swapfile and "/swap two" may be reported. The others fail for one reason each: vda3 is
    // a partition, "gone (deleted)" is marked as deleted although the first case creates a file of
    // that very name, /missing is never created, and /swapdir is a folder.
    const std::string swaps =
        "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
        "/swapfile file 4 0 -2\n"
        "/dev/vda3 partition 4 0 -3\n"
        "/swap\\040two file 4 0 -4\n"
        "/gone\\040(deleted) file 4 0 -5\n"
        "/missing file 4 0 -6\n"
        "/swapdir file 4 0 -7\n";
    struct Case {
        const char* label;
        std::vector<std::string> entries;
        const char* home;  // from the root
        std::string kernel;
        std::vector<std::string> parts;
    };
    // The kernel cases fix when a release counts as old. With 6.1.0-21-amd64 running,
    // 6.1.0-18-amd64 is listed, but 6.1.0-22-amd64, 6.1.0-21-cloud-amd64 and modules without an
    // image in /boot are not. The apt command for kernels appears only where usr/bin/apt exists.
    // The limit for the logs, 209715200, is 200 * 1024 * 1024 bytes, the 200M of its command.
    const std::vector<Case> cases = {
        {"every part",
         {"var/cache/apt/archives/", "var/cache/dnf/", "var/cache/pacman/pkg/", "var/cache/zypp/packages/",
          "var/log/", "boot/vmlinuz-" + running, "boot/initrd.img-" + running, "usr/lib/modules/" + running + "/",
          "boot/vmlinuz-6.1.0-18-amd64", "boot/initrd.img-6.1.0-18-amd64", "boot/grub/", "boot/efi-2/",
          "usr/lib/modules/6.1.0-18-amd64/", "usr/bin/apt", "var/lib/flatpak/", "var/lib/snapd/snaps/",
          "var/lib/docker/", "var/lib/containers/", "var/crash/", "var/lib/systemd/coredump/", "swapfile",
          "swap two", "dev/vda3", "gone (deleted)", "swapdir/", "tmp/", "var/tmp/", "home/me/", "home/ann/",
          "home/bob/", "home/notes.txt", "home/anna -> ann", "root/"},
         "home/me",
         running,
         {"packages: /var/cache/apt/archives /var/cache/dnf /var/cache/pacman/pkg /var/cache/zypp/packages | sudo "
          "apt clean; sudo dnf clean packages; sudo paccache -r; sudo zypper clean --all; each",
          "logs: /var/log | sudo journalctl --vacuum-size=200M; when /var/log/journal > 209715200",
          "kernels: /boot/initrd.img-6.1.0-18-amd64 /boot/vmlinuz-6.1.0-18-amd64 /usr/lib/modules/6.1.0-18-amd64 | "
          "sudo apt autoremove --purge;",
          "flatpak: /var/lib/flatpak | flatpak uninstall --unused;",
          "snaps: /var/lib/snapd/snaps | sudo snap set system refresh.retain=2;",
          "containers: /var/lib/docker /var/lib/containers | sudo docker system prune; sudo podman system prune; each",
          "crashes: /var/crash /var/lib/systemd/coredump | sudo rm /var/crash/*; sudo rm "
          "/var/lib/systemd/coredump/*; each",
          "swap: /swapfile /swap two |", "temp: /tmp /var/tmp |", "homes: /home/ann /home/bob /root |"}},
        {"links are listed as themselves",
         {"elsewhere/", "var/cache/apt/archives -> ../../../elsewhere", "var/log -> ../elsewhere",
          "tmp -> elsewhere"},
         "home/me",
         running,
         {"packages: /var/cache/apt/archives | sudo apt clean; each",
          "logs: /var/log | sudo journalctl --vacuum-size=200M; when /var/log/journal > 209715200", "temp: /tmp |"}},
        {"old kernels with some of their files, and no apt",
         {"boot/vmlinuz-" + running, "boot/config-" + running, "boot/vmlinuz-6.1.0-17-amd64",
          "boot/config-6.1.0-17-amd64", "usr/lib/modules/6.1.0-17-amd64/"},
         "home/me",
         running,
         {"kernels: /boot/config-6.1.0-17-amd64 /boot/vmlinuz-6.1.0-17-amd64 /usr/lib/modules/6.1.0-17-amd64 |"}},
        {"modules and /boot files of releases with no image are no old kernel",
         {"boot/vmlinuz-" + running, "usr/lib/modules/6.1.0-9-amd64/", "boot/config-6.1.0-9-amd64",
          "boot/initrd.img-6.1.0-17-amd64", "usr/bin/apt"},
         "home/me",
         running,
         {}},
        {"kernels named for their flavour",
         {"boot/vmlinuz-linux", "boot/initramfs-linux.img", "boot/initramfs-linux-fallback.img",
          "usr/lib/modules/6.6.1-arch1-1/"},
         "home/me",
         "6.6.1-arch1-1",
         {}},
        {"the running release unknown",
         {"boot/vmlinuz-6.1.0-17-amd64", "usr/lib/modules/6.1.0-9-amd64/", "usr/bin/apt"},
         "home/me",
         "",
         {}},
        {"kernels installed since the start, other flavours and a rescue image",
         {"boot/vmlinuz-" + running, "boot/vmlinuz-6.1.0-22-amd64", "usr/lib/modules/6.1.0-22-amd64/",
          "boot/vmlinuz-6.1.0-21-cloud-amd64", "boot/vmlinuz-0-rescue-0123abcd", "boot/initramfs-0-rescue-0123abcd.img",
          "usr/lib/modules/5.10.0-9-amd64/", "boot/vmlinuz-6.10.0-1-amd64"},
         "home/me",
         running,
         {}},
        {"kernels as Fedora names them",
         {"boot/vmlinuz-6.5.6-300.fc39.x86_64", "boot/vmlinuz-6.5.5-200.fc39.x86_64",
          "usr/lib/modules/6.5.5-200.fc39.x86_64/", "usr/lib/modules/6.5.6-300.fc39.x86_64/"},
         "home/me",
         "6.5.6-300.fc39.x86_64",
         {"kernels: /boot/vmlinuz-6.5.5-200.fc39.x86_64 /usr/lib/modules/6.5.5-200.fc39.x86_64 |"}},
        {"a home in a folder of /home: that folder is measured without it",
         {"home/team/me/", "home/team/bob/", "home/ann/"},
         "home/team/me",
         running,
         {"homes: /home/ann /home/team |"}},
        {"a /home of its own: what fsck keeps and hidden folders are nobody's home",
         {"home/lost+found/", "home/.Trash-1000/", "home/.snapshots/", "home/me/", "home/ann/"},
         "home/me",
         running,
         {"homes: /home/ann |"}},
        {"a home reached through a link", {"home/me/", "home/ann/", "users -> home/me"}, "users", running,
         {"homes: /home/ann |"}},
        {"the administrator's home", {"root/", "home/ann/"}, "root", running, {"homes: /home/ann |"}},
        {"nothing", {}, "home/me", running, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new fixture for each case keeps entries of one tree from showing up in the next.
        FixtureHome fx;
        const std::string root = fx.outside() + "/system";
        // Makes the parent folders first, as opening a stream does not create them. The stream is
        // a temporary, so the text is flushed and the file closed by the end of the statement.
        auto write = [&](const std::string& relative, const std::string& text) {
            fs::create_directories(fs::path(root + "/" + relative).parent_path());
            std::ofstream(root + "/" + relative) << text;
        };
        // The same table goes into each tree, yet only the first case creates the files it names,
        // so no other case expects a swap part.
        write("proc/swaps", swaps);
        for (const std::string& entry : c.entries) {
            // Without an arrow, find() gives npos and substr() keeps the whole entry.
            const std::string path = root + "/" + entry.substr(0, entry.find(" -> "));
            fs::create_directories(fs::path(path).parent_path());
            if (const auto arrow = entry.find(" -> "); arrow != std::string::npos) {
                // The target is stored as written, so it resolves from the link's own folder:
                // "../elsewhere" at var/log means elsewhere directly below the root. The 4 is the
                // length of " -> ".
                fs::create_symlink(entry.substr(arrow + 4), path);
            } else if (entry.ends_with("/")) {
                fs::create_directories(path);
            } else {
                write(entry, "x");
            }
        }
        LinuxPlatformOptions options;
        options.home = root + "/" + c.home;
        options.systemRoot = root;
        // Set by the case, so the result does not depend on the kernel of the machine that runs
        // the test.
        options.kernelRelease = c.kernel;
        std::vector<std::string> found;
        for (const auto& part : LinuxPlatform(options).systemParts(root + "/" + c.home))
            found.push_back(describe(part, root));
        // Compares whole lists, so a part too many, a missing one or a changed order fails as
        // well.
        EXPECT_EQ(found, c.parts);
    }
}

// A /boot that only root may list: no kernel image is seen, so no modules
// folder is known to be an old kernel's.
TEST(LinuxPlatform, AnUnlistedBootShowsNoOldKernel) {
    FixtureHome fx;
    const std::string root = fx.outside() + "/system";
    // The only home is the user's own and there is no tmp or log folder, so nothing but a kernel
    // could be reported from this tree.
    for (const char* folder : {"boot", "usr/lib/modules/6.1.0-18-amd64", "home/me"}) fs::create_directories(root + "/" + folder);
    std::ofstream(root + "/boot/vmlinuz-6.1.0-18-amd64") << "x";
    // Only the owner keeps access to /boot. This comes after the image is written and matters only
    // to a reader who is not the owner, hence the run without privileges below.
    fs::permissions(root + "/boot", fs::perms::owner_all);
    fx.letOthersIn();
    LinuxPlatformOptions options;
    options.home = root + "/home/me";
    options.systemRoot = root;
    options.kernelRelease = "6.1.0-21-amd64";
    const auto found = velmora::testing::withoutPrivileges([&] {
        std::string text;
        for (const auto& part : LinuxPlatform(options).systemParts(root + "/home/me")) text += describe(part, root);
        return text;
    });
    // Opened again before the skip and the check, so both ways out of the test leave the folder
    // accessible.
    fs::permissions(root + "/boot", fs::perms::all);
    if (!found) GTEST_SKIP() << "root could not give its privileges up here";
    // An empty text means no part at all, not merely no kernels.
    EXPECT_EQ(*found, "");
}

}  // namespace
