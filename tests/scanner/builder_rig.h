// A fixture home, a fake platform and a scan context over them, for builder tests.
// Sizes can be pinned per path: allocation blocks make exact byte counts such
// as 999,999 impossible on a real file system, and the size rules are about
// exactly such counts.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/records.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/measure.h"
#include "scanner/running_apps.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"

namespace velmora::scanner::test {

struct Rig {
    testing::FixtureHome home;
    testing::FakePlatform platform{home.path()};
    Measurer measurer{1};
    // The builders these tests read are the Mac layout's.
    const LayoutProfile* profile = &macosProfile();
    std::map<std::string, std::int64_t> pinned;  // absolute path -> bytes
    std::vector<std::string> measured;            // every path a builder asked about

    ScanContext ctx() {
        ScanContext c{platform, measurer, *profile};
        c.sizeOverride = [this](const std::string& path) {
            measured.push_back(path);
            if (auto it = pinned.find(path); it != pinned.end()) return it->second;
            return measurer.diskUsage(path);
        };
        return c;
    }
    // A folder with a small file inside, whose size is then pinned.
    std::string pinDir(const std::string& relative, std::int64_t bytes) {
        std::string p = home.dir(relative);
        home.file(relative + "/content", 10);
        pinned[p] = bytes;
        return p;
    }
    std::string pinFile(const std::string& relative, std::int64_t bytes) {
        std::string p = home.file(relative, 10);
        pinned[p] = bytes;
        return p;
    }
    // Writes an executable shell script into the fixture (outside the home).
    std::string script(const std::string& name, const std::string& body) {
        std::string p = home.outside() + "/" + name;
        std::string text = "#!/bin/sh\n" + body;
        FILE* f = std::fopen(p.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        ::chmod(p.c_str(), 0755);
        return p;
    }
};

inline std::vector<std::string> namesOf(const CleanCategory& c) {
    std::vector<std::string> out;
    for (const auto& i : c.items) out.push_back(i.name);
    return out;
}

inline std::set<std::string> nameSet(const CleanCategory& c) {
    auto v = namesOf(c);
    return {v.begin(), v.end()};
}

inline const CleanItem* itemNamed(const CleanCategory& c, const std::string& name) {
    for (const auto& i : c.items)
        if (i.name == name) return &i;
    return nullptr;
}

inline const std::vector<RunningApp>& notesApp() {
    static const std::vector<RunningApp> apps{{"com.sample.notes", "notes pro", "Notes Pro"}};
    return apps;
}

inline bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace velmora::scanner::test
