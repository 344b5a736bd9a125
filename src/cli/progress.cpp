#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "layouts/words.h"
#include "model/format.h"
#include "model/language.h"
#include "model/text.h"

namespace velmora::cli {

namespace {

// Grouped as the language spoken groups digits: "1,204" in English.
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += groupingSeparator();
        out += digits[i];
    }
    return out;
}

// fill() for more than two values: "%1" to "%9" in one pass, each value
// inserted as it is and never read again.
std::string fillEach(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t at =
            text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9'
                ? static_cast<std::size_t>(text[i + 1] - '1')
                : values.size();
        if (at < values.size()) {
            out += values.begin()[at];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Cuts UTF-8 text to at most `columns` characters.
std::string cut(std::string text, std::size_t columns) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (++characters > columns) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::size_t terminalColumns(int fd) {
    struct winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void writeAll(int fd, std::string_view text) {
    // Progress is a courtesy: a terminal that cannot take it loses nothing else.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::string progressText(const std::string& stage, std::uint64_t folders, std::uint64_t files, std::int64_t bytes,
                         std::size_t columns) {
    // The stages are our own words today; the terminal gets plain text whatever they become.
    std::string text = printable(stage);
    if (folders > 0) {
        const std::string folderCount = fill(translatedCount("%1 folder", "%1 folders", folders), grouped(folders));
        const std::string fileCount = fill(translatedCount("%1 file", "%1 files", files), grouped(files));
        // TRANSLATORS: the scan's progress line: %1 is the stage ("Reading logs"), %2 how many folders and %3 how
        // many files it has listed so far ("1,204 folders"), %4 their size.
        text = fillEach(translated(NC_("progress line", "%1: %2, %3, %4")),
                        {text, folderCount, fileCount, formatBytes(bytes)});
    }
    return cut(std::move(text), columns);
}

ProgressLine::ProgressLine(int fd) : now_([] { return Clock::now(); }), fd_(fd) {
    sink_ = [fd](std::string_view text) { writeAll(fd, text); };
    ticker_ = std::thread([this] { run(); });
}

ProgressLine::ProgressLine(std::function<void(std::string_view)> sink, std::function<Clock::time_point()> now,
                           std::size_t columns)
    : sink_(std::move(sink)), now_(std::move(now)), columns_(columns) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::stage(const std::string& text) {
    std::lock_guard lock(mutex_);
    stage_ = text;
    drawLocked();
}

void ProgressLine::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        finished_ = true;
        // Back to the start of the line and clear it: the result follows on a clean line.
        if (drawn_) sink_("\r\x1B[K");
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void ProgressLine::drawLocked() {
    if (finished_ || stage_.empty()) return;
    const Clock::time_point now = now_();
    if (drawn_ && now - lastDraw_ < kInterval) return;
    // One character short of the width, so the cursor never wraps to a new line.
    const std::size_t columns = (fd_ >= 0 ? terminalColumns(fd_) : columns_);
    std::string text = progressText(stage_, counts_.folders.load(std::memory_order_relaxed),
                                    counts_.files.load(std::memory_order_relaxed),
                                    counts_.bytes.load(std::memory_order_relaxed), columns > 1 ? columns - 1 : 1);
    lastDraw_ = now;
    drawn_ = true;
    if (text == shown_) return;
    shown_ = text;
    sink_("\r" + text + "\x1B[K");
}

void ProgressLine::run() {
    std::unique_lock lock(mutex_);
    while (!finished_) {
        wake_.wait_for(lock, kInterval);
        if (finished_) break;
        drawLocked();
    }
}

}  // namespace velmora::cli
