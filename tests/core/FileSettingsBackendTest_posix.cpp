#include "ScratchFolder.h"
#include "common/Error.h"
#include "common/FileSettingsBackend.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace duvelin {
namespace {

using namespace std::string_literals;

unsigned Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the umask for one test and puts the old one back.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(FileSettingsBackend, CreatesOwnerOnlyFolderAndFiles) {
    UmaskScope permissive(022);
    ScratchFolder folder;
    const std::string settingsFolder = folder / "config/duvelin";
    const std::string file = settingsFolder + "/HKEY_CURRENT_USER.reg";
    FileSettingsBackend backend(file);
    SettingsStore(backend).WriteText("UserName", "bob");

    EXPECT_EQ(Mode(folder / "config"), 0700u);
    EXPECT_EQ(Mode(settingsFolder), 0700u);
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(Mode(file + ".lock"), 0600u);

    // A file someone opened up is replaced by an owner-only one on the next write.
    ::chmod(file.c_str(), 0644);
    SettingsStore(backend).WriteText("UserName", "eve");
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(FolderNames(settingsFolder),
              (std::vector<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
}

TEST(FileSettingsBackend, CorruptFileIsReportedAndNeverRewritten) {
    ScratchFolder folder;
    const std::string file = folder / "HKEY_CURRENT_USER.reg";
    const std::string corrupt = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\orbanel\\duvelin\\Settings]\n"
                                "\"Data\"=\"/srv/\"\n\"Name\"=bogus\n";
    ScratchFolder::WriteFile(file, corrupt);
    FileSettingsBackend backend(file);
    SettingsStore store(backend);

    const std::pair<const char*, std::function<void()>> operations[] = {
        {"read existing",
         [&] {
             store.ReadText("Data");
         }},
        {"read missing",
         [&] {
             store.ReadText("UserName");
         }},
        {"read other key",
         [&] {
             store.ReadSetting(RootKey::CurrentUser, "\\Software\\Other", "x");
         }},
        {"write",
         [&] {
             store.WriteText("UserName", "bob");
         }},
        {"write code 0",
         [&] {
             store.WriteSetting(RootKey::CurrentUser, SettingsKeyPath, "Data", 0, "x"s);
         }},
        {"create key",
         [&] {
             const auto created =
                 backend.CreateKey(RootKey::CurrentUser, "\\Software\\New", SettingsBackend::Access::Write);
             if (!created.Ok())
                 throw Error(created.Failure().Text());
         }},
    };
    for (const auto& [label, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << label << ": no error";
        } catch (const Error& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("Einstellungsdatei \"" + file + "\", Zeile 4: "), std::string::npos)
                << label << ": " << message;
        }
        EXPECT_EQ(ScratchFolder::ReadFile(file), corrupt) << label;
    }
    for (const std::string& name : FolderNames(folder.Path()))
        EXPECT_TRUE(name == "HKEY_CURRENT_USER.reg" || name == "HKEY_CURRENT_USER.reg.lock") << name;
}

// A settings file the system refuses is reported with what failed, the path concerned and the reason.
TEST(FileSettingsBackend, FileFailuresNameTheStepAndThePath) {
    ScratchFolder folder;
    const std::string blocker = folder.Write("datei", "x");
    const std::string folderFile = folder / "ordner";
    std::filesystem::create_directories(folderFile);

    const struct {
        const char* what;
        std::string file;
        std::string message;
    } cases[] = {
        {"reading below a file", blocker + "/HKEY_CURRENT_USER.reg",
         "Die Einstellungsdatei kann nicht geöffnet werden (" + blocker +
             "/HKEY_CURRENT_USER.reg): kein Ordner (Fehler 20)."},
        {"a folder where the settings file should be", folderFile,
         "Die Einstellungsdatei kann nicht gelesen werden (" + folderFile + "): ist ein Ordner (Fehler 21)."},
    };
    for (const auto& c : cases) {
        FileSettingsBackend backend(c.file);
        SettingsStore store(backend);
        try {
            store.ReadText("UserName");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

TEST(FileSettingsBackend, KeyOpenedForReadingRefusesWrites) {
    ScratchFolder folder;
    const std::string file = folder / "HKEY_CURRENT_USER.reg";
    const std::string original = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"1\"\n";
    ScratchFolder::WriteFile(file, original);
    FileSettingsBackend backend(file);

    auto key = backend.OpenKey(RootKey::CurrentUser, "\\Software", SettingsBackend::Access::Read);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->QueryValue("A"), (StoredValue{RegType::String, "1"}));
    EXPECT_THROW(key->SetValue("a", {RegType::String, "2"}), Error);
    EXPECT_EQ(ScratchFolder::ReadFile(file), original);

    EXPECT_FALSE(backend.OpenKey(RootKey::CurrentUser, "\\Software\\Missing", SettingsBackend::Access::Read));
    EXPECT_FALSE(backend.OpenKey(RootKey::CurrentUser, "\\Software\\\\Bad", SettingsBackend::Access::Read));
    const auto refused = backend.CreateKey(RootKey::CurrentUser, "\\a\\\\b", SettingsBackend::Access::Write);
    EXPECT_FALSE(refused.Ok());
    EXPECT_NE(refused.Failure().Text().find("ist kein gültiger Schlüsselpfad"), std::string::npos)
        << refused.Failure().Text();
}

TEST(FileSettingsBackend, ValueNamesThatCannotBeStoredAreRefused) {
    ScratchFolder folder;
    FileSettingsBackend backend(folder / "HKEY_CURRENT_USER.reg");
    auto created = backend.CreateKey(RootKey::CurrentUser, "\\Software", SettingsBackend::Access::Write);
    ASSERT_TRUE(created.Ok());
    auto& key = created.Value();
    for (std::string name : {"a\nb"s, "a\rb"s, "a\0b"s})
        EXPECT_THROW(key->SetValue(name, {RegType::String, "x"}), Error);
    EXPECT_EQ(ScratchFolder::ReadFile(folder / "HKEY_CURRENT_USER.reg"),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n");
}

// Sets or clears an environment variable for one test and restores it.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvScope() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(FileSettingsBackend, UserFileFollowsXdgConfigHome) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/duvelin/HKEY_CURRENT_USER.reg"},
        {"", "/home/u", "/home/u/.config/duvelin/HKEY_CURRENT_USER.reg"},
        {nullptr, "/home/u", "/home/u/.config/duvelin/HKEY_CURRENT_USER.reg"},
        {"relative/cfg", "/home/u", "/home/u/.config/duvelin/HKEY_CURRENT_USER.reg"},
    };
    for (const auto& [xdg, home, expected] : cases) {
        EnvScope xdgScope("XDG_CONFIG_HOME", xdg);
        EnvScope homeScope("HOME", home);
        std::unique_ptr<SettingsBackend> backend = MakeUserSettingsBackend();
        auto* fileBackend = dynamic_cast<FileSettingsBackend*>(backend.get());
        ASSERT_TRUE(fileBackend);
        EXPECT_EQ(fileBackend->FilePath(), expected) << (xdg ? xdg : "(unset)");
    }
}

} // namespace
} // namespace duvelin
