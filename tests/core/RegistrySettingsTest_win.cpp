// The settings store over the real registry of the current user. Each test works below a key of its
// own, HKEY_CURRENT_USER\Software\DuvelinTest\<random>, and checks what the store did with the plain
// registry calls, as another program (an installer, regedit) would see it.

#include "common/CodePage.h"
#include "common/Error.h"
#include "common/Settings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <windows.h>

namespace duvelin {
namespace {

using namespace std::string_literals;

// The system's message for an error code, as FormatMessage gives it, without the line end, in UTF-8 as
// the program shows it (FormatMessageA answers in the ANSI code page: "Schl\xFCssel" on a German system).
std::string SystemText(DWORD code) {
    char buffer[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return AnsiToUtf8(text);
}

struct RawValue {
    DWORD type = REG_NONE;
    std::string bytes;
    friend bool operator==(const RawValue&, const RawValue&) = default;
};

void PrintTo(const RawValue& value, std::ostream* out) {
    *out << "type " << value.type << ", " << testing::PrintToString(value.bytes);
}

bool KeyExists(const std::string& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::optional<RawValue> ReadRaw(const std::string& subKey, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    DWORD size = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        value.bytes.resize(size);
        result = RegQueryValueExA(key, name, nullptr, &value.type,
                                  reinterpret_cast<BYTE*>(value.bytes.data()), &size);
        value.bytes.resize(size);
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::optional<RawValue>(value) : std::nullopt;
}

DWORD ValueCount(const std::string& subKey) {
    HKEY key = nullptr;
    DWORD count = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(key);
    }
    return count;
}

void CreateKey(const std::string& subKey, DWORD options = REG_OPTION_NON_VOLATILE) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS)
        << subKey;
    RegCloseKey(key);
}

void WriteRaw(const std::string& subKey, const char* name, const RawValue& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, value.type, reinterpret_cast<const BYTE*>(value.bytes.data()),
                             static_cast<DWORD>(value.bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// A string value as a program that uses the wide calls writes it.
void WriteWide(const std::string& subKey, const char* name, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::wstring wideName(name, name + std::strlen(name));
    EXPECT_EQ(RegSetValueExW(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The UTF-16 text of a string value, without its terminating NUL.
std::wstring ReadWide(const std::string& subKey, const char* name) {
    HKEY key = nullptr;
    std::wstring text;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return text;
    const std::wstring wideName(name, name + std::strlen(name));
    DWORD size = 0;
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        text.resize(size / sizeof(wchar_t));
        RegQueryValueExW(key, wideName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()),
                         &size);
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
    }
    RegCloseKey(key);
    return text;
}

// A key of the test's own, deleted with everything below it at the end.
class RegistryStoreTest : public testing::Test {
protected:
    RegistryStoreTest() {
        std::random_device random;
        sub_ = "Software\\DuvelinTest\\" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(random());
    }
    ~RegistryStoreTest() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, sub_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, sub_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\DuvelinTest"); // only once no other test uses it
    }

    // The key below the test key, as a registry sub-key path and as the store takes it.
    std::string Sub(const std::string& below = {}) const {
        return below.empty() ? sub_ : sub_ + "\\" + below;
    }
    std::string Path(const std::string& below = {}) const { return "\\" + Sub(below); }

    std::unique_ptr<SettingsBackend> backend_ = MakeUserSettingsBackend();
    SettingsStore store_{*backend_};

private:
    std::string sub_;
};

struct WriteCase {
    const char* label;
    int code;
    SettingValue value;
    RawValue stored; // as RegQueryValueExA gives it (Windows-1252), strings with their terminating NUL
    SettingValue readBack;
};

class RegistryStoreWrite : public RegistryStoreTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(RegistryStoreWrite, StoresTypeAndBytesThatReadBackUnchanged) {
    const WriteCase& c = GetParam();
    store_.WriteSetting(RootKey::CurrentUser, Path(), "v", c.code, c.value);
    EXPECT_EQ(ReadRaw(Sub(), "v"), c.stored);
    EXPECT_EQ(store_.ReadSetting(RootKey::CurrentUser, Path(), "v"), c.readBack);
}

// Strings cross the store in UTF-8 and reach the registry as the text they are: a program that reads
// with the code page's calls sees "J\xFCrgen". The scrambled password may hold any byte, NUL included;
// as code-page characters it reaches the registry exactly as the byte calls stored it before.
INSTANTIATE_TEST_SUITE_P(
    Codes, RegistryStoreWrite,
    testing::Values(WriteCase{"text", 1, "Kalmora"s, {REG_SZ, "Kalmora\0"s}, "Kalmora"s},
                    WriteCase{"umlauts", 1, "J\xC3\xBCrgen"s, {REG_SZ, "J\xFCrgen\0"s}, "J\xC3\xBCrgen"s},
                    WriteCase{"nulInside", 1, "a\0b"s, {REG_SZ, "a\0b\0"s}, "a\0b"s},
                    WriteCase{"nulAtEnd", 1, "abc\0"s, {REG_SZ, "abc\0\0"s}, "abc\0"s},
                    WriteCase{"allBytesAsCodePageText",
                              1,
                              AnsiBytesAsText(AllBytes()),
                              {REG_SZ, AllBytes() + '\0'},
                              AnsiBytesAsText(AllBytes())},
                    WriteCase{"emptyText", 1, ""s, {REG_SZ, "\0"s}, ""s},
                    WriteCase{
                        "expandNotExpanded", 2, "%PATH%;x"s, {REG_EXPAND_SZ, "%PATH%;x\0"s}, "%PATH%;x"s},
                    WriteCase{"binary", 3, "\0\x01\xff"s, {REG_BINARY, "\0\x01\xff"s}, "\0\x01\xff"s},
                    WriteCase{"binaryEmpty", 3, ""s, {REG_BINARY, ""}, ""s},
                    WriteCase{"dword", 4, 42, {REG_DWORD, "\x2a\0\0\0"s}, 42},
                    WriteCase{"dwordNegative", 4, -1, {REG_DWORD, "\xff\xff\xff\xff"s}, -1},
                    WriteCase{"dwordFromText", 4, "123"s, {REG_DWORD, "\x7b\0\0\0"s}, 123}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryStoreTest, CodeZeroKeepsTheStoredType) {
    const std::tuple<RawValue, SettingValue, RawValue> cases[] = {
        {{REG_EXPAND_SZ, "a\0"s}, "new"s, {REG_EXPAND_SZ, "new\0"s}},
        {{REG_DWORD, "\1\0\0\0"s}, "77"s, {REG_DWORD, "\x4d\0\0\0"s}},
        {{REG_BINARY, "\0"s}, "xy"s, {REG_BINARY, "xy"}},
        {{REG_SZ, "s\0"s}, 5, {REG_SZ, "5\0"s}},
    };
    for (const auto& [existing, value, stored] : cases) {
        WriteRaw(Sub(), "v", existing);
        store_.WriteSetting(RootKey::CurrentUser, Path(), "v", 0, value);
        EXPECT_EQ(ReadRaw(Sub(), "v"), stored) << existing.type;
    }
}

// Values that an installer or regedit wrote are read with their type, and a read leaves them alone.
TEST_F(RegistryStoreTest, ReadsWhatOthersWroteAndLeavesItAlone) {
    struct Case {
        const char* label;
        RawValue stored;
        SettingValue value;
    };
    const Case cases[] = {
        {"string", {REG_SZ, "text\0"s}, "text"s},
        {"stringWithoutTerminator", {REG_SZ, "text"}, "text"s},
        {"stringWithNul", {REG_SZ, "a\0b\0"s}, "a\0b"s},
        {"umlautsOfAnAnsiProgram", {REG_SZ, "M\xFCller\0"s}, "M\xC3\xBCller"s},
        {"expandNotExpanded", {REG_EXPAND_SZ, "%WINDIR%\0"s}, "%WINDIR%"s},
        {"binary", {REG_BINARY, "\0\xff\n"s}, "\0\xff\n"s},
        {"dword42", {REG_DWORD, "\x2a\0\0\0"s}, 42},
        {"multiString", {REG_MULTI_SZ, "a\0\0"s}, std::monostate{}},
        {"qword", {REG_QWORD, "\1\0\0\0\0\0\0\0"s}, std::monostate{}},
    };
    for (const Case& c : cases) {
        WriteRaw(Sub(), c.label, c.stored);
        const std::optional<RawValue> before = ReadRaw(Sub(), c.label);
        EXPECT_EQ(store_.ReadSetting(RootKey::CurrentUser, Path(), c.label), c.value) << c.label;
        EXPECT_EQ(ReadRaw(Sub(), c.label), before) << c.label;
    }
    EXPECT_EQ(SettingText(store_.ReadSetting(RootKey::CurrentUser, Path(), "dword42")), "42");
}

// Names outside the code page: a folder of the Windows user "Do\xC4\x9F" "an" as the setup program
// writes it, read as UTF-8 and written back as the same UTF-16.
TEST_F(RegistryStoreTest, TextOutsideTheCodePageSurvives) {
    const std::wstring folder = L"C:\\Users\\Do\u011Fan\\AppData\\Local\\Duvelin\\Daten\\";
    const std::string utf8 = "C:\\Users\\Do\xC4\x9F"
                             "an\\AppData\\Local\\Duvelin\\Daten\\";
    WriteWide(Sub(), "Data", folder);
    EXPECT_EQ(store_.ReadSetting(RootKey::CurrentUser, Path(), "Data"), SettingValue(utf8));
    store_.WriteSetting(RootKey::CurrentUser, Path(), "Copy", 1, utf8);
    EXPECT_EQ(ReadWide(Sub(), "Copy"), folder);
}

TEST_F(RegistryStoreTest, FirstReadCreatesTheKeyWithEmptyStrings) {
    for (const char* name : {"Name", "Data", "UserName"})
        EXPECT_EQ(store_.ReadSetting(RootKey::CurrentUser, Path("Settings"), name), SettingValue{}) << name;
    EXPECT_EQ(ValueCount(Sub("Settings")), 3u);
    for (const char* name : {"Name", "Data", "UserName"})
        EXPECT_EQ(ReadRaw(Sub("Settings"), name), (RawValue{REG_SZ, "\0"s})) << name;
}

TEST_F(RegistryStoreTest, EmptyNameIsTheDefaultValue) {
    EXPECT_EQ(store_.ReadSetting(RootKey::CurrentUser, Path("Identities"), ""), SettingValue{});
    EXPECT_EQ(ReadRaw(Sub("Identities"), ""), (RawValue{REG_SZ, "\0"s}));
    EXPECT_EQ(ValueCount(Sub("Identities")), 1u);

    store_.WriteSetting(RootKey::CurrentUser, Path("Identities"), "", 1, "{id-1}"s);
    // RegQueryValueA reads nothing but a key's default value.
    char text[32] = {};
    LONG size = sizeof text;
    ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, Sub("Identities").c_str(), text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "{id-1}");
    EXPECT_EQ(store_.ReadSetting(RootKey::CurrentUser, Path("Identities"), ""), SettingValue("{id-1}"s));
}

TEST_F(RegistryStoreTest, WriteCreatesMissingParentKeys) {
    store_.WriteSetting(RootKey::CurrentUser, Path("a\\b\\c"), "v", 1, "x"s);
    EXPECT_TRUE(KeyExists(Sub("a")));
    EXPECT_TRUE(KeyExists(Sub("a\\b")));
    EXPECT_EQ(ReadRaw(Sub("a\\b\\c"), "v"), (RawValue{REG_SZ, "x\0"s}));
}

TEST_F(RegistryStoreTest, UnknownTypeCodeRaisesTheSystemsCantWriteTextAndWritesNothing) {
    const std::string cantWrite = SystemText(ERROR_CANTWRITE);
    ASSERT_FALSE(cantWrite.empty());
    EXPECT_EQ(CantWriteErrorText(), cantWrite);

    const RawValue multi{REG_MULTI_SZ, "m\0\0"s};
    WriteRaw(Sub(), "multi", multi);
    const std::tuple<const char*, int> cases[] = {{"v", 0}, {"multi", 0}, {"v", 5}, {"v", -1}};
    for (const auto& [name, code] : cases) {
        try {
            store_.WriteSetting(RootKey::CurrentUser, Path(), name, code, "x"s);
            ADD_FAILURE() << "no error for code " << code << " on " << name;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), cantWrite) << code;
        }
    }
    EXPECT_EQ(ReadRaw(Sub(), "v"), std::nullopt);
    EXPECT_EQ(ReadRaw(Sub(), "multi"), multi);
}

// Keys of the program that a test creates are deleted again; keys that were there stay.
class ProgramKeys {
public:
    ProgramKeys() {
        for (const char* key : Keys)
            existed_.push_back(KeyExists(key));
    }
    ~ProgramKeys() {
        for (std::size_t i = std::size(Keys); i-- > 0;)
            if (!existed_[i])
                RegDeleteKeyA(HKEY_CURRENT_USER, Keys[i]);
    }
    ProgramKeys(const ProgramKeys&) = delete;
    ProgramKeys& operator=(const ProgramKeys&) = delete;

