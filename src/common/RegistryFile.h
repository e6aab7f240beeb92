#pragma once

#include "common/Settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace duvelin {

// The text form of a registry tree in the export format of regedit ("REGEDIT4"), used as the settings
// file where there is no registry. Parsing and formatting only; reading and writing files is the caller's.

struct RegistryValue {
    std::string name; // empty: the key's default value
    StoredValue value;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// One section of the file: a key with its full path, root included ("HKEY_CURRENT_USER\Software").
struct RegistryKey {
    std::string path;
    std::vector<RegistryValue> values;

    friend bool operator==(const RegistryKey&, const RegistryKey&) = default;

    // The value of that name, compared without regard to ASCII case; nullptr when there is none.
    const StoredValue* FindValue(std::string_view name) const;
    // Replaces the value of that name in place (keeping the stored spelling of the name) or appends it.
    void SetValue(std::string_view name, const StoredValue& value);
};

// All sections in file order. Key paths compare without regard to ASCII case.
struct RegistryTree {
    std::vector<RegistryKey> keys;

    friend bool operator==(const RegistryTree&, const RegistryTree&) = default;

    // The section of exactly that key; nullptr when the file has none.
    RegistryKey* FindKey(std::string_view path);
    const RegistryKey* FindKey(std::string_view path) const;
    // True when the key has a section, is the parent of one, or is a root (a path without "\").
    bool KeyExists(std::string_view path) const;
    // The key's section, appending sections for it and every missing parent below the root. A new
    // section takes the spelling its existing parents already have. `created` tells whether anything
    // was appended.
    RegistryKey& CreateKey(std::string_view path, bool* created = nullptr);
};

// Whether a key or value name can be stored in the file: no NUL, CR or LF. A key name must also be
// non-empty and free of "\".
bool IsStorableValueName(std::string_view name);
bool IsStorableKeyName(std::string_view name);

// Parses the file text. Throws Error naming `fileName`, the line number and the fault for any line
// that cannot be read, and for a value name given twice in one key. A file holding nothing but white
// space is an empty tree. Sections of the same key are merged into the first.
RegistryTree ParseRegistryFile(std::string_view text, std::string_view fileName);

// The file text: "REGEDIT4", then a blank line and one section per key with its values. Strings that are
// valid UTF-8 without NUL, CR or LF are written as quoted text, any other as hex(1)/hex(2) bytes with a
// terminating 00; REG_DWORD of four bytes as dword:, everything else as hex lists wrapped at 80 columns.
// Throws Error for a name that cannot be stored.
std::string FormatRegistryFile(const RegistryTree& tree);

} // namespace duvelin
