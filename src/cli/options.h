// The companion's own options beside the shared ones, terminal-safe text, and
// the scan (with its progress on a terminal) and clean on a thread with a
// known stack.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/cleaner.h"
#include "cleaner/session.h"
#include "launch/args.h"
#include "launch/common.h"
#include "layouts/profile.h"
#include "model/records.h"
#include "model/text.h"
#include "platform/linux_platform.h"

namespace velmora::cli {

// The command line's words, parsed and checked as every program parses them.
using launch::loadRunningApps;
using launch::makePlatform;
using launch::OptionDef;
using launch::optionTable;
using launch::ParsedOption;
using launch::parseOptions;
using launch::UsageError;

// The companion's options: the shared ones, and how it prints.
struct CommonOptions : launch::LaunchOptions {
    bool json = false;
    bool quiet = false;
};

// The options both commands take, --help and --version included.
std::vector<OptionDef> commonOptionDefs();

// Applies one common option by its long name: "json" and "quiet" here, the
// shared ones as launch::applyLaunchOption does. False when `name` is none of them.
bool applyCommonOption(std::string_view name, const std::string& value, CommonOptions& out);

// Text shown on a terminal: what a file name holds cannot move the cursor,
// change colours or turn the line around (see velmora::printable).
using velmora::printable;

// Scans with the given options. When a person is watching (standard error is
// a terminal) and neither --json nor --quiet was given, shows the progress
// line. The scan runs on a thread with a stack of platform::kWorkStackBytes,
// as it does in the window.
// `mapRoot`, when given, is the folder the scan's map starts at; with
// `withOutside`, what lies on the disk outside the home folder is measured
// after the scan, under its own line.
ScanOutput scanWithProgress(const CommonOptions& options, const platform::Platform& platform,
                            const std::string& mapRoot = {}, bool withOutside = false);

// Runs a clean session, on a thread with the scan's stack; `failed`, when
// given, receives the items that failed (see cleaner::run). SIGTERM, SIGINT
// or SIGHUP meanwhile ends the clean once the item it is removing is done (a
// second one ends the process at once); what was done is returned, and
// endIfAskedTo() then ends the process by that signal.
CleanResult cleanSession(const platform::Platform& platform, const cleaner::CleanSession& session,
                         std::vector<cleaner::FailedItem>* failed = nullptr);
// Ends the process by the signal that asked it to end during cleanSession, as
// the signal would have ended it; returns when none did.
void endIfAskedTo();

}  // namespace velmora::cli
