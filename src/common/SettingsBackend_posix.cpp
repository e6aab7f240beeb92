#include "common/Error.h"
#include "common/FileSettingsBackend.h"
#include "common/NativeFile.h"
#include "common/RegistryFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace duvelin {
namespace {

constexpr const char* ErrorKind = "ERegistryException";
constexpr std::string_view RootName = "HKEY_CURRENT_USER";

// The reasons a settings file or folder can fail for, in German; the number stays for support.
std::string ReasonText(int error) {
    static const struct {
        int code;
        const char* text;
    } reasons[] = {
        {EACCES, "Zugriff verweigert"},
        {EPERM, "Vorgang nicht erlaubt"},
        {ENOENT, "Datei oder Ordner nicht gefunden"},
        {ENOTDIR, "kein Ordner"},
        {EISDIR, "ist ein Ordner"},
        {ENOSPC, "kein Speicherplatz mehr auf dem Datenträger"},
        {EDQUOT, "Speicherkontingent überschritten"},
        {EROFS, "Dateisystem nur lesbar"},
        {EIO, "Ein-/Ausgabefehler"},
        {ENAMETOOLONG, "Name zu lang"},
        {ELOOP, "zu viele Ebenen symbolischer Verknüpfungen"},
        {EMFILE, "zu viele offene Dateien"},
        {ENFILE, "zu viele offene Dateien im System"},
        {EEXIST, "existiert bereits"},
        {ENOLCK, "keine Sperren verfügbar"},
    };
    for (const auto& reason : reasons) {
        if (reason.code == error)
            return std::string(reason.text) + " (Fehler " + std::to_string(error) + ")";
    }
    return "Systemfehler " + std::to_string(error);
}

std::string SystemErrorText(const char* what, const std::string& path, int error) {
    return what + (" (" + path + "): ") + ReasonText(error) + ".";
}

// The text of a failed step of the settings file's reading and writing.
std::string SettingsFileStepText(FileStep step, const std::string& path, int error) {
    static const struct {
        FileStep step;
        const char* what;
    } texts[] = {
        {FileStep::UseFolder, "Der Einstellungsordner ist nicht nutzbar"},
        {FileStep::CreateFolder, "Der Einstellungsordner kann nicht angelegt werden"},
        {FileStep::Open, "Die Einstellungsdatei kann nicht geöffnet werden"},
        {FileStep::Read, "Die Einstellungsdatei kann nicht gelesen werden"},
        {FileStep::CreateTemporary, "Neben der Einstellungsdatei kann keine temporäre Datei angelegt werden"},
        {FileStep::Write, "Die Einstellungsdatei kann nicht geschrieben werden"},
        {FileStep::Replace, "Die Einstellungsdatei kann nicht ersetzt werden"},
        {FileStep::SyncFolder, "Der Einstellungsordner kann nicht gesichert werden"},
    };
    const char* what = "";
    for (const auto& text : texts) {
        if (text.step == step)
            what = text.what;
    }
    return SystemErrorText(what, path, error);
}

void ThrowOnFailure(const Status& status) {
    if (!status.Ok())
        throw Error(ErrorKind, status.Text());
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

RegistryTree LoadTree(const std::string& path) {
    Result<std::string> text = ReadWholeFile(path, SettingsFileStepText);
    if (!text.Ok() && text.Failure().Code() == ENOENT)
        return {};
    ThrowOnFailure(text.Failure());
    return ParseRegistryFile(text.Value(), path);
}

// An exclusive advisory lock on a file of its own, which survives the renames of the settings file.
class WriterLock {
public:
    explicit WriterLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (!fd_)
            throw Error(ErrorKind, SystemErrorText("Die Sperrdatei kann nicht geöffnet werden", path, errno));
        while (::flock(fd_.Get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                throw Error(ErrorKind, SystemErrorText("Die Sperre kann nicht gesetzt werden", path, errno));
        }
    }

private:
    UniqueDescriptor fd_; // closing it releases the lock
};

// Re-reads the file under the lock, lets `change` edit the tree and writes it back when it says so.
template <typename Change> void ModifyTree(const std::string& path, Change&& change) {
    ThrowOnFailure(CreateFolders(FolderOf(path), SettingsFileStepText));
    WriterLock lock(path + ".lock");
    RegistryTree tree = LoadTree(path);
    if (change(tree))
        ThrowOnFailure(ReplaceWholeFile(path, FormatRegistryFile(tree), SettingsFileStepText));
}

// The key's path in the file, root included; nothing for a path that names no valid key.
std::optional<std::string> KeyPathInFile(std::string_view path) {
    if (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    std::string full(RootName);
    if (path.empty())
        return full;
    for (std::size_t start = 0;;) {
        std::size_t end = path.find('\\', start);
        if (!IsStorableKeyName(path.substr(start, end - start)))
            return std::nullopt;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return full + '\\' + std::string(path);
}

class FileKey : public SettingsKey {
public:
    FileKey(std::string filePath, std::string keyPath, SettingsBackend::Access access)
        : filePath_(std::move(filePath)), keyPath_(std::move(keyPath)), access_(access) {}

    std::optional<StoredValue> QueryValue(std::string_view name) override {
        RegistryTree tree = LoadTree(filePath_);
        const RegistryKey* key = tree.FindKey(keyPath_);
        const StoredValue* value = key ? key->FindValue(name) : nullptr;
        return value ? std::optional<StoredValue>(*value) : std::nullopt;
    }

    void SetValue(std::string_view name, const StoredValue& value) override {
        if (access_ == SettingsBackend::Access::Read)
            throw Error(ErrorKind, "Der Schlüssel " + keyPath_ + " ist nur zum Lesen geöffnet.");
        if (!IsStorableValueName(name))
            throw Error(ErrorKind,
                        "Der Wertname \"" + std::string(name) + "\" enthält ein NUL-, CR- oder LF-Zeichen.");
        ModifyTree(filePath_, [&](RegistryTree& tree) {
            // Only a key that vanished meanwhile is created again; an existing one changes in this value
            // alone.
            RegistryKey* key = tree.FindKey(keyPath_);
            (key ? *key : tree.CreateKey(keyPath_)).SetValue(name, value);
            return true;
        });
    }

private:
    std::string filePath_;
    std::string keyPath_;
    SettingsBackend::Access access_;
};

std::string ConfigHome() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directory rules say.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    std::string folder = home ? home : "";
    if (folder.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
            folder = user->pw_dir;
    }
    if (folder.empty())
        throw Error(ErrorKind,
                    "Der Einstellungsordner ist unbekannt: weder XDG_CONFIG_HOME noch HOME ist gesetzt.");
    return folder + "/.config";
}

} // namespace

FileSettingsBackend::FileSettingsBackend(std::string filePath) : filePath_(std::move(filePath)) {}

std::unique_ptr<SettingsKey> FileSettingsBackend::OpenKey(RootKey, std::string_view path, Access access) {
    std::optional<std::string> keyPath = KeyPathInFile(path);
    if (!keyPath || !LoadTree(filePath_).KeyExists(*keyPath))
        return nullptr;
    return std::make_unique<FileKey>(filePath_, std::move(*keyPath), access);
}

Result<std::unique_ptr<SettingsKey>> FileSettingsBackend::CreateKey(RootKey, std::string_view path,
                                                                    Access access) {
    std::optional<std::string> keyPath = KeyPathInFile(path);
    if (!keyPath)
        return Status::Failed(0, "\"" + std::string(path) + "\" ist kein gültiger Schlüsselpfad.");
    try {
        // A key with a section of its own needs no change, and so no lock.
        if (!LoadTree(filePath_).FindKey(*keyPath)) {
            ModifyTree(filePath_, [&](RegistryTree& tree) {
                bool created = false;
                tree.CreateKey(*keyPath, &created);
                return created;
            });
        }
    } catch (const Error& e) {
        return Status::Failed(0, e.what());
    }
    return std::unique_ptr<SettingsKey>(std::make_unique<FileKey>(filePath_, std::move(*keyPath), access));
}

std::unique_ptr<SettingsBackend> MakeUserSettingsBackend() {
    return std::make_unique<FileSettingsBackend>(ConfigHome() + "/duvelin/HKEY_CURRENT_USER.reg");
}

std::string CantWriteErrorText() {
    return "Der Konfigurationsregistrierungsschlüssel konnte nicht geschrieben werden.";
}

} // namespace duvelin
