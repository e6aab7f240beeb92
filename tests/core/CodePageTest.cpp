// Bytes of the system's 8-bit code page turned into UTF-8 for display. The cases hold for Windows-1252
// (the ANSI code page of a German Windows) and for the UTF-8-or-Latin-1 rule elsewhere alike.

#include "common/CodePage.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

struct ConversionCase {
    const char* name;
    std::string ansi;
    std::string utf8;
};

TEST(AnsiToUtf8, UmlautsOfTheCodePageBecomeTheirLetters) {
    const ConversionCase cases[] = {
        {"ascii", "select * from t where a < b", "select * from t where a < b"},
        {"empty", "", ""},
        {"umlauts",
         "M\xFCller, K\xF6ln, Stra\xDF"
         "e",
         "M\xC3\xBCller, K\xC3\xB6ln, Stra\xC3\x9F"
         "e"},
        {"capital umlauts", "\xC4\xD6\xDC", "\xC3\x84\xC3\x96\xC3\x9C"},
        {"driver message", "[SQLite]no such table: Kundenst\xE4mme (1)",
         "[SQLite]no such table: Kundenst\xC3\xA4mme (1)"},
        {"path", "C:\\Daten\\B\xFCro\\Export-0.txt", "C:\\Daten\\B\xC3\xBCro\\Export-0.txt"},
        {"nul kept", std::string("a\0\xFC", 3), std::string("a\0\xC3\xBC", 4)},
    };
    for (const auto& [name, ansi, utf8] : cases)
        EXPECT_EQ(AnsiToUtf8(ansi), utf8) << name;
}

#ifndef _WIN32
// Off Windows the system's text is UTF-8: it stays as it is, and only bytes that are no UTF-8 are read
// as Latin-1, so that nothing becomes a replacement character.
TEST(AnsiToUtf8, ValidUtf8StaysAsItIs) {
    const ConversionCase cases[] = {
        {"umlauts", "M\xC3\xBCller", "M\xC3\xBCller"},
        {"euro sign", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"cut sequence", "M\xC3", "M\xC3\x83"},
        {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
    };
    for (const auto& [name, ansi, utf8] : cases)
        EXPECT_EQ(AnsiToUtf8(ansi), utf8) << name;
}

TEST(AnsiPathToUtf8, PathsStayTheBytesTheFileSystemKnows) {
    EXPECT_EQ(AnsiPathToUtf8("/home/m\xFCller/AddrBook.db3"), "/home/m\xFCller/AddrBook.db3");
}
#else
TEST(AnsiToUtf8, CharactersOnlyWindows1252HasAreConverted) {
    const ConversionCase cases[] = {
        {"euro sign", "\x80", "\xE2\x82\xAC"},
        {"quotes", "\x84Zitat\x93", "\xE2\x80\x9EZitat\xE2\x80\x9C"},
    };
    for (const auto& [name, ansi, utf8] : cases)
        EXPECT_EQ(AnsiToUtf8(ansi), utf8) << name;
}

TEST(AnsiPathToUtf8, AnsiPathBecomesUtf8) {
    EXPECT_EQ(AnsiPathToUtf8("C:\\Users\\M\xFCller\\AddrBook.db3"), "C:\\Users\\M\xC3\xBCller\\AddrBook.db3");
}
#endif

} // namespace
} // namespace duvelin
