#include "common/UrlEncode.h"

#include <gtest/gtest.h>
#include <string>

namespace duvelin {
namespace {

// Decodes "%XY" sequences and refuses anything that UrlEncode may not produce.
bool StrictDecode(const std::string& encoded, std::string& decoded) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1; // lower-case digits are wrong too
    };
    decoded.clear();
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        auto byte = static_cast<unsigned char>(encoded[i]);
        if (byte != '%') {
            if (!UrlKeeps(byte))
                return false;
            decoded.push_back(encoded[i]);
            continue;
        }
        if (i + 2 >= encoded.size())
            return false;
        int high = hexValue(encoded[i + 1]);
        int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return false;
        auto value = static_cast<unsigned char>(high * 16 + low);
        if (UrlKeeps(value)) // a byte that should have stayed as it is
            return false;
        decoded.push_back(static_cast<char>(value));
        i += 2;
    }
    return true;
}

TEST(UrlEncode, KnownValues) {
    struct Case {
        std::string value, expected;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"AZaz09", "AZaz09"},
        {"a b", "a%20b"},
        {"-._~", "%2D%2E%5F%7E"},
        {"\xC3\x84", "%C3%84"}, // "Ä" as UTF-8
        {"max@example.com", "max%40example%2Ecom"},
        {"+&=%", "%2B%26%3D%25"},
        {"\n\r\t", "%0A%0D%09"},
        {std::string("a\0b", 3), "a%00b"},
        {"\xFF\x80\x7F", "%FF%80%7F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlEncode(c.value), c.expected) << "value " << c.value;
}

TEST(UrlEncode, EveryByteValueRoundTrips) {
    std::string all;
    for (int value = 0; value < 256; ++value)
        all.push_back(static_cast<char>(value));
    const std::string encoded = UrlEncode(all + all);

    // 62 letters and digits stay, the other 194 bytes take three characters each.
    EXPECT_EQ(encoded.size(), 2 * (62 + 194 * 3));
    std::string decoded;
    ASSERT_TRUE(StrictDecode(encoded, decoded)) << encoded;
    EXPECT_EQ(decoded, all + all);
}

} // namespace
} // namespace duvelin
