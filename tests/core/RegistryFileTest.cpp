#include "common/RegistryFile.h"

#include "common/Error.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr const char* TestKey = "HKEY_CURRENT_USER\\Software\\T";

StoredValue Sz(std::string s) {
    return {RegType::String, std::move(s)};
}
StoredValue ExpandSz(std::string s) {
    return {RegType::ExpandString, std::move(s)};
}
StoredValue Bin(std::string s) {
    return {RegType::Binary, std::move(s)};
}
StoredValue DWord(std::uint32_t n) {
    return {RegType::DWord, std::string{static_cast<char>(n), static_cast<char>(n >> 8),
                                        static_cast<char>(n >> 16), static_cast<char>(n >> 24)}};
}

std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

RegistryTree OneValue(RegistryValue value) {
    return RegistryTree{{{TestKey, {std::move(value)}}}};
}

// Every value must come back byte for byte, whatever form the formatter picks for it.
struct RoundTripCase {
    const char* label;
    RegistryValue value;
};

class RegistryFileRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RegistryFileRoundTrip, ParseOfFormatGivesTheValueBack) {
    RegistryTree tree = OneValue(GetParam().value);
    tree.keys[0].values.push_back({"after", Sz("next")}); // the value must not swallow its neighbour
    tree.keys.push_back({"HKEY_CURRENT_USER\\Software\\U", {}});
    std::string text = FormatRegistryFile(tree);
    EXPECT_EQ(ParseRegistryFile(text, "t.reg"), tree) << text;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (text.compare(start, 2, "  ") == 0) { // continuation lines of hex lists stay within 80 columns
            EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, RegistryFileRoundTrip,
    ::testing::Values(
        RoundTripCase{"plain", {"v", Sz("hello")}}, RoundTripCase{"empty", {"v", Sz("")}},
        RoundTripCase{"defaultValue", {"", Sz("d")}}, RoundTripCase{"nameIsAt", {"@", Sz("not default")}},
        RoundTripCase{"quotesBackslashes", {"na\"me\\", Sz("C:\\dir\\\"q\"\\")}},
        RoundTripCase{"trailingBackslash", {"v", Sz("ends\\")}},
        RoundTripCase{"nulInside", {"v", Sz("a\0b"s)}}, RoundTripCase{"nulAtEnd", {"v", Sz("abc\0"s)}},
        RoundTripCase{"onlyNuls", {"v", Sz("\0\0"s)}}, RoundTripCase{"crLf", {"v", Sz("one\r\ntwo\r")}},
        RoundTripCase{"tab", {"v", Sz("a\tb")}}, RoundTripCase{"utf8", {"v", Sz("Grüße €")}},
        RoundTripCase{"latin1", {"v", Sz("caf\xe9")}}, RoundTripCase{"overlong", {"v", Sz("\xc0\xaf")}},
        RoundTripCase{"surrogate", {"v", Sz("\xed\xa0\x80")}},
        RoundTripCase{"cutSequence", {"v", Sz("\xe2\x82")}},
        RoundTripCase{"allBytesSz", {"v", Sz(AllBytes())}},
        RoundTripCase{"allBytesExpand", {"v", ExpandSz(AllBytes())}},
        RoundTripCase{"allBytesBinary", {"v", Bin(AllBytes())}},
        RoundTripCase{"expand", {"v", ExpandSz("%APPDATA%\\x")}},
        RoundTripCase{"expandEmpty", {"v", ExpandSz("")}},
        RoundTripCase{"expandNulAtEnd", {"v", ExpandSz("x\0"s)}},
        RoundTripCase{"binaryEmpty", {"v", Bin("")}}, RoundTripCase{"dword", {"v", DWord(42)}},
        RoundTripCase{"dwordMax", {"v", DWord(0xFFFFFFFF)}},
        RoundTripCase{"dwordShort", {"v", {RegType::DWord, "\x01\x02\x03"}}},
        RoundTripCase{"dwordEmpty", {"v", {RegType::DWord, ""}}},
        RoundTripCase{"none", {"v", {RegType::None, "\x05"}}},
        RoundTripCase{"multiSz", {"v", {7, "a\0b\0\0"s}}},
        RoundTripCase{"qword", {"v", {11, "\x01\0\0\0\0\0\0\x80"s}}},
        RoundTripCase{"largeType", {"v", {0x12345678, "z"}}},
        RoundTripCase{"nameLatin1", {"\xff\xfe", Sz("x")}},
        RoundTripCase{"nameWithSyntax", {"a]=\"b\"@[", Sz("x")}},
        RoundTripCase{"longName", {std::string(120, 'n'), Bin(std::string(40, '\x7f'))}}),
    [](const auto& info) { return std::string(info.param.label); });

// The forms regedit itself writes.
TEST(RegistryFileFormat, WritesEachTypeInRegeditSyntax) {
    const std::pair<RegistryValue, const char*> cases[] = {
        {{"v", Sz("C:\\a \"b\"")}, R"("v"="C:\\a \"b\"")"},
        {{"", Sz("x")}, R"(@="x")"},
        {{"v", Sz("")}, R"("v"="")"},
        {{"v", ExpandSz("%x%")}, R"("v"=hex(2):25,78,25,00)"},
        {{"v", DWord(42)}, R"("v"=dword:0000002a)"},
        {{"v", DWord(0xFFFFFFFE)}, R"("v"=dword:fffffffe)"},
        {{"v", Bin("\x01\xff")}, R"("v"=hex:01,ff)"},
        {{"v", Bin("")}, R"("v"=hex:)"},
        {{"v", {7, "a\0\0"s}}, R"("v"=hex(7):61,00,00)"},
        {{"v", {11, "\x01"}}, R"("v"=hex(b):01)"},
        {{"v", Sz("a\0b"s)}, R"("v"=hex(1):61,00,62,00)"},
        {{"v", Sz("\xff")}, R"("v"=hex(1):ff,00)"},
        {{"v", Sz("a\nb")}, R"("v"=hex(1):61,0a,62,00)"},
        {{"v", {RegType::DWord, "\x01\x02"}}, R"("v"=hex(4):01,02)"},
    };
    for (const auto& [value, line] : cases) {
        EXPECT_EQ(FormatRegistryFile(OneValue(value)),
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n"s + line + "\n");
    }
}

TEST(RegistryFileFormat, WrapsLongHexListsLikeRegedit) {
    auto repeat = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "ab,";
        return s;
    };
    std::string text = FormatRegistryFile(OneValue({"v", Bin(std::string(60, '\xab'))}));
    // 23 bytes after "v"=hex:, 25 on each continuation line: 78 columns with the continuation mark.
    EXPECT_EQ(text.substr(text.find("\"v\"")),
              "\"v\"=hex:" + repeat(23) + "\\\n  " + repeat(25) + "\\\n  " + repeat(11) + "ab\n");
}

TEST(RegistryFileFormat, RefusesNamesThatCannotBeStored) {
    const RegistryTree cases[] = {
        OneValue({"a\nb", Sz("x")}),
        OneValue({"a\rb", Sz("x")}),
        OneValue({"a\0b"s, Sz("x")}),
        RegistryTree{{{"HKEY_CURRENT_USER\\\\T", {}}}},
        RegistryTree{{{"HKEY_CURRENT_USER\\T\\", {}}}},
        RegistryTree{{{"HKEY_CURRENT_USER\\a\nb", {}}}},
        RegistryTree{{{"-HKEY_CURRENT_USER\\T", {}}}},
    };
    for (const RegistryTree& tree : cases)
        EXPECT_THROW(FormatRegistryFile(tree), Error) << tree.keys[0].path;
}

// Forms that regedit or a person may write and the formatter never does.
TEST(RegistryFileParse, ReadsEveryAcceptedSpelling) {
    const std::pair<const char*, RegistryValue> cases[] = {
        {R"("v"=dword:0000002A)", {"v", DWord(42)}},
        {R"("v"=DWORD:2a)", {"v", DWord(42)}},
        {"\"v\"=hex:01,\\\n  02,03", {"v", Bin("\x01\x02\x03")}},
        {"\"v\"=hex:01,02,\\\r\n\t03  ", {"v", Bin("\x01\x02\x03")}},
        {"\"v\"=hex:\\\n  01", {"v", Bin("\x01")}},
        {"\"v\"=HEX: 1 , 0A ,ff", {"v", Bin("\x01\x0a\xff")}},
        {R"("v"=hex(2):61,00)", {"v", ExpandSz("a")}},
        {R"("v"=hex(2):61)", {"v", ExpandSz("a")}},
        {R"("v"=hex(1):61,00,00)", {"v", Sz("a\0"s)}},
        {R"("v"=hex(1):)", {"v", Sz("")}},
        {R"("v"=hex(3):05)", {"v", Bin("\x05")}},
        {R"("v"=hex(4):2a,00,00,00)", {"v", DWord(42)}},
        {R"("v"=hex(0):)", {"v", {RegType::None, ""}}},
        {R"("v"=hex(B):01)", {"v", {11, "\x01"}}},
        {R"(@="x")", {"", Sz("x")}},
        {"\"v\" = \t\"x\"  ", {"v", Sz("x")}},
        {R"("v"="a\"b\\c")", {"v", Sz("a\"b\\c")}},
        {R"("v"="C:\\")", {"v", Sz("C:\\")}},
        {"\"v\"=\"caf\xe9\"", {"v", Sz("caf\xe9")}},
        {"\"v\"=\"\"", {"v", Sz("")}},
    };
    for (const auto& [line, value] : cases) {
        std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n"s + line + "\n";
        EXPECT_EQ(ParseRegistryFile(text, "t.reg"), OneValue(value)) << line;
    }
}

