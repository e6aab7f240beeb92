#include "ScratchFolder.h"
#include "common/Error.h"
#include "common/FileSettingsBackend.h"
#include "common/RegistryFile.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace duvelin {
namespace {

using namespace std::string_literals;

constexpr const char* SettingsSection = "HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings";
const std::string SectionLine = "[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings]\n";
const std::string Header = "REGEDIT4\n\n" + SectionLine;
constexpr const char* CantWrite =
    "Der Konfigurationsregistrierungsschlüssel konnte nicht geschrieben werden.";

StoredValue DWordBytes(const char* bytes) {
    return {RegType::DWord, std::string(bytes, 4)};
}

// The store over a real settings file in a fresh folder.
class SettingsStoreTest : public ::testing::Test {
protected:
    std::string FileText() const { return ScratchFolder::ReadFile(file); }
    void SetFileText(const std::string& text) const { ScratchFolder::WriteFile(file, text); }
    RegistryTree Tree() const { return ParseRegistryFile(FileText(), file); }
    std::optional<StoredValue> Stored(const char* keyPath, const char* name) const {
        RegistryTree tree = Tree();
        const RegistryKey* key = tree.FindKey(keyPath);
        const StoredValue* value = key ? key->FindValue(name) : nullptr;
        return value ? std::optional<StoredValue>(*value) : std::nullopt;
    }
    // A second, independent store on the same file, as another run of the program would have.
    SettingValue ReadFresh(std::string_view name) const {
        FileSettingsBackend otherBackend(file);
        return SettingsStore(otherBackend).ReadSetting(RootKey::CurrentUser, SettingsKeyPath, name);
    }

