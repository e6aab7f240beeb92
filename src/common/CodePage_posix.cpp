#include "common/CodePage.h"
#include "common/Text.h"

namespace duvelin {

std::string AnsiToUtf8(std::string_view ansi) {
    return Utf8OrLatin1(ansi);
}

std::string Utf8ToAnsi(std::string_view text) {
    return std::string(text);
}

std::string AnsiBytesAsText(std::string_view bytes) {
    return std::string(bytes);
}

std::FILE* OpenCFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

} // namespace duvelin