TEST(RegistryFileParse, SkipsCommentsBlankLinesAndLineEndings) {
    std::string text = "\xEF\xBB\xBFREGEDIT4\r\n"
                       "; written by hand\r\n"
                       "\r\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\A]  \r\n"
                       "  ; indented comment\r\n"
                       "\"x\"=\"1\"\r\n"
                       "\r\n"
                       "[HKEY_CURRENT_USER\\Software\\T]\r\n"
                       "\"y\"=dword:00000002\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\a]\r\n"
                       "\"z\"=\"3\"";
    RegistryTree expected{{
        {"HKEY_LOCAL_MACHINE\\Software\\A", {{"x", Sz("1")}, {"z", Sz("3")}}},
        {"HKEY_CURRENT_USER\\Software\\T", {{"y", DWord(2)}}},
    }};
    EXPECT_EQ(ParseRegistryFile(text, "t.reg"), expected);
}

TEST(RegistryFileParse, EmptyFileIsEmptyTree) {
    for (const char* text : {"", "\n", " \r\n\t\n"})
        EXPECT_EQ(ParseRegistryFile(text, "t.reg"), RegistryTree{});
    EXPECT_EQ(ParseRegistryFile("REGEDIT4\n", "t.reg"), RegistryTree{});
}

struct ParseErrorCase {
    std::string_view text;
    int line;
    const char* fault;
};