    bool NoneExisted() const { return !existed_[0] && !existed_[1] && !existed_[2]; }

    static constexpr const char* Keys[] = {"Software\\orbanel", "Software\\orbanel\\duvelin",
                                           "Software\\orbanel\\duvelin\\Settings"};

private:
    std::vector<bool> existed_;
};

// A volatile key cannot hold a lasting one, so creating a key below it fails the way a key without
// write access does.
TEST_F(RegistryStoreTest, KeyThatCannotBeCreatedCreatesTheProgramKeysInsteadOfWriting) {
    ProgramKeys program;
    CreateKey(Sub("Fluechtig"), REG_OPTION_VOLATILE);

    store_.WriteSetting(RootKey::CurrentUser, Path("Fluechtig\\Settings"), "V", 1, "x"s);
    EXPECT_FALSE(KeyExists(Sub("Fluechtig\\Settings")));
    for (const char* key : ProgramKeys::Keys)
        EXPECT_TRUE(KeyExists(key)) << key;
    if (program.NoneExisted()) {
        EXPECT_EQ(ValueCount("Software\\orbanel\\duvelin\\Settings"), 0u);
    }

    // A read of a missing value there takes the same road and reads empty.
    EXPECT_EQ(store_.ReadSetting(RootKey::CurrentUser, Path("Fluechtig\\Settings"), "V"), SettingValue{});
    EXPECT_FALSE(KeyExists(Sub("Fluechtig\\Settings")));
}

TEST_F(RegistryStoreTest, ProgramKeyThatCannotBeCreatedIsNamedInTheError) {
    ProgramKeys program;
    if (!program.NoneExisted())
        GTEST_SKIP() << "HKEY_CURRENT_USER\\Software\\orbanel exists here; the test must create it itself";
    CreateKey("Software\\orbanel", REG_OPTION_VOLATILE);

    try {
        store_.WriteText("UserName", "bob");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), "ERegistryException");
        EXPECT_EQ(e.what(),
                  "Fehler beim Erstellen des Schlüssels HKEY_CURRENT_USER\\Software\\orbanel\\duvelin: " +
                      SystemText(ERROR_CHILD_MUST_BE_VOLATILE));
    }
    EXPECT_FALSE(KeyExists("Software\\orbanel\\duvelin"));
}

} // namespace
} // namespace duvelin
