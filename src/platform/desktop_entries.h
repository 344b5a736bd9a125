// Desktop entries: how the Linux desktop names its applications. Reading them,
// finding them in the XDG application folders, and telling which application
// a running process is. Kept free of /proc and of the environment (but for
// messagesLocale and wantedLocaleKeys), so each piece can be tested on its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/processes.h"

namespace velmora::platform {

// One application desktop entry, as far as the workspace needs it.
struct DesktopEntry {
    std::string id;                   // desktop-file id without ".desktop"
    std::optional<std::string> name;  // Name for the user's locale
    std::string program;              // basename of the Exec program; empty for launchers
    std::string wmClass;              // StartupWMClass, lower-cased (ASCII)
    bool usable = true;               // false for Hidden=true and for types other than Application
};

// "de_AT.UTF-8@euro" -> {"de_AT@euro", "de_AT", "de@euro", "de"}; nothing for C and POSIX.
std::vector<std::string> localeKeys(std::string_view locale);
// The messages locale: LC_ALL, else LC_MESSAGES, else LANG.
std::string messagesLocale();
// The keys a Name[...] is chosen by, most wanted first, as the programs'
// own texts choose their language: each language LANGUAGE lists, then the
// messages locale, each with its fallbacks (localeKeys), each key once.
// Nothing when the environment asks for no language.
std::vector<std::string> wantedLocaleKeys();

// Parses the [Desktop Entry] group; nothing when the text has none.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                              const std::vector<std::string>& localeKeys);

// The XDG application folders, most important first.
std::vector<std::string> applicationFolders(const std::string& userHome, const char* xdgDataHome,
                                            const char* xdgDataDirs);

// Every usable entry of the folders. An id found in an earlier folder hides the
// same id further on, a hidden entry included (that is how a user removes one).
std::vector<DesktopEntry> loadDesktopEntries(const std::vector<std::string>& folders,
                                             const std::vector<std::string>& localeKeys);

// The name of the application installed under a desktop-file id: the Name of
// the first entry with that id in the folders ("vendor-app" may also be
// "vendor/app.desktop"). Nothing when no folder has one, when that first entry
// is hidden or not an application, and for an id that could lead out of the
// folders (empty, starting with a dot, holding a slash or a NUL).
std::optional<std::string> installedApplicationName(const std::vector<std::string>& folders, std::string_view id,
                                                    const std::vector<std::string>& localeKeys);

// The Name of an app packaged as a snap, from the desktop entries snapd
// keeps in `folder` for its apps ("SNAP_APP.desktop"): the entry of the app
// named after the snap first, else the first by name that has a Name.
// Nothing when none has one.
std::optional<std::string> snapApplicationName(const std::string& folder, std::string_view snap,
                                               const std::vector<std::string>& localeKeys);

// For each folder name, the Name of the first entry (in the order given)
// whose id or StartupWMClass is that name, ignoring ASCII case; entries
// without a Name are passed over. One answer per name, in order.
std::vector<std::optional<std::string>> namesForFolders(const std::vector<DesktopEntry>& entries,
                                                        const std::vector<std::string>& folderNames);

// Matches processes (ascending pid, with the basename of their executable) to
// entries by program name, then StartupWMClass; `argv0` gives the basename of a
// process's first argument and is asked only when the executable does not match.
// One record per desktop id, the first process wins; processes without an entry
// are left out.
std::vector<ProcessApp> matchProcesses(const std::vector<ProcessExe>& processes,
                                       const std::vector<DesktopEntry>& entries,
                                       const std::function<std::string(int pid)>& argv0);

}  // namespace velmora::platform