TEST(RegistryFileParse, ReportsFileLineAndFault) {
    const ParseErrorCase cases[] = {
        {"REGEDIT5\n", 1, "REGEDIT4"},
        {"\nREGEDIT4\n", 1, "REGEDIT4"},
        {"REGEDIT4\n\"v\"=\"x\"\n", 2, "muss auf einen Schlüssel in [Klammern] folgen"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\T\n", 2, "muss mit \"]\" enden"},
        {"REGEDIT4\n[-HKEY_CURRENT_USER\\T]\n", 2, "Löschen von Schlüsseln"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\\\T]\n", 2, "leeren oder unlesbaren Schlüsselnamen"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\T\\]\n", 2, "leeren oder unlesbaren Schlüsselnamen"},
        {"REGEDIT4\n[]\n", 2, "leeren oder unlesbaren Schlüsselnamen"},
        {"REGEDIT4\n[K]\n\n\"v\"=\"x\n", 4, "schließende Anführungszeichen fehlt"},
        {"REGEDIT4\n[K]\n\"v\n", 3, "schließende Anführungszeichen fehlt"},
        {"REGEDIT4\n[K]\n\"v\"=\"a\\nb\"\n", 3, "Backslash"},
        {"REGEDIT4\n[K]\n\"v\"=\"x\" junk\n", 3, "Text nach dem schließenden Anführungszeichen"},
        {"REGEDIT4\n[K]\n\"v\"\n", 3, "fehlt \"=\""},
        {"REGEDIT4\n[K]\n\"v\"=-\n", 3, "Löschen von Werten"},
        {"REGEDIT4\n[K]\n\"v\"=text\n", 3, "Text in Anführungszeichen, dword:, hex: oder hex(Typ): erwartet"},
        {"REGEDIT4\n[K]\n\"v\"=dword:123456789\n", 3, "dword:"},
        {"REGEDIT4\n[K]\n\"v\"=dword:\n", 3, "dword:"},
        {"REGEDIT4\n[K]\n\"v\"=dword:xyz\n", 3, "dword:"},
        {"REGEDIT4\n[K]\n\"v\"=hex:1g\n", 3, "\"1g\" ist kein Hex-Byte"},
        {"REGEDIT4\n[K]\n\"v\"=hex:123\n", 3, "\"123\" ist kein Hex-Byte"},
        {"REGEDIT4\n[K]\n\"v\"=hex:01,,02\n", 3, "fehlt ein Byte"},
        {"REGEDIT4\n[K]\n\"v\"=hex:01,\n", 3, "endet mit \",\""},
        {"REGEDIT4\n[K]\n\"v\"=hex:01,\\\n", 3, "über das Dateiende hinaus"},
        {"REGEDIT4\n[K]\n\"v\"=hex:01,\\\n  02,\\\n  0x\n\"w\"=\"\"\n", 5, "\"0x\" ist kein Hex-Byte"},
        {"REGEDIT4\n[K]\n\"v\"=hex(z):01\n", 3, "hexadezimale Typnummer"},
        {"REGEDIT4\n[K]\n\"v\"=hex(2)01\n", 3, "hexadezimale Typnummer"},
        {"REGEDIT4\n[K]\n\"v\"=\"1\"\n\"V\"=\"2\"\n", 4, "zweimal"},
        {"REGEDIT4\n[K]\n@=\"1\"\n[k]\n@=\"2\"\n", 5, "zweimal"},
        // Value names the writer refuses: a CR or NUL inside the quotes.
        {"REGEDIT4\n[K]\n\"a\rb\"=\"1\"\n", 3, "Wertname enthält ein NUL-, CR- oder LF-Zeichen"},
        {"REGEDIT4\n[K]\n\"v\"=\"1\"\n\"a\0b\"=\"1\"\n"sv, 4,
         "Wertname enthält ein NUL-, CR- oder LF-Zeichen"},
        {"REGEDIT4\n[K]\n\"v\r\"=\"1\"\r\n", 3, "Wertname enthält ein NUL-, CR- oder LF-Zeichen"},
        {"REGEDIT4\n[K]\nv=1\n", 3, "erwartet wird ein Schlüssel in [Klammern]"},
    };
    for (const auto& [text, line, fault] : cases) {
        try {
            ParseRegistryFile(text, "/home/u/settings.reg");
            ADD_FAILURE() << "no error for: " << text;
        } catch (const Error& e) {
            std::string message = e.what();
            std::string where =
                "Einstellungsdatei \"/home/u/settings.reg\", Zeile " + std::to_string(line) + ": ";
            EXPECT_NE(message.find(where), std::string::npos) << message;
            EXPECT_NE(message.find(fault), std::string::npos) << message;
        }
    }
}

