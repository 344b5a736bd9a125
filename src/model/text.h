// Text that comes from the disk, a desktop entry or a process is data: any
// bytes a file system or a program allows. These turn it into one line of
// plain text that cannot steer whatever shows it (a terminal's escape
// sequences, a reversed line, a second line), for the window and the command
// line alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Length of the well-formed UTF-8 sequence that starts at text[i], or 0: no
// stray continuation bytes, no overlong forms, no surrogates, nothing above
// U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

bool isUtf8(std::string_view text);

// One line of inert text: every control character (C0 with line feeds and
// tabs, DEL, C1 written as UTF-8), every bidirectional embedding, override,
// isolate and mark, and every byte that is not part of well-formed UTF-8
// (the 8-bit CSI 0x9B among them) becomes "?". Everything else is kept.
std::string printable(std::string_view text);

// At most about `most` bytes of `text`: a longer one keeps its beginning and
// its end, whole characters, with "…" between. A place thousands of folders
// deep stays a line a window can lay out.
std::string shortened(std::string_view text, std::size_t most);

// The path with a leading home folder path replaced by "~": the home folder
// itself is "~", a path inside it "~/..."; any other path is left as it is,
// including one that merely contains the home folder's path further on.
std::string displayPath(std::string_view path, std::string_view home);

// `name` inside the absolute folder `folder`: "/" holds "/name", any other
// folder "folder/name".
std::string pathIn(std::string_view folder, std::string_view name);
// The same, in place: `path` becomes the path of `name` inside it.
void appendName(std::string& path, std::string_view name);
// Whether the absolute `path` is `folder` or lies inside it, by their text
// ("/" holds every path; "/a/bc" is not inside "/a/b").
bool isAtOrBelow(std::string_view path, std::string_view folder);
// The names that lead from the absolute folder `root` down to `path`, none
// for the root itself; nothing where `path` does not lie at or below it or
// steps through "." or "..". Repeated and trailing slashes are ignored.
std::optional<std::vector<std::string_view>> namesBelow(std::string_view root, std::string_view path);

}  // namespace velmora
