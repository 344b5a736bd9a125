#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "layouts/words.h"
#include "model/language.h"

namespace velmora::cli {

void Output::write(std::string_view text) {
    while (!text.empty() && !readerGone_) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) {
            readerGone_ = true;
            return;
        }
        // write() returning 0 for a non-empty buffer is a short write that makes no progress.
        const std::string reason = n < 0 ? std::strerror(errno) : translated("nothing was written");
        // TRANSLATORS: %1 is why: the system's reason ("No space left on device"), or "nothing was written".
        throw OutputError(fill(translated("cannot write the output: %1"), reason));
    }
}

Output& standardOutput() {
    static Output out(STDOUT_FILENO);
    return out;
}

}  // namespace velmora::cli