TEST(RegistryTree, FindsKeysAndValuesWithoutRegardToAsciiCase) {
    RegistryKey key{"HKEY_CURRENT_USER\\Software\\Orbanel", {{"UserName", Sz("bob")}, {"", Sz("default")}}};
    RegistryTree tree{{key}};
    ASSERT_NE(tree.FindKey("hkey_current_user\\SOFTWARE\\orbanel"), nullptr);
    EXPECT_EQ(tree.FindKey("HKEY_CURRENT_USER\\Software\\Orbane"), nullptr);
    EXPECT_EQ(*key.FindValue("USERNAME"), Sz("bob"));
    EXPECT_EQ(*key.FindValue(""), Sz("default"));
    EXPECT_EQ(key.FindValue("User"), nullptr);
    EXPECT_EQ(key.FindValue("@"), nullptr);
}

TEST(RegistryTree, SetValueReplacesInPlaceAndAppendsNewNames) {
    RegistryKey key{TestKey, {{"First", Sz("1")}, {"Second", Sz("2")}}};
    key.SetValue("FIRST", DWord(7));
    key.SetValue("third", Sz("3"));
    std::vector<RegistryValue> expected{{"First", DWord(7)}, {"Second", Sz("2")}, {"third", Sz("3")}};
    EXPECT_EQ(key.values, expected);
}

