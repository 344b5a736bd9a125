/*
 * Turns the text of version managers' settings files into lists of version names, and compares and
 * orders such names. Two of the formats go through a small TOML reader that flattens a document
 * into entries, each holding its full key path, which the public functions then filter by path;
 * the line-based formats are split into words or trimmed instead. Every parser first refuses text
 * that is not UTF-8 or holds a NUL byte. Failure travels up as an empty optional, so one
 * unreadable spot in a TOML document discards the whole of it rather than giving a partial list.
 */
#include "scanner/tool_settings.h"

#include <cstdint>

#include "model/text.h"

namespace velmora::scanner {

namespace {

// A value of a TOML document, as far as defaults are written in one.
struct Value {
    enum class Kind { string, array, table, other };
    // Tells which of the fields below is filled; a number, boolean or date stays `other` and its
    // text is not kept.
    Kind kind = Kind::other;
    std::string text;                                            // a string
    std::vector<Value> items;                                    // an array
    // A vector keeps the members in document order and does not merge repeated keys; `a.b = "x"`
    // is one member with the path {a, b}, not a nested table.
    std::vector<std::pair<std::vector<std::string>, Value>> members;  // an inline table, by dotted key
};

// One "key = value" of the document, with the key's whole path (its table's
// header, then its own dotted key).
struct Entry {
    // Under `[tools.node]`, the line `version = "20"` gives {tools, node, version}, the same path
    // as `tools.node.version = "20"` at the top of the document.
    std::vector<std::string> path;
    Value value;
};

// Expects a code point already checked by the caller: no surrogate, nothing above U+10FFFF. The
// lead byte carries the top bits and each further byte six more, so U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isBareKeyChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Numbers, booleans and dates: read over, never needed.
bool isScalarChar(char c) { return isBareKeyChar(c) || c == '+' || c == '.' || c == ':'; }

// Nested arrays and tables deeper than this are no settings file: refused
// rather than followed down the stack.
constexpr int kMaximumDepth = 32;

// A reader of the TOML that settings files hold: tables and arrays of
// tables, dotted and quoted keys, strings of every form, arrays and inline
// tables; numbers, booleans and dates are read over. Anything else is no
// answer at all.
class TomlReader {
public:
    // Keeps only a view, so the text must outlive the reader; the entries it returns own their
    // strings.
    explicit TomlReader(std::string_view text) : s_(text) {}

