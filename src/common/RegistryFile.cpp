#include "common/RegistryFile.h"

#include "common/Error.h"
#include "common/Text.h"

#include <cstdio>

namespace duvelin {
namespace {

constexpr std::string_view Header = "REGEDIT4";
constexpr std::size_t WrapColumn = 80;

// True when `path` lies below `parent` (path = parent + "\" + more).
bool IsBelowNoCase(std::string_view path, std::string_view parent) {
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           EqualsIgnoringAsciiCase(path.substr(0, parent.size()), parent);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    return TrimLeft(TrimRight(s));
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses 1 to `maxDigits` hex digits; false for anything else.
bool ParseHex(std::string_view s, std::size_t maxDigits, std::uint32_t& result) {
    if (s.empty() || s.size() > maxDigits)
        return false;
    result = 0;
    for (char c : s) {
        int digit = HexValue(c);
        if (digit < 0)
            return false;
        result = result << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// A string that can stand between quotes on one line and read back unchanged.
bool IsPlainText(std::string_view s) {
    return s.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos && IsValidUtf8(s);
}

std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

void AppendHexList(std::string& out, std::string line, std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    bool lineHasBytes = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        std::string token{Digits[b >> 4], Digits[b & 15]};
        if (i + 1 < bytes.size())
            token += ',';
        // Leave room for the continuation mark, as regedit wraps its lines.
        if (lineHasBytes && line.size() + token.size() + 1 > WrapColumn) {
            out += line + "\\\n";
            line = "  ";
        }
        line += token;
        lineHasBytes = true;
    }
    out += line + '\n';
}

void AppendValue(std::string& out, const RegistryValue& entry) {
    if (!IsStorableValueName(entry.name))
        throw Error("Der Wertname " + Quote(entry.name) +
                    " kann nicht in der Einstellungsdatei gespeichert werden.");
    std::string line = entry.name.empty() ? "@=" : Quote(entry.name) + "=";
    const StoredValue& value = entry.value;
    if (value.type == RegType::String && IsPlainText(value.data)) {
        out += line + Quote(value.data) + '\n';
    } else if (value.type == RegType::DWord && value.data.size() == 4) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = n << 8 | static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(n));
        out += line + "dword:" + digits + '\n';
    } else if (value.type == RegType::String || value.type == RegType::ExpandString) {
        // Strings as regedit writes them in hex form: the bytes and a terminating NUL.
        AppendHexList(out, line + (value.type == RegType::String ? "hex(1):" : "hex(2):"), value.data + '\0');
    } else if (value.type == RegType::Binary) {
        AppendHexList(out, line + "hex:", value.data);
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
        AppendHexList(out, line + prefix, value.data);
    }
}

class Parser {
public:
    Parser(std::string_view text, std::string_view fileName) : rest_(text), fileName_(fileName) {}

    RegistryTree Run() {
        if (rest_.substr(0, 3) == "\xEF\xBB\xBF")
            rest_.remove_prefix(3);
        if (rest_.find_first_not_of(" \t\r\n") == std::string_view::npos)
            return {};
        std::string_view line;
        NextLine(line);
        if (Trim(line) != Header)
            Fail("die Datei muss mit der Zeile \"REGEDIT4\" beginnen");
        while (NextLine(line)) {
            std::string_view trimmed = TrimLeft(line);
            if (trimmed.empty() || trimmed.front() == ';')
                continue;
            if (trimmed.front() == '[')
                ParseKey(TrimRight(trimmed));
            else if (trimmed.front() == '"' || trimmed.front() == '@')
                ParseValue(trimmed);
            else
                Fail(
                    "erwartet wird ein Schlüssel in [Klammern], ein Wert, ein Kommentar oder eine Leerzeile");
        }
        return std::move(tree_);
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw Error("Einstellungsdatei \"" + std::string(fileName_) + "\", Zeile " +
                    std::to_string(lineNumber_) + ": " + what + ".");
    }

    bool NextLine(std::string_view& line) {
        if (rest_.empty())
            return false;
        std::size_t end = rest_.find('\n');
        line = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++lineNumber_;
        return true;
    }

