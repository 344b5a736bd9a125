/*
 * Turns text into an escaped form in one forward pass, copying well-formed sequences whole.
 */
#include "cli/encoding.h"

#include "model/text.h"

namespace velmora::cli {

std::string escapeBytes(std::string_view text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text, i);
        // Escaping the backslash keeps a literal \x41 apart from an escaped byte: it comes out as
        // \x5Cx41.
        if (n == 0 || text[i] == '\\') {
            const auto b = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace velmora::cli
