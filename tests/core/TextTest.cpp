#include "common/Text.h"

#include <gtest/gtest.h>
#include <limits>

namespace duvelin {
namespace {

TEST(IntToText, WritesShortestDecimal) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {-5, "-5"},
        {7, "7"},
        {1000000, "1000000"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(IntToText(value), text);
}

// Only the 26 capitals fold: the neighbours of the letter ranges ('@', '[', '`', '{') and bytes of
// UTF-8 sequences stay apart, which a fold by setting the 0x20 bit or by the C library's locale would
// break.
TEST(AsciiCase, FoldsCapitalLettersOnly) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"proxy.example.COM", "Proxy.Example.com", true},
        {"AZ", "az", true},
        {"az", "AZ", true},
        {"@", "`", false},
        {"[", "{", false},
        {"\\", "|", false},
        {"\xC4", "\xE4", false},         // Latin-1 Ä and ä
        {"\xC3\x84", "\xC3\xA4", false}, // UTF-8 Ä and ä
        {"Name", "Name ", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
    const std::pair<char, char> lowered[] = {{'A', 'a'}, {'Z', 'z'},       {'a', 'a'}, {'@', '@'},
                                             {'[', '['}, {'\xC4', '\xC4'}, {'0', '0'}};
    for (const auto& [from, to] : lowered)
        EXPECT_EQ(AsciiLower(from), to) << from;
}

} // namespace
} // namespace duvelin
