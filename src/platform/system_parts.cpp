#include "platform/system_parts.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <set>

#include "platform/files.h"
#include "platform/lines.h"
#include "model/text.h"

namespace velmora::platform {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isA(const std::string& path, mode_t type) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// Names of a folder's entries in name order; none when it cannot be listed
// (and then `listed`, when given, says so; a folder that is not there is
// listed as empty).
std::vector<std::string> namesIn(const std::string& folder, bool* listed = nullptr) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (listed) *listed = dir || errno == ENOENT || errno == ENOTDIR;
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether `folder` is the home folder, as written or as the kernel resolves
// both (a home reached through a link).
bool isHome(const std::string& folder, const std::string& home) {
    return folder == home || realPath(home).value_or(home) == realPath(folder).value_or(folder);
}

// The release a /boot file belongs to: what follows the first "-" of its
// name ("initrd.img-6.1.0-18-amd64"); empty for none.
std::string_view bootRelease(std::string_view name) {
    const std::size_t dash = name.find('-');
    return dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
}

// A kernel image names a release: "vmlinuz-6.1.0-18-amd64", not
// "vmlinuz-linux", nor a rescue image ("vmlinuz-0-rescue-MACHINE").
bool isKernelImage(std::string_view name) {
    const std::string_view release = bootRelease(name);
    const std::string_view prefix = name.substr(0, name.size() - release.size());
    return (prefix == "vmlinuz-" || prefix == "vmlinux-") && !release.empty() && release.front() >= '0' &&
           release.front() <= '9' && release.find("-rescue-") == std::string_view::npos;
}

// The numbers a release begins with, up to its first letter: "6.1.0-18-amd64"
// is 6, 1, 0, 18; "6.5.6-300.fc39.x86_64" is 6, 5, 6, 300.
std::vector<unsigned long> releaseNumbers(std::string_view release) {
    std::vector<unsigned long> numbers;
    for (std::size_t i = 0; i < release.size();) {
        const char c = release[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) break;
        if (c < '0' || c > '9') {
            ++i;
            continue;
        }
        unsigned long n = 0;
        for (; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i)
            n = std::min<unsigned long>(n * 10 + static_cast<unsigned long>(release[i] - '0'), 1'000'000'000);
        numbers.push_back(n);
    }
    return numbers;
}

// Whether `release` is older than the running one: a kernel installed since
// the last start, waiting for the next, is newer and no old kernel; one with
// the same numbers (another flavour) is not known to be older.
bool isOlderThan(std::string_view release, std::string_view running) {
    const auto a = releaseNumbers(release), b = releaseNumbers(running);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

struct Fixed {
    const char* place;
    const char* command;  // nullptr for none
};

}  // namespace

std::vector<std::string> swapFiles(std::string_view swaps) {
    std::vector<std::string> files;
    for (std::string_view line : Lines(swaps)) {
        // "Filename Type Size Used Priority", blank-separated; the name is escaped.
        std::array<std::string_view, 2> fields;
        std::size_t count = 0;
        for (std::size_t at = 0; at < line.size() && count < fields.size();) {
            const std::size_t start = line.find_first_not_of(" \t", at);
            if (start == std::string_view::npos) break;
            const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
            fields[count++] = line.substr(start, end - start);
            at = end;
        }
        if (count < 2 || fields[1] != "file" || fields[0].front() != '/') continue;
        const std::string path = unescapeProcPath(fields[0]);
        // A swap file removed while in use is no file anyone can reach.
        if (path.ends_with(" (deleted)")) continue;
        files.push_back(standardizePath(path));
    }
    return files;
}

std::vector<SystemPart> systemPartsUnder(const std::string& root, const std::string& home,
                                         const std::string& runningKernel, std::string_view swaps) {
    auto at = [&](std::string_view path) { return root == "/" ? std::string(path) : root + std::string(path); };
    std::vector<SystemPart> parts;
    auto add = [&](SystemPart part) {
        if (!part.places.empty()) parts.push_back(std::move(part));
    };
    // A part of fixed places, each with a command of its own (perPlace), or
    // one command for the whole part.
    auto fixed = [&](const char* id, std::initializer_list<Fixed> places, bool perPlace) {
        SystemPart part{id, {}, {}, perPlace};
        for (const Fixed& f : places) {
            if (!exists(at(f.place))) continue;
            part.places.push_back(at(f.place));
            if (f.command && (perPlace || part.commands.empty())) part.commands.emplace_back(f.command);
        }
        add(std::move(part));
    };

    fixed("packages",
          {{"/var/cache/apt/archives", "sudo apt clean"},
           {"/var/cache/dnf", "sudo dnf clean packages"},
           {"/var/cache/pacman/pkg", "sudo paccache -r"},
           {"/var/cache/zypp/packages", "sudo zypper clean --all"}},
          true);
    fixed("logs", {{"/var/log", "sudo journalctl --vacuum-size=200M"}}, false);
    // Vacuuming keeps 200 MiB of the journal: below that it frees nothing.
    if (!parts.empty() && parts.back().id == "logs")
        parts.back().commandsWhen = SystemPart::CommandsWhen{at("/var/log/journal"), 209'715'200};

    // Kernels: the releases /boot has images of that are older than the
    // running one, with their other /boot files (which end in "-RELEASE")
    // and their modules folder. A modules folder without an image is no
    // kernel the package manager removes (a flavour's image named for the
    // flavour, a unified image kept elsewhere). Without the running release,
    // none is known to be old.
    if (!runningKernel.empty()) {
        const std::string boot = at("/boot"), modules = at("/usr/lib/modules");
        std::vector<std::string> bootFiles;
        std::set<std::string, std::less<>> releases;
        bool bootListed = true;
        for (std::string& name : namesIn(boot, &bootListed)) {
            if (bootRelease(name).empty() || !isA(boot + "/" + name, S_IFREG)) continue;
            if (isKernelImage(name)) releases.emplace(bootRelease(name));
            bootFiles.push_back(std::move(name));
        }
        const std::vector<std::string> moduleFolders = namesIn(modules);
        std::erase_if(releases, [&](const std::string& release) { return !isOlderThan(release, runningKernel); });
        SystemPart part{"kernels", {}, {}, false};
        part.partlyUnlisted = !bootListed;
        for (const std::string& release : releases) {
            for (const std::string& name : bootFiles)
                if (bootRelease(name) == release) part.places.push_back(boot + "/" + name);
            if (std::binary_search(moduleFolders.begin(), moduleFolders.end(), release))
                part.places.push_back(modules + "/" + release);
        }
        if (exists(at("/usr/bin/apt"))) part.commands.emplace_back("sudo apt autoremove --purge");
        add(std::move(part));
    }

    fixed("flatpak", {{"/var/lib/flatpak", "flatpak uninstall --unused"}}, false);
    fixed("snaps", {{"/var/lib/snapd/snaps", "sudo snap set system refresh.retain=2"}}, false);
    // The system's own container stores are root's: only root's engine frees them.
    fixed("containers",
          {{"/var/lib/docker", "sudo docker system prune"}, {"/var/lib/containers", "sudo podman system prune"}}, true);
    fixed("crashes",
          {{"/var/crash", "sudo rm /var/crash/*"},
           {"/var/lib/systemd/coredump", "sudo rm /var/lib/systemd/coredump/*"}},
          true);

    {
        SystemPart part{"swap", {}, {}, false};
        for (const std::string& file : swapFiles(swaps)) {
            const std::string place = at(file);
            if (isA(place, S_IFREG) &&
                std::find(part.places.begin(), part.places.end(), place) == part.places.end())
                part.places.push_back(place);
        }
        add(std::move(part));
    }

    fixed("temp", {{"/tmp", nullptr}, {"/var/tmp", nullptr}}, false);

    {
        SystemPart part{"homes", {}, {}, false};
        const std::string homes = at("/home");
        for (const std::string& name : namesIn(homes)) {
            // What fsck keeps on a /home of its own, and hidden folders
            // (a desktop's trash, snapshots), are nobody's home.
            if (name == "lost+found" || name.front() == '.') continue;
            const std::string folder = homes + "/" + name;
            // One that holds the home folder ("/home/team" for
            // "/home/team/me") is measured without it.
            if (isA(folder, S_IFDIR) && !isHome(folder, home)) part.places.push_back(folder);
        }
        const std::string admin = at("/root");
        if (exists(admin) && !isHome(admin, home)) part.places.push_back(admin);
        add(std::move(part));
    }
    return parts;
}

}  // namespace velmora::platform
