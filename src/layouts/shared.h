// Texts of the catalogue that more than one layout speaks: category titles,
// summaries and outcomes that read the same on every system, and the status
// lines of the stages they share. Written once, here; the layout files name
// them. (The words of the views are in sharedWords().)
#pragma once

namespace velmora::shared {

// Category texts.
extern const char* const appCaches;
extern const char* const appCachesSummary;
extern const char* const logs;
extern const char* const logsSummary;
extern const char* const logsOutcome;
extern const char* const toolCaches;
extern const char* const toolCachesOutcome;
extern const char* const installers;
extern const char* const oldDownloads;
extern const char* const oldDownloadsSummary;
extern const char* const oldDownloadsOutcome;
extern const char* const largeFiles;
extern const char* const largeFilesSummary;
extern const char* const trash;
extern const char* const trashSummary;
extern const char* const trashOutcome;
extern const char* const trashWarning;

// Names of tool caches both layouts list.
extern const char* const npmCache;
extern const char* const yarnCache;
extern const char* const gradleCache;

// Status lines of the stages both layouts run.
extern const char* const readingAppCaches;
extern const char* const readingLogs;
extern const char* const checkingToolCaches;
extern const char* const lookingAtDownloads;
extern const char* const findingLargeFiles;
extern const char* const checkingTheTrash;
extern const char* const gatheringTips;

}  // namespace velmora::shared