    std::optional<std::vector<Entry>> read() {
        std::vector<Entry> entries;
        std::vector<std::string> table;
        while (true) {
            skipBlank();
            if (at_ >= s_.size()) return entries;
            // Lines that are blank or hold only a comment end here; key() would refuse them.
            if (s_[at_] == '\n') {
                ++at_;
                continue;
            }
            if (s_[at_] == '[') {
                ++at_;
                // Both header forms set the same path, so the elements of an array of tables come
                // out as entries with equal paths, told apart only by their order.
                const bool arrayOfTables = at_ < s_.size() && s_[at_] == '[';
                if (arrayOfTables) ++at_;
                skipSpaces();
                auto path = key();
                if (!path) return std::nullopt;
                skipSpaces();
                if (!expect(']') || (arrayOfTables && !expect(']'))) return std::nullopt;
                // A header replaces the previous one entirely; its path is absolute, not relative
                // to the table before it.
                table = std::move(*path);
            } else {
                auto path = key();
                if (!path) return std::nullopt;
                skipSpaces();
                if (!expect('=')) return std::nullopt;
                skipSpaces();
                auto v = value(0);
                if (!v) return std::nullopt;
                // Copied, not moved: the lines that follow still need the table's path.
                std::vector<std::string> whole = table;
                whole.insert(whole.end(), path->begin(), path->end());
                entries.push_back({std::move(whole), std::move(*v)});
            }
            // Holds each header or entry to its own line; without it `a = 1 b = 2` would pass as
            // two entries.
            if (!endOfLine()) return std::nullopt;
        }
    }

private:
    void skipSpaces() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
    }
    // Stops on the line feed without taking it, so endOfLine() and the blank-line loops can still
    // see it.
    void skipComment() {
        if (at_ < s_.size() && s_[at_] == '#')
            while (at_ < s_.size() && s_[at_] != '\n') ++at_;
    }
    // Spaces, a comment, and a carriage return before a line feed.
    void skipBlank() {
        skipSpaces();
        skipComment();
        if (at_ + 1 < s_.size() && s_[at_] == '\r' && s_[at_ + 1] == '\n') ++at_;
    }
    // Blank lines and comments, as an array or table may hold between its values.
    void skipBlankLines() {
        while (true) {
            skipBlank();
            if (at_ < s_.size() && s_[at_] == '\n') {
                ++at_;
                continue;
            }
            return;
        }
    }
    // Moves on only when the character matches, so callers can try one closer or separator after
    // another at the same place.
    bool expect(char c) {
        if (at_ >= s_.size() || s_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool endOfLine() {
        skipBlank();
        // The end of the text closes a line too, so the last one needs no line feed.
        if (at_ >= s_.size()) return true;
        return expect('\n');
    }
    // substr() throws when it starts beyond the end, so this relies on `at_` not passing the
    // text's size; at the very end it compares with an empty view.
    bool startsWith(std::string_view what) const { return s_.substr(at_).starts_with(what); }

    // Splits at dots outside quotes only: `a . "b.c"` gives {a, b.c}. A dot must be followed by
    // another piece, so `a.` fails.
    std::optional<std::vector<std::string>> key() {
        std::vector<std::string> path;
        while (true) {
            skipSpaces();
            std::optional<std::string> piece;
            if (at_ < s_.size() && s_[at_] == '"') piece = basicString();
            else if (at_ < s_.size() && s_[at_] == '\'') piece = literalString();
            else {
                const std::size_t start = at_;
                while (at_ < s_.size() && isBareKeyChar(s_[at_])) ++at_;
                if (at_ > start) piece = std::string(s_.substr(start, at_ - start));
            }
            if (!piece) return std::nullopt;
            path.push_back(std::move(*piece));
            skipSpaces();
            if (at_ < s_.size() && s_[at_] == '.') {
                ++at_;
                continue;
            }
            return path;
        }
    }

    // Called with `at_` on the opening quote, and leaves it just after the closing one. A line
    // feed or the end of the text before that is a failure.
    std::optional<std::string> basicString() {
        ++at_;  // the opening quote
        std::string out;
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return out;
            if (c == '\n') return std::nullopt;
            if (c == '\\') {
                // escape() takes the character after the backslash, which keeps an escaped quote
                // from ending the string.
                if (!escape(out)) return std::nullopt;
                continue;
            }
            out += c;
        }
        return std::nullopt;
    }
    std::optional<std::string> literalString() {
        ++at_;
        const std::size_t start = at_;
        while (at_ < s_.size() && s_[at_] != '\'' && s_[at_] != '\n') ++at_;
        if (at_ >= s_.size() || s_[at_] != '\'') return std::nullopt;
        // The postfix increment gives the length up to the closing quote and then steps over it:
        // with `start` 11 and the quote at 13, two characters are taken and reading resumes at 14.
        return std::string(s_.substr(start, at_++ - start));
    }
    std::optional<std::string> multiLineBasic() {
        at_ += 3;
        // A line break directly after the opening quotes is not part of the string.
        if (startsWith("\r\n")) at_ += 2;
        else if (startsWith("\n")) ++at_;
        std::string out;
        while (at_ < s_.size()) {
            if (startsWith("\"\"\"")) {
                // The first three quotes count as the closing ones and any extras are added to the
                // string. Since all are alike, `a` followed by five quotes still yields `a""`.
                at_ += 3;
                // Up to two more quotes belong to the string.
                for (int i = 0; i < 2 && at_ < s_.size() && s_[at_] == '"'; ++i, ++at_) out += '"';
                return out;
            }
            const char c = s_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash at the end of a line joins the next one.
            std::size_t look = at_;
            while (look < s_.size() && (s_[look] == ' ' || s_[look] == '\t' || s_[look] == '\r')) ++look;
            // Only a line feed after optional blanks makes this a join; otherwise `at_` has not
            // moved and the backslash starts an ordinary escape. A join also swallows blank lines
            // and the next line's indentation.
            if (look < s_.size() && s_[look] == '\n') {
                at_ = look;
                while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n'))
                    ++at_;
                continue;
            }
            if (!escape(out)) return std::nullopt;
        }
        return std::nullopt;
    }
    std::optional<std::string> multiLineLiteral() {
        at_ += 3;
        if (startsWith("\r\n")) at_ += 2;
        else if (startsWith("\n")) ++at_;
        const std::size_t end = s_.find("'''", at_);
        if (end == std::string_view::npos) return std::nullopt;
        // Up to two quotes beyond the first three belong to the string, so `close` slides over
        // them and the text ends three before it: `x` and five quotes give `x''`.
        std::size_t close = end + 3;
        while (close < s_.size() && close < end + 5 && s_[close] == '\'') ++close;
        std::string out(s_.substr(at_, close - 3 - at_));
        at_ = close;
        return out;
    }
    // After a backslash.
    bool escape(std::string& out) {
        if (at_ >= s_.size()) return false;
        const char c = s_[at_++];
        switch (c) {
            case 'b': out += '\b'; return true;
            case 't': out += '\t'; return true;
            case 'n': out += '\n'; return true;
            case 'f': out += '\f'; return true;
            case 'r': out += '\r'; return true;
            case 'e': out += '\x1B'; return true;
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case 'u':
            case 'U': {
                const std::size_t digits = c == 'u' ? 4 : 8;
                // Checked before the digits are read, so the loop cannot run past the text. Eight
                // hex digits just fill 32 bits, so `code` cannot overflow.
                if (at_ + digits > s_.size()) return false;
                std::uint32_t code = 0;
                for (std::size_t i = 0; i < digits; ++i) {
                    const char h = s_[at_ + i];
                    const int d = h >= '0' && h <= '9'   ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                    if (d < 0) return false;
                    code = code * 16 + static_cast<std::uint32_t>(d);
                }
                at_ += digits;
                // Neither has a valid UTF-8 form, and the strings built here must stay valid
                // UTF-8.
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
                appendUtf8(out, code);
                return true;
            }
            default: return false;
        }
    }

    std::optional<Value> value(int depth) {
        // The value of an entry is at depth 0 and each array or inline table adds one, so depth 32
        // is still read and 33 is refused, whatever stands there.
        if (depth > kMaximumDepth || at_ >= s_.size()) return std::nullopt;
        Value v;
        const char c = s_[at_];
        std::optional<std::string> text;
        // Triple quotes must be tested before single ones, or `"""x"""` would be read as an empty
        // string followed by stray text.
        if (startsWith("\"\"\"")) text = multiLineBasic();
        else if (startsWith("'''")) text = multiLineLiteral();
        else if (c == '"') text = basicString();
        else if (c == '\'') text = literalString();
        else if (c == '[') return array(depth);
        else if (c == '{') return inlineTable(depth);
        else {
            const std::size_t start = at_;
            while (at_ < s_.size() && isScalarChar(s_[at_])) ++at_;
            if (at_ == start) return std::nullopt;
            return v;  // Kind::other
        }
        if (!text) return std::nullopt;
        v.kind = Value::Kind::string;
        v.text = std::move(*text);
        return v;
    }
    std::optional<Value> array(int depth) {
        ++at_;
        Value v;
        v.kind = Value::Kind::array;
        while (true) {
            skipBlankLines();
            // Tested before each item, which admits both an empty array and a comma after the last
            // item; `[,]` fails because no value starts with a comma.
            if (expect(']')) return v;
            auto item = value(depth + 1);
            if (!item) return std::nullopt;
            v.items.push_back(std::move(*item));
            skipBlankLines();
            if (expect(',')) continue;
            if (expect(']')) return v;
            return std::nullopt;
        }
    }
    std::optional<Value> inlineTable(int depth) {
        ++at_;
        Value v;
        v.kind = Value::Kind::table;
        while (true) {
            // Line breaks, comments and a trailing comma are accepted between members, just as in
            // arrays.
            skipBlankLines();
            if (expect('}')) return v;
            auto path = key();
            if (!path) return std::nullopt;
            skipSpaces();
            if (!expect('=')) return std::nullopt;
            skipSpaces();
            auto member = value(depth + 1);
            if (!member) return std::nullopt;
            v.members.emplace_back(std::move(*path), std::move(*member));
            skipBlankLines();
            if (expect(',')) continue;
            if (expect('}')) return v;
            return std::nullopt;
        }
    }

    std::string_view s_;
    // The next unread byte; at most the text's size.
    std::size_t at_ = 0;
};

std::optional<std::vector<Entry>> readToml(std::string_view text) {
    // Checking the whole text first lets the reader go byte by byte: in valid UTF-8 no byte of a
    // longer character can be mistaken for a quote, bracket or line feed.
    if (!isUtf8(text) || text.find('\0') != std::string_view::npos) return std::nullopt;
    return TomlReader(text).read();
}

// Counting the carriage return as space keeps it out of the last word of a CRLF line.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The words of a line before its comment.
std::vector<std::string> wordsOf(std::string_view line) {
    // Without a "#", find() gives npos and the whole line stays. The sign also cuts inside a word:
    // `20#x` leaves `20`.
    line = line.substr(0, line.find('#'));
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        visit(text.substr(0, end));
        // Needed for a last line without a line feed: npos + 1 wraps to 0, nothing would be
        // removed and the loop would not end.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

std::optional<std::vector<std::string>> rustupDefaults(std::string_view settings) {
    const auto entries = readToml(settings);
    if (!entries) return std::nullopt;
    std::vector<std::string> named;
    std::optional<std::string> fallback;
    for (const Entry& e : *entries) {
        if (e.value.kind != Value::Kind::string || e.value.text.empty()) continue;
        // The last default wins if there are several. A quoted key is one piece whatever dots it
        // holds, so an override for a folder has a path of two.
        if (e.path == std::vector<std::string>{"default_toolchain"}) fallback = e.value.text;
        else if (e.path.size() == 2 && e.path.front() == "overrides") named.push_back(e.value.text);
    }
    // Overrides alone are no answer: without a default the result is nothing, even when `named` is
    // filled.
    if (!fallback) return std::nullopt;
    named.insert(named.begin(), *fallback);
    return named;
}

std::optional<std::map<std::string, std::vector<std::string>>> miseTools(std::string_view config) {
    const auto entries = readToml(config);
    if (!entries) return std::nullopt;
    std::map<std::string, std::vector<std::string>> tools;
    // A version is a string, or a table's "version".
    auto versionOf = [](const Value& v) -> std::optional<std::string> {
        if (v.kind == Value::Kind::string) return v.text;
        if (v.kind != Value::Kind::table) return std::nullopt;
        for (const auto& [path, member] : v.members)
            if (path == std::vector<std::string>{"version"} && member.kind == Value::Kind::string) return member.text;
        return std::nullopt;
    };
    for (const Entry& e : *entries) {
        if (e.path.size() < 2 || e.path.front() != "tools") continue;
        // Creates the tool's list before its value is looked at, which is how a tool without a
        // usable version still appears, with an empty list.
        auto& versions = tools[e.path[1]];
        if (e.path.size() == 3 && e.path[2] == "version" && e.value.kind == Value::Kind::string) {
            versions.push_back(e.value.text);  // [tools.node] version = "20"
            continue;
        }
        // Deeper keys other than a string "version" only get the tool listed.
        if (e.path.size() != 2) continue;
        if (e.value.kind == Value::Kind::array) {
            // Items may mix both forms: `["20", {version = "18"}]` gives 20 and 18, and an item
            // without a version is passed over.
            for (const Value& item : e.value.items)
                if (auto v = versionOf(item)) versions.push_back(std::move(*v));
        } else if (auto v = versionOf(e.value)) {
            versions.push_back(std::move(*v));
        }
    }
    return tools;
}

std::optional<std::map<std::string, std::vector<std::string>>> toolVersions(std::string_view text) {
    if (!isUtf8(text) || text.find('\0') != std::string_view::npos) return std::nullopt;
    std::map<std::string, std::vector<std::string>> tools;
    forEachLine(text, [&](std::string_view line) {
        auto words = wordsOf(line);
        if (words.empty()) return;
        auto& versions = tools[words.front()];
        // Appends, so a tool named on several lines collects the versions of all of them.
        versions.insert(versions.end(), words.begin() + 1, words.end());
    });
    return tools;
}

std::optional<std::vector<std::string>> pyenvVersions(std::string_view text) {
    if (!isUtf8(text) || text.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> names;
    forEachLine(text, [&](std::string_view line) {
        for (auto& word : wordsOf(line)) names.push_back(std::move(word));
    });
    if (names.empty()) return std::nullopt;
    return names;
}

std::optional<std::string> nvmAlias(std::string_view text) {
    if (!isUtf8(text) || text.find('\0') != std::string_view::npos) return std::nullopt;
    // Only the first line counts, and unlike in the word-based formats a "#" is kept as part of
    // the name.
    std::string_view line = text.substr(0, text.find('\n'));
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    return std::string(line);
}

bool namesVersion(std::string_view named, std::string_view version) {
    if (named.starts_with('v')) named.remove_prefix(1);
    if (version.starts_with('v')) version.remove_prefix(1);
    // A lone "v" is empty by now and names nothing.
    if (named.empty()) return false;
    if (version == named) return true;
    // A prefix stands for the versions it begins, up to a dot.
    return version.size() > named.size() && version.starts_with(named) && version[named.size()] == '.';
}

bool olderVersion(std::string_view a, std::string_view b) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Numbers compare by value: leading zeros aside, the longer is bigger.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            const std::string_view x = a.substr(i, ei - i), y = b.substr(j, ej - j);
            // Comparing lengths and then digits avoids converting to an integer, so a run of any
            // length works: 9 is shorter than 10, hence older. A run of zeros is empty here and
            // sorts before every other number.
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = ei;
            j = ej;
            continue;
        }
        // Also reached when a digit meets another character. A leading "v" is compared like the
        // rest, not dropped as in namesVersion().
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name is used up: the one with less left is older, so "3.11" comes before "3.11.2".
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    // Only names that differ at most in leading zeros get here; plain text order separates "3.09"
    // from "3.9", and equal names give false, as sorting requires.
    return a < b;
}

}  // namespace velmora::scanner