    ScratchFolder folder;
    std::string file = folder / "HKEY_CURRENT_USER.reg";
    FileSettingsBackend backend{file};
    SettingsStore store{backend};
};

struct ReadCase {
    const char* label;
    const char* line;
    SettingValue value;
    std::string text;
};

class SettingsStoreRead : public SettingsStoreTest, public ::testing::WithParamInterface<ReadCase> {};

// Existing values are read with their type and never rewritten by a read.
TEST_P(SettingsStoreRead, ReturnsStoredValueAndLeavesFileAlone) {
    const std::string original = Header + "\"v\"=" + GetParam().line + "\n";
    SetFileText(original);
    SettingValue value = store.ReadSetting(RootKey::CurrentUser, SettingsKeyPath, "v");
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(SettingText(value), GetParam().text);
    EXPECT_EQ(FileText(), original);
}

INSTANTIATE_TEST_SUITE_P(
    Types, SettingsStoreRead,
    ::testing::Values(ReadCase{"string", "\"text\"", "text"s, "text"},
                      ReadCase{"stringWithNul", "hex(1):61,00,62,00", "a\0b"s, "a\0b"s},
                      ReadCase{"stringWithTrailingNul", "hex(1):61,62,63,00,00", "abc\0"s, "abc\0"s},
                      ReadCase{"expandNotExpanded", "hex(2):25,48,4f,4d,45,25,00", "%HOME%"s, "%HOME%"},
                      ReadCase{"binary", "hex:00,ff,0a", "\0\xff\n"s, "\0\xff\n"s},
                      ReadCase{"binaryEmpty", "hex:", ""s, ""},
                      ReadCase{"dword42", "dword:0000002a", 42, "42"},
                      ReadCase{"dwordNegative", "dword:ffffffff", -1, "-1"},
                      ReadCase{"dwordMin", "dword:80000000", INT32_MIN, "-2147483648"},
                      ReadCase{"multiString", "hex(7):61,00,00", std::monostate{}, ""},
                      ReadCase{"qword", "hex(b):01,00,00,00,00,00,00,00", std::monostate{}, ""},
                      ReadCase{"none", "hex(0):", std::monostate{}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingsStoreTest, DWordOfWrongSizeIsAnError) {
    SetFileText(Header + "\"v\"=hex(4):01,02,03\n");
    EXPECT_THROW(store.ReadSetting(RootKey::CurrentUser, SettingsKeyPath, "v"), Error);
}

struct WriteCase {
    const char* label;
    int code;
    SettingValue value;
    StoredValue stored;
    SettingValue readBack;
};

class SettingsStoreWrite : public SettingsStoreTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(SettingsStoreWrite, StoresTypeAndBytesThatReadBackUnchanged) {
    const WriteCase& c = GetParam();
    store.WriteSetting(RootKey::CurrentUser, SettingsKeyPath, "v", c.code, c.value);
    EXPECT_EQ(Stored(SettingsSection, "v"), c.stored);
    EXPECT_EQ(ReadFresh("v"), c.readBack);
}

std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SettingsStoreWrite,
    ::testing::Values(WriteCase{"text", 1, "text"s, {RegType::String, "text"}, "text"s},
                      WriteCase{"nulInside", 1, "a\0b"s, {RegType::String, "a\0b"s}, "a\0b"s},
                      WriteCase{"nulAtEnd", 1, "abc\0"s, {RegType::String, "abc\0"s}, "abc\0"s},
                      WriteCase{"allBytes", 1, AllBytes(), {RegType::String, AllBytes()}, AllBytes()},
                      WriteCase{
                          "quotesAndLines", 1, "q\"\\\r\n"s, {RegType::String, "q\"\\\r\n"}, "q\"\\\r\n"s},
                      WriteCase{"integerAsText", 1, -7, {RegType::String, "-7"}, "-7"s},
                      WriteCase{"emptyAsText", 1, std::monostate{}, {RegType::String, ""}, ""s},
                      WriteCase{"expand", 2, "%PATH%;x"s, {RegType::ExpandString, "%PATH%;x"}, "%PATH%;x"s},
                      WriteCase{"binary", 3, "\0\x01\xff"s, {RegType::Binary, "\0\x01\xff"s}, "\0\x01\xff"s},
                      WriteCase{"binaryFromInteger", 3, 5, {RegType::Binary, "5"}, "5"s},
                      WriteCase{"dword", 4, 42, DWordBytes("\x2a\0\0\0"), 42},
                      WriteCase{"dwordNegative", 4, -1, DWordBytes("\xff\xff\xff\xff"), -1},
                      WriteCase{"dwordFromText", 4, "123"s, DWordBytes("\x7b\0\0\0"), 123},
                      WriteCase{"dwordFromMinText", 4, "-2147483648"s, DWordBytes("\0\0\0\x80"), INT32_MIN},
                      WriteCase{"dwordFromEmptyText", 4, ""s, DWordBytes("\0\0\0\0"), 0},
                      WriteCase{"dwordFromEmpty", 4, std::monostate{}, DWordBytes("\0\0\0\0"), 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingsStoreTest, CodeZeroKeepsTheStoredType) {
    const std::tuple<const char*, SettingValue, StoredValue> cases[] = {
        {"hex(2):61,00", "new"s, {RegType::ExpandString, "new"}},
        {"dword:00000001", "77"s, DWordBytes("\x4d\0\0\0")},
        {"hex:00", "xy"s, {RegType::Binary, "xy"}},
        {"\"s\"", 5, {RegType::String, "5"}},
    };
    for (const auto& [line, value, stored] : cases) {
        SetFileText(Header + "\"v\"=" + line + "\n");
        store.WriteSetting(RootKey::CurrentUser, SettingsKeyPath, "v", 0, value);
        EXPECT_EQ(Stored(SettingsSection, "v"), stored) << line;
    }
}

// Refused writes leave the file exactly as it was.
TEST_F(SettingsStoreTest, RefusedWritesRaiseAndWriteNothing) {
    struct Case {
        const char* existing;
        int code;
        SettingValue value;
        const char* message;
    };
    const Case cases[] = {
        {"", 0, "x"s, CantWrite},                     // code 0 with no stored value
        {"\"v\"=hex(7):00,00\n", 0, "x"s, CantWrite}, // code 0 takes a type that cannot be written
        {"", 5, "x"s, CantWrite},
        {"", -1, "x"s, CantWrite},
        {"", 7, "x"s, CantWrite},
        {"", 4, "abc"s, "\"abc\" ist keine gültige 32-Bit-Ganzzahl."},
        {"", 4, "12x"s, "\"12x\" ist keine gültige 32-Bit-Ganzzahl."},
        {"", 4, " 1"s, "\" 1\" ist keine gültige 32-Bit-Ganzzahl."},
        {"", 4, "2147483648"s, "\"2147483648\" ist keine gültige 32-Bit-Ganzzahl."},
    };
    for (const Case& c : cases) {
        const std::string original = Header + "\"other\"=\"1\"\n" + c.existing;
        SetFileText(original);
        try {
            store.WriteSetting(RootKey::CurrentUser, SettingsKeyPath, "v", c.code, c.value);
            ADD_FAILURE() << "no error for code " << c.code;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(FileText(), original);
    }
    EXPECT_EQ(CantWriteErrorText(), CantWrite);
}

TEST_F(SettingsStoreTest, FirstStartCreatesTheSettingsKeyWithEmptyValues) {
    for (const char* name : {"Name", "Data", "UserName"}) {
        EXPECT_EQ(store.ReadSetting(RootKey::CurrentUser, SettingsKeyPath, name), SettingValue{});
    }
    EXPECT_EQ(FileText(), "REGEDIT4\n"
                          "\n[HKEY_CURRENT_USER\\Software]\n"
                          "\n[HKEY_CURRENT_USER\\Software\\orbanel]\n"
                          "\n[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin]\n"
                          "\n[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings]\n"
                          "\"Name\"=\"\"\n\"Data\"=\"\"\n\"UserName\"=\"\"\n");
    EXPECT_EQ(store.ReadText("Data"), "");
}

TEST_F(SettingsStoreTest, MissingValueIsAppendedEmptyAndOthersStay) {
    const std::string original = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\X]\n\"a\"=hex(7):00,00\n\n" +
                                 SectionLine + "\"Data\"=\"/srv/data/\"\n";
    SetFileText(original);
    EXPECT_EQ(store.ReadText("Name"), "");
    EXPECT_EQ(store.ReadText("Data"), "/srv/data/");
    EXPECT_EQ(FileText(), original + "\"Name\"=\"\"\n");
}

TEST_F(SettingsStoreTest, EmptyNameIsTheDefaultValue) {
    const char* identities = "\\Software\\IncrediMail\\Identities";
    EXPECT_EQ(store.ReadSetting(RootKey::CurrentUser, identities, ""), SettingValue{});
    EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\Software\\IncrediMail\\Identities]\n@=\"\"\n"),
              std::string::npos);

    store.WriteSetting(RootKey::CurrentUser, identities, "", 1, "{id-1}"s);
    store.WriteSetting(RootKey::CurrentUser, identities, "@", 1, "named at"s);
    EXPECT_EQ(store.ReadSetting(RootKey::CurrentUser, identities, ""), SettingValue("{id-1}"s));
    EXPECT_EQ(store.ReadSetting(RootKey::CurrentUser, identities, "@"), SettingValue("named at"s));
}

TEST_F(SettingsStoreTest, KeyAndValueNamesIgnoreAsciiCase) {
    SetFileText(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Orbanel\\Duvelin\\settings]\n\"USERNAME\"=\"bob\"\n");
    EXPECT_EQ(store.ReadText("UserName"), "bob");
    store.WriteSetting(RootKey::CurrentUser, "\\software\\ORBANEL\\duvelin\\Settings", "username", 1, "eve"s);
    EXPECT_EQ(FileText(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Orbanel\\Duvelin\\settings]\n"
                          "\"USERNAME\"=\"eve\"\n");
    EXPECT_EQ(store.ReadText("userNAME"), "eve");
}

