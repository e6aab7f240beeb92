#include "common/Settings.h"

#include "common/Error.h"
#include "common/Text.h"

#include <charconv>

namespace duvelin {
namespace {

constexpr const char* RegistryErrorKind = "ERegistryException";

// Created with full access when a key cannot be opened for writing, so that the program's own settings
// key exists for the next attempt.
constexpr std::string_view FallbackKeys[] = {
    "\\Software\\orbanel",
    "\\Software\\orbanel\\duvelin",
    "\\Software\\orbanel\\duvelin\\Settings",
};

std::int32_t ValueAsInteger(const SettingValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return *number;
    const auto* text = std::get_if<std::string>(&value);
    if (!text || text->empty())
        return 0;
    std::int32_t number = 0;
    const char* end = text->data() + text->size();
    auto [stop, ec] = std::from_chars(text->data(), end, number);
    if (ec != std::errc() || stop != end)
        throw Error("EConvertError", "\"" + *text + "\" ist keine gültige 32-Bit-Ganzzahl.");
    return number;
}

StoredValue DWordValue(std::int32_t number) {
    auto bits = static_cast<std::uint32_t>(number);
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(bits >> (8 * i) & 0xFF);
    return {RegType::DWord, std::move(bytes)};
}

std::int32_t DWordNumber(std::string_view valueName, const std::string& data) {
    if (data.size() != 4)
        throw Error(RegistryErrorKind, "Der REG_DWORD-Wert \"" + std::string(valueName) + "\" hat " +
                                           std::to_string(data.size()) + " statt 4 Bytes.");
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(bits);
}

} // namespace

std::string SettingText(const SettingValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return IntToText(*number);
    return {};
}

SettingValue SettingsStore::ReadSetting(RootKey root, std::string_view keyPath, std::string_view valueName) {
    {
        std::unique_ptr<SettingsKey> key = backend_.OpenKey(root, keyPath, SettingsBackend::Access::Read);
        if (key) {
            if (std::optional<StoredValue> stored = key->QueryValue(valueName)) {
                switch (stored->type) {
                case RegType::String:
                case RegType::ExpandString:
                case RegType::Binary:
                    return std::move(stored->data);
                case RegType::DWord:
                    return DWordNumber(valueName, stored->data);
                default:
                    // A type the program does not know: report it as empty and leave it as it is.
                    return std::monostate{};
                }
            }
        }
    }
    // A missing key or value is created empty, so that it is there to be filled in.
    WriteSetting(root, keyPath, valueName, static_cast<int>(RegType::String), std::string());
    return std::monostate{};
}

void SettingsStore::WriteSetting(RootKey root, std::string_view keyPath, std::string_view valueName,
                                 int dataType, const SettingValue& value) {
    Result<std::unique_ptr<SettingsKey>> opened =
        backend_.CreateKey(root, keyPath, SettingsBackend::Access::Write);
    if (!opened.Ok()) {
        for (std::string_view path : FallbackKeys) {
            const auto created =
                backend_.CreateKey(RootKey::CurrentUser, path, SettingsBackend::Access::Full);
            if (!created.Ok()) {
                const std::string& reason = created.Failure().Text();
                throw Error(RegistryErrorKind, "Fehler beim Erstellen des Schlüssels HKEY_CURRENT_USER" +
                                                   std::string(path) + (reason.empty() ? "" : ": " + reason));
            }
        }
        return;
    }
    std::unique_ptr<SettingsKey>& key = opened.Value();

    std::int64_t type = dataType;
    if (type == 0) {
        std::optional<StoredValue> stored = key->QueryValue(valueName);
        type = stored ? stored->type : RegType::None;
    }
    switch (type) {
    case RegType::String:
    case RegType::ExpandString:
    case RegType::Binary:
        key->SetValue(valueName, {static_cast<std::uint32_t>(type), SettingText(value)});
        break;
    case RegType::DWord:
        key->SetValue(valueName, DWordValue(ValueAsInteger(value)));
        break;
    default:
        throw Error("EOSError", CantWriteErrorText());
    }
}

} // namespace duvelin
