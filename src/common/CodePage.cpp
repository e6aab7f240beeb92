#include "common/CodePage.h"

#include "common/Text.h"

namespace duvelin {

std::string PathDisplayText(std::string_view path) {
    if (IsValidUtf8(path))
        return std::string(path);
    std::string text;
    text.reserve(path.size() * 2);
    for (char byte : path) {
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

} // namespace duvelin