TEST_F(SettingsStoreTest, KeyPathWithoutLeadingBackslashStartsAtTheRoot) {
    store.WriteSetting(RootKey::CurrentUser, "Software\\orbanel\\duvelin\\Settings", "Name", 1, "n"s);
    EXPECT_EQ(store.ReadText("Name"), "n");
}

// Refuses to open chosen keys for writing, as the registry does without access rights.
class RefusingBackend : public SettingsBackend {
public:
    RefusingBackend(SettingsBackend& inner, std::set<std::string> refused)
        : inner_(inner), refused_(std::move(refused)) {}

    std::unique_ptr<SettingsKey> OpenKey(RootKey root, std::string_view path, Access access) override {
        return inner_.OpenKey(root, path, access);
    }
    Result<std::unique_ptr<SettingsKey>> CreateKey(RootKey root, std::string_view path,
                                                   Access access) override {
        if (refused_.count(std::string(path)))
            return Status::Failed(5, "access denied (test)");
        return inner_.CreateKey(root, path, access);
    }

private:
    SettingsBackend& inner_;
    std::set<std::string> refused_;
};

TEST_F(SettingsStoreTest, KeyThatCannotBeOpenedCreatesTheProgramKeysInsteadOfWriting) {
    RefusingBackend refusing(backend, {"\\Software\\Locked"});
    SettingsStore locked(refusing);
    locked.WriteSetting(RootKey::CurrentUser, "\\Software\\Locked", "V", 1, "x"s);
    EXPECT_EQ(FileText(), "REGEDIT4\n"
                          "\n[HKEY_CURRENT_USER\\Software]\n"
                          "\n[HKEY_CURRENT_USER\\Software\\orbanel]\n"
                          "\n[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin]\n"
                          "\n[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings]\n");

    // A read of a missing value there takes the same road and reads empty.
    EXPECT_EQ(locked.ReadSetting(RootKey::CurrentUser, "\\Software\\Locked", "V"), SettingValue{});
    EXPECT_EQ(Tree().keys.size(), 4u);
}

TEST_F(SettingsStoreTest, ProgramKeyThatCannotBeCreatedIsNamedInTheError) {
    RefusingBackend refusing(backend,
                             {"\\Software\\orbanel\\duvelin\\Settings", "\\Software\\orbanel\\duvelin"});
    SettingsStore locked(refusing);
    try {
        locked.WriteText("UserName", "bob");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Fehler beim Erstellen des Schlüssels HKEY_CURRENT_USER\\Software\\orbanel\\duvelin: "
                     "access denied (test)");
    }
    // The keys before the failing one were created; nothing was written.
    EXPECT_EQ(FileText(),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\orbanel]\n");
}

TEST_F(SettingsStoreTest, UnusableFolderIsReportedWithPathAndReason) {
    ScratchFolder::WriteFile(folder / "blocker", "a file where a folder should be");
    FileSettingsBackend blocked(folder / "blocker/duvelin/HKEY_CURRENT_USER.reg");
    SettingsStore blockedStore(blocked);
    const std::string reason = ": kein Ordner (Fehler 20).";

    for (bool write : {true, false}) {
        try {
            if (write)
                blockedStore.WriteText("UserName", "bob");
            else
                blockedStore.ReadText("Name");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(folder / "blocker"), std::string::npos) << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
            if (write) {
                EXPECT_EQ(
                    message.rfind(
                        "Fehler beim Erstellen des Schlüssels HKEY_CURRENT_USER\\Software\\orbanel: ", 0),
                    0u)
                    << message;
            }
        }
    }
}

} // namespace
} // namespace duvelin
