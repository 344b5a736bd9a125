// The lines of a text, for the line-oriented formats the engine reads
// (/proc files, desktop entries, trash records, a tool's output).
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace velmora::platform {

// The pieces of `text` between line feeds, as views into it: "a\n\nb" is "a",
// "", "b"; a final line feed ends the last line and adds no empty one; an
// empty text has no lines. A carriage return stays part of its line.
//
//   for (std::string_view line : Lines(text)) ...
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        iterator() = default;
        iterator(std::string_view text, std::size_t at) : text_(text), at_(at) { find(); }

        std::string_view operator*() const { return text_.substr(at_, end_ - at_); }
        iterator& operator++() {
            at_ = end_ + 1;
            find();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return at_ == other.at_; }

    private:
        void find() {
            if (at_ >= text_.size()) {
                at_ = end_ = text_.size();
                return;
            }
            end_ = text_.find('\n', at_);
            if (end_ == std::string_view::npos) end_ = text_.size();
        }

        std::string_view text_;
        std::size_t at_ = 0;
        std::size_t end_ = 0;
    };

    iterator begin() const { return iterator(text_, 0); }
    iterator end() const { return iterator(text_, text_.size()); }

private:
    std::string_view text_;
};

}  // namespace velmora::platform
