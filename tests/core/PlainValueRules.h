#pragma once

// The value rules of export files written out byte by byte, as the plain reading that the fast
// escaping code is compared with: under EscapeValue TAB, LF and CR become the two bytes "\t", "\n",
// "\r"; under FlattenValue one space each; every other byte stays.

#include <string>
#include <string_view>

namespace duvelin {

inline std::string PlainEscaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

inline std::string PlainFlattened(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return out;
}

} // namespace duvelin
