// Checks on a property list's bytes before the property-list library sees
// them. The library builds and frees its tree recursively, so a list nested
// deeply enough (tens of thousands of levels fit in a small file) exhausts the
// stack of the thread that reads it. These checks themselves never recurse.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora::scanner {

// Far beyond any real device backup's list (a handful of levels).
inline constexpr std::size_t kMaximumPropertyListNesting = 64;

// True when the arrays and dictionaries of the list nest no deeper than
// `maximum` levels (the outermost container is level 1; a binary list is
// judged against at most 200).
//
// Binary lists ("bplist00") are walked through their object table from the
// top object; one that is malformed in a way that could mislead the walk (an
// offset or reference outside the file, a reference cycle) is refused as well,
// as the library would fail on it anyway. Any other text is taken as XML and
// its array and dict tags are counted in one pass; comments, processing
// instructions, the document type and character data are skipped, but an
// opening tag inside them still counts, so a reader that sees them differently
// can never be led deeper than counted.
bool propertyListNestingWithin(std::string_view data, std::size_t maximum = kMaximumPropertyListNesting);

}  // namespace velmora::scanner
