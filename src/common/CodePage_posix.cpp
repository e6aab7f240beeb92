#include "common/CodePage.h"
#include "common/Text.h"

namespace duvelin {

std::string AnsiToUtf8(std::string_view ansi) {
    if (IsValidUtf8(ansi))
        return std::string(ansi);
    std::string text;
    text.reserve(ansi.size() * 2);
    for (char byte : ansi) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            text += byte;
        } else {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

std::string AnsiPathToUtf8(std::string_view ansi) {
    return std::string(ansi);
}

} // namespace duvelin
