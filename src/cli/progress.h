// The scan's progress on a terminal: one line, redrawn at most ten times a
// second, showing the stage and what the measurements have listed so far,
// erased when the scan ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "scanner/walker.h"

namespace velmora::cli {

// The line's text, cut to `columns` characters: "Reading logs: 1,204 folders,
// 9,310 files, 1.2 GB", or the stage alone before anything was listed. The
// stage is shown through printable().
std::string progressText(const std::string& stage, std::uint64_t folders, std::uint64_t files, std::int64_t bytes,
                         std::size_t columns);

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kInterval = std::chrono::milliseconds(100);

    // Draws on a terminal: writes to `fd`, as wide as the terminal, and
    // redraws from a thread of its own between stages.
    explicit ProgressLine(int fd);
    // For tests: draws through `sink`, reads the time from `now`, `columns`
    // wide, with no thread (only stage() and finish() draw).
    ProgressLine(std::function<void(std::string_view)> sink, std::function<Clock::time_point()> now,
                 std::size_t columns);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A new stage: drawn at once unless the last drawing is too recent.
    void stage(const std::string& text);
    // What the scan's measurements add to.
    scanner::MeasureProgress& counts() { return counts_; }
    // Stops redrawing and erases the line; the destructor does it too.
    void finish();

private:
    void drawLocked();
    void run();

    std::function<void(std::string_view)> sink_;
    std::function<Clock::time_point()> now_;
    int fd_ = -1;
    std::size_t columns_ = 80;
    scanner::MeasureProgress counts_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::string stage_;
    std::string shown_;   // what the line shows now; empty when nothing is drawn
    bool drawn_ = false;  // whether anything was ever drawn
    bool finished_ = false;
    Clock::time_point lastDraw_{};
    std::thread ticker_;
};

}  // namespace velmora::cli
