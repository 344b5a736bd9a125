/*
 * Checks that propertyListNestingWithin accepts property lists up to 64 levels deep and refuses
 * deeper ones, in both the binary and the XML form. Each of the first two tests builds a table of
 * lists, some well formed and some deliberately broken, and compares the verdict with the expected
 * one. Binary oddities come from BinaryPlist or from patching single bytes of a finished list; XML
 * ones are pasted together from repeated tags. The last test hands accepted lists to the
 * property-list library, so that the limit is also tried against the real reader.
 */
#include "scanner/property_list.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "plist_writer.h"

namespace velmora::scanner::test {
namespace {

// The body is pasted in unescaped, so a row can put unbalanced tags or a second document type
// inside the list.
std::string xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A list as the library writes it: a backup's dictionary with a few levels.
std::string libraryWritten(bool binary) {
    // Setting or appending an item hands it over to its container, so freeing dict at the end
    // releases the whole tree. The items must not be freed one by one.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "Device Name", plist_new_string("Anna's iPhone"));
    plist_dict_set_item(dict, "Last Backup Date", plist_new_date(757'000'000, 0));
    plist_t apps = plist_new_array();
    for (int i = 0; i < 20; ++i) {
        plist_t app = plist_new_dict();
        plist_dict_set_item(app, "Name", plist_new_string("App"));
        plist_t shared = plist_new_array();
        plist_array_append_item(shared, plist_new_uint(static_cast<std::uint64_t>(i)));
        plist_dict_set_item(app, "Numbers", shared);
        plist_array_append_item(apps, app);
    }
    plist_dict_set_item(dict, "Installed Applications", apps);
    char* data = nullptr;
    std::uint32_t length = 0;
    if (binary) {
        plist_to_bin(dict, &data, &length);
    } else {
        plist_to_xml(dict, &data, &length);
    }
    // Copied by length, because the binary form contains zero bytes that would end a C string
    // early.
    std::string out(data, length);
    std::free(data);
    plist_free(dict);
    return out;
}

TEST(PropertyListNesting, BinaryLists) {
    // Object 0 holds object 1 twice, and so on: reached along 2^60 paths, but
    // only 61 levels deep.
    BinaryPlist shared;
    // Objects 0 to 59 are arrays and object 60 is the string. A check that followed every path
    // would never finish, so this row also guards the running time.
    for (std::size_t i = 0; i < 60; ++i) shared.array({i + 1, i + 1});
    shared.ascii("leaf");

    BinaryPlist cycle;
    // Objects 0 and 1 hold each other. Nothing here is out of range, yet the depth has no end, so
    // the check has to refuse it and also has to return.
    cycle.array({1});
    cycle.array({0});

    BinaryPlist selfHolding;
    selfHolding.array({0});

    BinaryPlist keyed;  // a dictionary whose key is itself a deep array
    const std::size_t value = keyed.ascii("v");
    std::size_t inner = keyed.array({});
    // The empty array and these 70 around it make 71 levels under the key, while the value is a
    // plain string. Looking only at values would miss the depth.
    for (int i = 0; i < 70; ++i) inner = keyed.array({inner});
    // The root is added last, so its index must be passed to bytes(); object 0 is just the string
    // "v".
    const std::size_t top = keyed.dict({inner}, {value});

    BinaryPlist outside;
    outside.array({5});  // a reference past the last object

    BinaryPlist longCount;  // a count that runs past the object area
    // The marker promises 4,294,967,295 references in a file of 51 bytes, so the count has to be
    // checked against the size before it is used.
    longCount.raw("\xAF\x13" + BinaryPlist::bigEndian(0xFFFFFFFFull, 8));

    std::string badTop = nestedArraysBinary(3, 1, 1);
    // The trailer ends with the 8-byte root index and the 8-byte table position, so the ninth byte
    // from the end is the lowest byte of the root index. Only objects 0 to 2 exist.
    badTop[badTop.size() - 9] = 7;  // the top object's index, past the table

    std::string badOffset = nestedArraysBinary(3, 1, 1);
    // The three one-byte offsets sit right before the 32-byte trailer, so this is the offset of
    // object 0. It changes from 8 to 240, in a file of 48 bytes.
    badOffset[badOffset.size() - 32 - 3] = static_cast<char>(0xF0);  // an object offset inside the table

    std::string wideOffsets = nestedArraysBinary(3, 1, 1);
    wideOffsets[wideOffsets.size() - 32 + 6] = 9;  // offsets of 9 bytes

    struct Row {
        const char* label;
        std::string data;
        bool within;
    };
    // The limit is tested from both sides, at 64 and 65 levels. Damaged lists are expected to be
    // refused, not passed on; the cut one keeps 30 bytes, fewer than the trailer alone needs.
    const Row rows[] = {
        {"written by the library", libraryWritten(true), true},
        {"64 levels", nestedArraysBinary(64), true},
        {"65 levels", nestedArraysBinary(65), false},
        {"100,000 levels", nestedArraysBinary(100'000), false},
        {"one-byte references", nestedArraysBinary(64, 1, 2), true},
        {"a shared object counted once", shared.bytes(0), true},
        {"a cycle", cycle.bytes(0), false},
        {"an array holding itself", selfHolding.bytes(0), false},
        {"a deep dictionary key", keyed.bytes(top), false},
        {"a reference outside the table", outside.bytes(0), false},
        {"a count past the end", longCount.bytes(0), false},
        {"the top object outside the table", badTop, false},
        {"an offset into the table", badOffset, false},
        {"offsets wider than 8 bytes", wideOffsets, false},
        {"only the header", "bplist00", false},
        {"a cut trailer", nestedArraysBinary(3).substr(0, 30), false},
        {"a single string", [] {
             BinaryPlist one;
             one.ascii("x");
             return one.bytes(0);
         }(), true},
    };
    for (const auto& row : rows) EXPECT_EQ(propertyListNestingWithin(row.data), row.within) << row.label;
}

TEST(PropertyListNesting, XmlLists) {
    // The plist element around the arrays does not count as a level: 64 arrays inside it still
    // pass.
    const std::string deep64 = repeated("<array>", 64) + repeated("</array>", 64);
    const std::string deep65 = repeated("<array>", 65) + repeated("</array>", 65);
    struct Row {
        const char* label;
        std::string data;
        bool within;
    };
    // Dicts and arrays share one count, so 33 of each make 66 levels and fail. In the hidden-tag
    // rows 70 arrays are really open; a scan that took the hidden closing tags at face value would
    // see a depth near one. Opening tags in a comment count all the same, so doubt leads to
    // refusal. Siblings and self-closing tags must not add up, however many there are.
    const Row rows[] = {
        {"written by the library", libraryWritten(false), true},
        {"64 levels", xml(deep64), true},
        {"65 levels", xml(deep65), false},
        {"100,000 levels", nestedArraysXml(100'000), false},
        {"dicts and arrays mixed", xml(repeated("<dict><key>k</key><array>", 33) + repeated("</array></dict>", 33)),
         false},
        {"many siblings, shallow", xml("<array>" + repeated("<array><dict/><array/></array>", 5000) + "</array>"),
         true},
        {"empty tags with a space", xml("<array>" + repeated("<array />", 100) + "</array>"), true},
        {"text that looks like tags", xml("<array><string>&lt;array&gt;\"</string></array>"), true},
        // Closing tags hidden where another reader might not look for them.
        {"closing tags in a quoted attribute",
         xml(repeated("<array x=\"></array>\">", 70) + repeated("</array>", 70)), false},
        {"closing tags in a comment", xml(repeated("<array><!-- </array> -->", 70) + repeated("</array>", 70)),
         false},
        {"closing tags in character data",
         xml(repeated("<array><string><![CDATA[</array>]]></string>", 70) + repeated("</array>", 70)), false},
        {"closing tags in a document type",
         xml(repeated("<array><!DOCTYPE x [ </array> ]>", 70) + repeated("</array>", 70)), false},
        {"a comment before the list", "<!-- written by hand -->" + xml("<dict/>"), true},
        {"opening tags in a comment still count", "<!--" + deep65 + "-->" + xml("<dict/>"), false},
        {"a document type with a quoted bracket",
         "<!DOCTYPE plist \"]>\" [ <!ENTITY x \"y\"> ]>\n<plist version=\"1.0\">" + deep64 + "</plist>", true},
        {"extra closing tags", xml("</array></array></dict>" + deep64), true},
        {"an unclosed list", "<plist>" + repeated("<array>", 64), true},
        {"an unclosed list one level deeper", "<plist>" + repeated("<array>", 65), false},
        {"empty", "", true},
    };
    for (const auto& row : rows) EXPECT_EQ(propertyListNestingWithin(row.data), row.within) << row.label;
}

// What the check lets through, the library reads without trouble.
TEST(PropertyListNesting, TheLibraryReadsWhatPasses) {
    for (const std::string& data : {nestedArraysBinary(64), nestedArraysXml(64), libraryWritten(true),
                                    libraryWritten(false)}) {
        // Asserted before parsing, so a list the check refuses never reaches the library's
        // recursive reader.
        ASSERT_TRUE(propertyListNestingWithin(data));
        // Starts as null so that a failed parse shows up in the assertion below.
        plist_t root = nullptr;
        plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
        ASSERT_NE(root, nullptr);
        plist_free(root);
    }
}

}  // namespace
}  // namespace velmora::scanner::test
