// Standard output with every write checked. A reader that stops reading (as
// `head` does) is no error: the rest of the output is dropped and the program
// carries on quietly. Any other failed or short write is an OutputError.
#pragma once

#include <stdexcept>
#include <string_view>

namespace velmora::cli {

struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Output {
public:
    explicit Output(int fd) : fd_(fd) {}

    // Writes all of `text` or throws OutputError; nothing once the reader has gone.
    void write(std::string_view text);
    // True once a write found no reader (EPIPE).
    bool readerGone() const { return readerGone_; }

private:
    int fd_;
    bool readerGone_ = false;
};

// The program's standard output. SIGPIPE must be ignored (main does) so that a
// gone reader shows as EPIPE instead of ending the process mid-way.
Output& standardOutput();

}  // namespace velmora::cli
