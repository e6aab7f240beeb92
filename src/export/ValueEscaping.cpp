#include "export/ValueEscaping.h"

#include <cstdint>
#include <cstring>

namespace duvelin {

namespace {

char EscapeLetter(char c) {
    switch (c) {
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    default:
        return 0;
    }
}

// Whether any of the eight bytes of `word` is below 0x0E, where TAB, LF and CR lie. The test is exact
// for any threshold up to 0x80, whatever the byte order.
bool HasByteBelow0E(std::uint64_t word) {
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t HighBits = 0x8080808080808080;
    return ((word - Ones * 0x0E) & ~word & HighBits) != 0;
}

char* EscapeByte(char* out, char c) {
    if (static_cast<unsigned char>(c) > '\r') {
        *out = c;
        return out + 1;
    }
    if (char letter = EscapeLetter(c)) {
        out[0] = '\\';
        out[1] = letter;
        return out + 2;
    }
    *out = c;
    return out + 1;
}

} // namespace

char* EscapeInto(char* out, std::string_view value) {
    const char* in = value.data();
    std::size_t left = value.size();
    // Eight bytes at a time: most words of real data hold no byte below 0x0E and are copied whole.
    for (; left >= 8; in += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        if (!HasByteBelow0E(word)) {
            std::memcpy(out, in, 8);
            out += 8;
            continue;
        }
        for (int i = 0; i < 8; ++i)
            out = EscapeByte(out, in[i]);
    }
    for (; left > 0; --left)
        out = EscapeByte(out, *in++);
    return out;
}

void AppendEscapedValue(std::string& out, std::string_view value) {
    const std::size_t at = out.size();
    out.resize(at + 2 * value.size());
    char* end = EscapeInto(out.data() + at, value);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string EscapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    AppendEscapedValue(out, value);
    return out;
}

std::string FlattenValue(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

} // namespace duvelin