TEST(RegistryTree, CreateKeyAddsMissingParentsInOrderWithExistingSpelling) {
    RegistryTree tree{{{"HKEY_LOCAL_MACHINE\\Software", {}}, {"HKEY_CURRENT_USER\\Software", {}}}};
    bool created = false;
    tree.CreateKey("hkey_current_user\\SOFTWARE\\orbanel\\duvelin", &created);
    EXPECT_TRUE(created);
    tree.CreateKey("HKEY_CURRENT_USER\\Software\\Orbanel\\Duvelin", &created);
    EXPECT_FALSE(created);
    tree.CreateKey("HKEY_CURRENT_USER\\Software\\ORBANEL\\DUVELIN\\Settings", &created);
    EXPECT_TRUE(created);
    std::vector<std::string> paths;
    for (const RegistryKey& key : tree.keys)
        paths.push_back(key.path);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "HKEY_LOCAL_MACHINE\\Software",
                         "HKEY_CURRENT_USER\\Software",
                         "HKEY_CURRENT_USER\\Software\\orbanel",
                         "HKEY_CURRENT_USER\\Software\\orbanel\\duvelin",
                         "HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings",
                     }));
}

TEST(RegistryTree, ParentsOfASectionExistAndGetTheirOwnSectionWhenCreated) {
    RegistryTree tree = ParseRegistryFile("REGEDIT4\n[HKEY_CURRENT_USER\\Abc\\Def]\n", "t.reg");
    EXPECT_TRUE(tree.KeyExists("HKEY_CURRENT_USER"));
    EXPECT_TRUE(tree.KeyExists("hkey_current_user\\abc"));
    EXPECT_TRUE(tree.KeyExists("HKEY_CURRENT_USER\\ABC\\DEF"));
    EXPECT_FALSE(tree.KeyExists("HKEY_CURRENT_USER\\Ab"));
    EXPECT_FALSE(tree.KeyExists("HKEY_CURRENT_USER\\Abc\\De"));
    EXPECT_FALSE(tree.KeyExists("HKEY_CURRENT_USER\\Abc\\Def\\G"));
    EXPECT_EQ(tree.FindKey("HKEY_CURRENT_USER\\abc"), nullptr);

    bool created = false;
    EXPECT_EQ(tree.CreateKey("HKEY_CURRENT_USER\\abc", &created).path, "HKEY_CURRENT_USER\\Abc");
    EXPECT_TRUE(created);
    EXPECT_EQ(tree.keys.size(), 2u);
}

TEST(RegistryTree, ValuesInARootKeyGetARootSection) {
    RegistryTree tree;
    tree.CreateKey("HKEY_CURRENT_USER").SetValue("v", Sz("x"));
    EXPECT_EQ(FormatRegistryFile(tree), "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"v\"=\"x\"\n");
}

TEST(RegistryFile, RewriteKeepsSectionsOfOtherRootsAndTheirOrder) {
    const std::string machine = "[HKEY_LOCAL_MACHINE\\Software\\Odd Name]\n"
                                "\"multi\"=hex(7):61,00,00\n"
                                "@=dword:00000001\n";
    const std::string text = "REGEDIT4\n\n" + machine + "\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"1\"\n";
    RegistryTree tree = ParseRegistryFile(text, "t.reg");
    tree.CreateKey("HKEY_CURRENT_USER\\Software\\orbanel").SetValue("Name", Sz("n"));
    tree.CreateKey("HKEY_CURRENT_USER\\Software").SetValue("b", Sz("2"));

    EXPECT_EQ(FormatRegistryFile(tree), "REGEDIT4\n\n" + machine +
                                            "\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"1\"\n\"b\"=\"2\"\n"
                                            "\n[HKEY_CURRENT_USER\\Software\\orbanel]\n\"Name\"=\"n\"\n");
}

} // namespace
} // namespace duvelin
