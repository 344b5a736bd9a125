// File names are bytes; JSON strings are Unicode text. These keep a path's
// exact bytes recoverable from JSON without giving up valid JSON.
#pragma once

#include <string>
#include <string_view>

#include "model/text.h"

namespace velmora::cli {

using velmora::isUtf8;

// `text` with every byte that is not part of a well-formed UTF-8 sequence,
// and every backslash, written as the four characters \xNN (upper-case hex).
// Decoding each \xNN back to its byte gives `text` exactly.
std::string escapeBytes(std::string_view text);

}  // namespace velmora::cli