    void ParseKey(std::string_view line) {
        if (line.size() < 2 || line.back() != ']')
            Fail("eine Schlüsselzeile muss mit \"]\" enden");
        std::string_view path = line.substr(1, line.size() - 2);
        if (!path.empty() && path.front() == '-')
            Fail("das Löschen von Schlüsseln wird nicht unterstützt");
        for (std::size_t start = 0;;) {
            std::size_t end = path.find('\\', start);
            if (!IsStorableKeyName(path.substr(start, end - start)))
                Fail("der Schlüsselpfad " + Quote(path) +
                     " enthält einen leeren oder unlesbaren Schlüsselnamen");
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        current_ = tree_.FindKey(path);
        if (!current_) {
            tree_.keys.push_back({std::string(path), {}});
            current_ = &tree_.keys.back();
        }
    }

    void ParseValue(std::string_view line) {
        if (!current_)
            Fail("ein Wert muss auf einen Schlüssel in [Klammern] folgen");
        std::string name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            line.remove_prefix(1);
            name = ParseQuoted(line);
            // The writer refuses such a name, so every later write of the file would fail.
            if (!IsStorableValueName(name))
                Fail("der Wertname enthält ein NUL-, CR- oder LF-Zeichen");
        }
        line = TrimLeft(line);
        if (line.empty() || line.front() != '=')
            Fail("nach dem Wertnamen fehlt \"=\"");
        line = TrimLeft(line.substr(1));
        StoredValue value = ParseData(line);
        if (current_->FindValue(name))
            Fail("der Wert " + Quote(name) + " steht zweimal im Schlüssel " + Quote(current_->path));
        current_->values.push_back({std::move(name), std::move(value)});
    }

    StoredValue ParseData(std::string_view data) {
        if (data.substr(0, 1) == "\"") {
            data.remove_prefix(1);
            std::string text = ParseQuoted(data);
            if (!Trim(data).empty())
                Fail("unerwarteter Text nach dem schließenden Anführungszeichen");
            return {RegType::String, std::move(text)};
        }
        if (data.substr(0, 1) == "-")
            Fail("das Löschen von Werten wird nicht unterstützt");
        if (StartsWithNoCase(data, "dword:")) {
            std::uint32_t n;
            if (!ParseHex(Trim(data.substr(6)), 8, n))
                Fail("auf dword: müssen bis zu 8 Hexadezimalziffern folgen");
            std::string bytes;
            for (int i = 0; i < 4; ++i)
                bytes += static_cast<char>(n >> (8 * i) & 0xFF);
            return {RegType::DWord, std::move(bytes)};
        }
        if (StartsWithNoCase(data, "hex:"))
            return {RegType::Binary, ParseHexList(data.substr(4))};
        if (StartsWithNoCase(data, "hex(")) {
            std::size_t close = data.find("):");
            std::uint32_t type;
            if (close == std::string_view::npos || !ParseHex(data.substr(4, close - 4), 8, type))
                Fail("auf hex( müssen eine hexadezimale Typnummer und \"):\" folgen");
            std::string bytes = ParseHexList(data.substr(close + 2));
            // Strings in hex form carry their terminating NUL, which is not part of the text.
            if ((type == RegType::String || type == RegType::ExpandString) && !bytes.empty() &&
                bytes.back() == '\0')
                bytes.pop_back();
            return {type, std::move(bytes)};
        }
        Fail("nach \"=\" wird ein Text in Anführungszeichen, dword:, hex: oder hex(Typ): erwartet");
    }

    // Reads quoted text whose opening quote is already consumed; leaves `line` after the closing quote.
    std::string ParseQuoted(std::string_view& line) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                line.remove_prefix(i + 1);
                return text;
            }
            if (c == '\\') {
                if (i + 1 == line.size() || (line[i + 1] != '\\' && line[i + 1] != '"'))
                    Fail("auf einen Backslash in Anführungszeichen muss \\ oder \" folgen");
                c = line[++i];
            }
            text += c;
        }
        Fail("das schließende Anführungszeichen fehlt");
    }

    // Reads comma-separated hex bytes; a line ending in "\" continues on the next line.
    std::string ParseHexList(std::string_view segment) {
        std::string bytes;
        for (;;) {
            segment = Trim(segment);
            bool continued = !segment.empty() && segment.back() == '\\';
            if (continued)
                segment = TrimRight(segment.substr(0, segment.size() - 1));
            while (!segment.empty()) {
                std::size_t comma = segment.find(',');
                std::string_view item = Trim(segment.substr(0, comma));
                std::uint32_t byte;
                if (!ParseHex(item, 2, byte))
                    Fail(item.empty() ? std::string("in der Hex-Liste fehlt ein Byte")
                                      : Quote(item) + " ist kein Hex-Byte");
                bytes += static_cast<char>(byte);
                if (comma == std::string_view::npos)
                    break;
                segment = Trim(segment.substr(comma + 1));
                if (segment.empty() && !continued)
                    Fail("die Hex-Liste endet mit \",\"");
            }
            if (!continued)
                return bytes;
            if (!NextLine(segment))
                Fail("die Hex-Liste geht über das Dateiende hinaus");
        }
    }

    std::string_view rest_;
    std::string_view fileName_;
    int lineNumber_ = 0;
    RegistryTree tree_;
    RegistryKey* current_ = nullptr;
};

} // namespace

