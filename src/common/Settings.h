#pragma once

#include "common/Status.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace duvelin {

// The registry root a key path starts at. The program only ever uses the current user's tree.
enum class RootKey { CurrentUser };

// Registry value types, with the numbers the registry itself uses (REG_NONE .. REG_DWORD).
namespace RegType {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t String = 1;       // REG_SZ
inline constexpr std::uint32_t ExpandString = 2; // REG_EXPAND_SZ
inline constexpr std::uint32_t Binary = 3;       // REG_BINARY
inline constexpr std::uint32_t DWord = 4;        // REG_DWORD
} // namespace RegType

// One stored value as the backend holds it. For the two string types `data` is the text without a
// terminating NUL (NUL bytes inside or at the end are part of the text); for REG_DWORD it is four bytes,
// little-endian; for every other type it is the raw data.
struct StoredValue {
    std::uint32_t type = RegType::None;
    std::string data;

    friend bool operator==(const StoredValue&, const StoredValue&) = default;
};

// An open key. Destroying it closes it.
class SettingsKey {
public:
    virtual ~SettingsKey() = default;
    // The value's type and bytes, or nothing when the key holds no value of that name. An empty name
    // means the key's default value. Throws Error when the value exists but cannot be read.
    virtual std::optional<StoredValue> QueryValue(std::string_view name) = 0;
    // Stores the value, replacing one of the same name. Throws Error when it cannot be written.
    virtual void SetValue(std::string_view name, const StoredValue& value) = 0;
};

// Where the keys live: the registry on Windows, a per-user file elsewhere. Key paths use backslashes
// and start at the root; a leading backslash is allowed. Key and value names compare without case.
class SettingsBackend {
public:
    enum class Access { Read, Write, Full };

    virtual ~SettingsBackend() = default;
    // Opens an existing key; nothing when it does not exist or cannot be opened with that access.
    // Throws Error when the store itself cannot be read (for example a settings file that cannot be
    // parsed), so that such a fault is not taken for a missing key.
    virtual std::unique_ptr<SettingsKey> OpenKey(RootKey root, std::string_view path, Access access) = 0;
    // Opens the key, creating it and any missing parent keys; a failure, with its reason as text, when
    // that fails. A key that is given is never null.
    virtual Result<std::unique_ptr<SettingsKey>> CreateKey(RootKey root, std::string_view path,
                                                           Access access) = 0;
};

// The settings store of the current user on this platform: the registry on Windows; elsewhere the file
// "HKEY_CURRENT_USER.reg" in the folder "duvelin" under $XDG_CONFIG_HOME (default ~/.config).
std::unique_ptr<SettingsBackend> MakeUserSettingsBackend();

// The platform's message for system error 1013 (ERROR_CANTWRITE), which WriteSetting raises for an
// unknown type code: the system's own text on Windows, its English wording elsewhere.
std::string CantWriteErrorText();

// A value as it crosses ReadSetting and WriteSetting: empty, text (raw bytes) or a 32-bit integer.
using SettingValue = std::variant<std::monostate, std::string, std::int32_t>;

// The value as callers use it: an integer as its decimal text, empty as the empty text.
std::string SettingText(const SettingValue& value);

// The key every setting of the program lives under.
inline constexpr std::string_view SettingsKeyPath = "\\Software\\orbanel\\duvelin\\Settings";

// Typed access to single registry values. Nothing stays open between calls.
class SettingsStore {
public:
    explicit SettingsStore(SettingsBackend& backend) : backend_(backend) {}

    // Reads a value. A missing key or value is created as an empty string and read as empty; a value
    // of a type other than the four known ones is read as empty and left alone.
    SettingValue ReadSetting(RootKey root, std::string_view keyPath, std::string_view valueName);

    // Writes a value with a type code 0..4 (0: keep the type of the value already stored).
    void WriteSetting(RootKey root, std::string_view keyPath, std::string_view valueName, int dataType,
                      const SettingValue& value);

    // Shorthands for the program's own settings key, as text.
    std::string ReadText(std::string_view valueName) {
        return SettingText(ReadSetting(RootKey::CurrentUser, SettingsKeyPath, valueName));
    }
    void WriteText(std::string_view valueName, const std::string& text) {
        WriteSetting(RootKey::CurrentUser, SettingsKeyPath, valueName, 1, text);
    }

private:
    SettingsBackend& backend_;
};

} // namespace duvelin
