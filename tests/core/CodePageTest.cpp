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

// The file system takes bytes: the request's file name and a stored byte string keep them.
TEST(Utf8ToAnsi, BytesStayAsTheyAre) {
    const std::string bytes[] = {"/home/m\xC3\xBCller/Export-0.txt", "/home/m\xFCller/Export-0.txt",
                                 std::string("a\0\xFF\x81", 4)};
    for (const std::string& b : bytes) {
        EXPECT_EQ(Utf8ToAnsi(b), b);
        EXPECT_EQ(AnsiBytesAsText(b), b);
    }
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

// The request's file name: the code page's bytes for every name it can write, '?' for a letter it
// lacks ("\xC4\x9F" is U+011F, not in Windows-1252), never a look-alike that names another folder.
TEST(Utf8ToAnsi, TextBecomesCodePageBytes) {
    const ConversionCase cases[] = {
        {"ascii", "C:\\Daten\\Export-0.txt", "C:\\Daten\\Export-0.txt"},
        {"umlaut", "C:\\Users\\J\xFCrgen\\Export-0.txt", "C:\\Users\\J\xC3\xBCrgen\\Export-0.txt"},
        {"euro sign", "\x80", "\xE2\x82\xAC"},
        {"outside the code page", "C:\\Users\\Do?an\\Export-0.txt",
         "C:\\Users\\Do\xC4\x9F"
         "an\\Export-0.txt"},
        {"s with caron (in 1252)", "\x8Aimon", "\xC5\xA0imon"},
    };
    for (const auto& [name, ansi, utf8] : cases)
        EXPECT_EQ(Utf8ToAnsi(utf8), ansi) << name;
}

// Every byte of a scrambled password survives the way through the registry's text: byte to the code
// page's character and back.
TEST(AnsiBytesAsText, EveryByteComesBack) {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiBytesAsText(bytes)), bytes);
    EXPECT_EQ(AnsiBytesAsText("\xE4\x80"), "\xC3\xA4\xE2\x82\xAC");
}
#endif

// How a path is shown: a path is UTF-8 and shown as it is; bytes that are not UTF-8 (a Linux file name
// in Latin-1) are shown as Latin-1 instead of being dropped.
TEST(PathDisplayText, Utf8AsItIsOtherBytesAsLatin1) {
    const ConversionCase cases[] = {
        {"utf-8",
         "C:\\Users\\Do\xC4\x9F"
         "an\\Daten\\",
         "C:\\Users\\Do\xC4\x9F"
         "an\\Daten\\"},
        {"latin-1", "/home/m\xFCller/", "/home/m\xC3\xBCller/"},
    };
    for (const auto& [name, path, shown] : cases)
        EXPECT_EQ(PathDisplayText(path), shown) << name;
}

} // namespace
} // namespace duvelin
