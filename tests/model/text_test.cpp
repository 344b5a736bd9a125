/*
 * Runs tables of inputs through printable, isUtf8 and namesBelow and compares each result with the
 * one written beside it. The rows need no files or set-up, so a case is added by adding a row. For
 * printable they show which bytes become a question mark and how many marks a broken sequence
 * gives; for namesBelow they keep "no names below" apart from "not below at all".
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "model/text.h"

namespace velmora {
namespace {

struct PrintableCase {
    const char* name;
    std::string in;
    std::string out;
};

TEST(Printable, LeavesOneLineOfInertText) {
    // A hex escape in a C++ literal takes in as many hex digits as follow it, so literals are
    // split where the next character is one: "\xA9" "chargements" would otherwise read the c as
    // part of the escape.
    const PrintableCase cases[] = {
        {"plain", "caches", "caches"},
        {"accents and symbols", "T\xC3\xA9l\xC3\xA9" "chargements \xC2\xB7 \xE2\x80\x94", "T\xC3\xA9l\xC3\xA9" "chargements \xC2\xB7 \xE2\x80\x94"},
        {"markup is only characters", "<u>under<s>strike", "<u>under<s>strike"},
        {"line feed and tab", "first\nsecond\tthird", "first?second?third"},
        {"escape and delete", "\x1B[31mred\x7F", "?[31mred?"},
        {"C1 as UTF-8", "a\xC2\x9B" "31m\xC2\x85z", "a?31m?z"},
        {"8-bit CSI byte", "a\x9B" "31m", "a?31m"},
        {"bytes that are not UTF-8", "\xFF\xC3(x\xE0\x80\x80", "?" "?(x?" "?" "?"},
        {"overrides and isolates", "a\xE2\x80\xAE" "b\xE2\x81\xA6" "c\xE2\x81\xA9" "d\xE2\x80\xAA", "a?b?c?d?"},
        {"direction marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "???"},
        {"line separator", "a\xE2\x80\xA8" "b", "a?b"},
        {"emoji stays", "\xF0\x9F\x93\xA6 box", "\xF0\x9F\x93\xA6 box"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.name;
}

TEST(Printable, Utf8Check) {
    EXPECT_TRUE(isUtf8("T\xC3\xA9l\xC3\xA9"));
    EXPECT_FALSE(isUtf8("\x9B"));
    EXPECT_FALSE(isUtf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(isUtf8("\xC0\xAF"));      // overlong
}

// A path below a folder, by its text alone: a name that merely begins like
// the folder's is not inside it, and "." or ".." lead nowhere.
TEST(PathText, NamesBelowAFolder) {
    using Names = std::vector<std::string_view>;
    // An empty list means the path is the root itself; nullopt means it is not below it, or holds
    // "." or "..".
    const struct {
        const char* root;
        const char* path;
        std::optional<Names> names;
    } cases[] = {
        {"/home/u", "/home/u", Names{}},
        {"/home/u", "/home/u/", Names{}},
        {"/home/u", "/home/u/a//b/", Names{"a", "b"}},
        {"/home/u", "/home/user/a", std::nullopt},
        {"/home/u", "/home", std::nullopt},
        {"/home/u", "/home/u/a/../b", std::nullopt},
        {"/home/u", "/home/u/./a", std::nullopt},
        {"/", "/var/log", Names{"var", "log"}},
        {"/", "/", Names{}},
        {"/", "relative", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(namesBelow(c.root, c.path), c.names) << c.root << " " << c.path;
}

}  // namespace
}  // namespace velmora
