#include "common/Error.h"
#include "common/Settings.h"
#include "common/WideText_win.h"

#include <cstring>
#include <windows.h>

namespace duvelin {
namespace {

constexpr const char* ErrorKind = "ERegistryException";

std::string SystemErrorText(DWORD code, std::string fallback = {}) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length              ? Narrow(std::wstring_view(buffer, length))
                       : !fallback.empty() ? std::move(fallback)
                                           : "Systemfehler " + std::to_string(code) + ".";
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Names go to the registry as NUL-terminated UTF-16, so a name with a NUL inside cannot be passed on.
std::wstring CheckedName(std::string_view name, const char* what) {
    if (name.find('\0') != std::string_view::npos)
        throw Error(ErrorKind, std::string(what) + " \"" + std::string(name.substr(0, name.find('\0'))) +
                                   "...\" enthält ein NUL-Zeichen.");
    return Widen(name);
}

// Registry paths are relative to the root key: a leading backslash is dropped.
std::wstring SubKeyPath(std::string_view path) {
    if (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    return CheckedName(path, "Der Schlüsselpfad");
}

REGSAM AccessMask(SettingsBackend::Access access) {
    switch (access) {
    case SettingsBackend::Access::Read:
        return KEY_READ;
    case SettingsBackend::Access::Write:
        // Writing with type code 0 first asks for the stored value's type, hence the query right.
        return KEY_WRITE | KEY_QUERY_VALUE;
    case SettingsBackend::Access::Full:
        break;
    }
    return KEY_ALL_ACCESS;
}

class RegistryKeyHandle : public SettingsKey {
public:
    explicit RegistryKeyHandle(HKEY key) : key_(key) {}
    RegistryKeyHandle(const RegistryKeyHandle&) = delete;
    RegistryKeyHandle& operator=(const RegistryKeyHandle&) = delete;
    ~RegistryKeyHandle() override { RegCloseKey(key_); }

    // Strings cross in UTF-8, the program's text; the registry holds them as UTF-16. Other types are
    // their bytes.
    std::optional<StoredValue> QueryValue(std::string_view name) override {
        const std::wstring valueName = CheckedName(name, "Der Wertname");
        DWORD type = REG_NONE;
        DWORD size = 0;
        LONG result = RegQueryValueExW(key_, valueName.c_str(), nullptr, &type, nullptr, &size);
        std::string data;
        // The value may grow between the two calls; ask again until the buffer is large enough.
        while (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
            data.resize(size);
            result = RegQueryValueExW(key_, valueName.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &size);
            if (result == ERROR_SUCCESS) {
                data.resize(size);
                break;
            }
        }
        if (result == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        if (result != ERROR_SUCCESS)
            throw Error(ErrorKind, "Fehler beim Lesen des Werts \"" + std::string(name) +
                                       "\": " + SystemErrorText(static_cast<DWORD>(result)));
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return StoredValue{static_cast<std::uint32_t>(type), std::move(data)};
        // Strings are stored with one terminating NUL that is not part of the text; an odd last byte
        // (a value written as bytes by another program) is dropped.
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return StoredValue{static_cast<std::uint32_t>(type), Narrow(text)};
    }

    void SetValue(std::string_view name, const StoredValue& value) override {
        const std::wstring valueName = CheckedName(name, "Der Wertname");
        std::string data = value.data;
        if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
            std::wstring text = Widen(value.data);
            text += L'\0';
            data.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        }
        LONG result =
            RegSetValueExW(key_, valueName.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size()));
        if (result != ERROR_SUCCESS)
            throw Error(ErrorKind, "Fehler beim Schreiben des Werts \"" + std::string(name) +
                                       "\": " + SystemErrorText(static_cast<DWORD>(result)));
    }

private:
    HKEY key_;
};

class RegistryBackend : public SettingsBackend {
public:
    std::unique_ptr<SettingsKey> OpenKey(RootKey, std::string_view path, Access access) override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, SubKeyPath(path).c_str(), 0, AccessMask(access), &key) !=
            ERROR_SUCCESS)
            return nullptr;
        return std::make_unique<RegistryKeyHandle>(key);
    }

    Result<std::unique_ptr<SettingsKey>> CreateKey(RootKey, std::string_view path, Access access) override {
        HKEY key = nullptr;
        LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, SubKeyPath(path).c_str(), 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, AccessMask(access), nullptr, &key, nullptr);
        if (result != ERROR_SUCCESS)
            return Status::Failed(static_cast<int>(result), SystemErrorText(static_cast<DWORD>(result)));
        return std::unique_ptr<SettingsKey>(std::make_unique<RegistryKeyHandle>(key));
    }
};

} // namespace

std::unique_ptr<SettingsBackend> MakeUserSettingsBackend() {
    return std::make_unique<RegistryBackend>();
}

std::string CantWriteErrorText() {
    return SystemErrorText(ERROR_CANTWRITE,
                           "Der Konfigurationsregistrierungsschlüssel konnte nicht geschrieben werden.");
}

} // namespace duvelin