const StoredValue* RegistryKey::FindValue(std::string_view name) const {
    for (const RegistryValue& entry : values) {
        if (EqualsIgnoringAsciiCase(entry.name, name))
            return &entry.value;
    }
    return nullptr;
}

void RegistryKey::SetValue(std::string_view name, const StoredValue& value) {
    for (RegistryValue& entry : values) {
        if (EqualsIgnoringAsciiCase(entry.name, name)) {
            entry.value = value;
            return;
        }
    }
    values.push_back({std::string(name), value});
}

RegistryKey* RegistryTree::FindKey(std::string_view path) {
    for (RegistryKey& key : keys) {
        if (EqualsIgnoringAsciiCase(key.path, path))
            return &key;
    }
    return nullptr;
}

const RegistryKey* RegistryTree::FindKey(std::string_view path) const {
    return const_cast<RegistryTree*>(this)->FindKey(path);
}

bool RegistryTree::KeyExists(std::string_view path) const {
    if (path.find('\\') == std::string_view::npos || FindKey(path))
        return true;
    for (const RegistryKey& key : keys) {
        if (IsBelowNoCase(key.path, path))
            return true;
    }
    return false;
}

RegistryKey& RegistryTree::CreateKey(std::string_view path, bool* created) {
    if (created)
        *created = false;
    std::string spelled; // the path up to the current key, in the spelling the file already uses
    bool isRoot = true;
    for (std::size_t end = path.find('\\');; end = path.find('\\', end + 1), isRoot = false) {
        bool isTarget = end == std::string_view::npos;
        std::string candidate = spelled + std::string(path.substr(spelled.size(), end - spelled.size()));
        bool hasSection = false;
        for (const RegistryKey& key : keys) {
            if (EqualsIgnoringAsciiCase(key.path, candidate)) {
                candidate = key.path;
                hasSection = true;
                break;
            }
            if (IsBelowNoCase(key.path, candidate))
                candidate = key.path.substr(0, candidate.size());
        }
        // A root needs no section of its own unless values are stored in it.
        if (!hasSection && (isTarget || !isRoot)) {
            keys.push_back({candidate, {}});
            if (created)
                *created = true;
        }
        spelled = std::move(candidate);
        if (isTarget)
            return *FindKey(spelled);
    }
}

bool IsStorableValueName(std::string_view name) {
    return name.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

bool IsStorableKeyName(std::string_view name) {
    return !name.empty() && IsStorableValueName(name) && name.find('\\') == std::string_view::npos;
}

RegistryTree ParseRegistryFile(std::string_view text, std::string_view fileName) {
    return Parser(text, fileName).Run();
}

std::string FormatRegistryFile(const RegistryTree& tree) {
    std::string out = std::string(Header) + '\n';
    for (const RegistryKey& key : tree.keys) {
        bool storable = !key.path.empty() && key.path.front() != '-';
        for (std::size_t start = 0; storable;) {
            std::size_t end = key.path.find('\\', start);
            storable = IsStorableKeyName(std::string_view(key.path).substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        if (!storable)
            throw Error("Der Schlüsselpfad " + Quote(key.path) +
                        " kann nicht in der Einstellungsdatei gespeichert werden.");
        out += "\n[" + key.path + "]\n";
        for (const RegistryValue& value : key.values)
            AppendValue(out, value);
    }
    return out;
}

} // namespace duvelin
