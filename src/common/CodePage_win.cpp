#include "common/CodePage.h"
#include "common/WideText_win.h"

#include <windows.h>

namespace duvelin {
std::string AnsiToUtf8(std::string_view ansi) {
    return Narrow(WideFromCodePage(ansi, CP_ACP));
}

std::string Utf8ToAnsi(std::string_view text) {
    // The code page gets '?' for what it lacks, not the system's best-fit look-alike ("ğ" as "g").
    return CodePageFromWide(Widen(text), CP_ACP, WC_NO_BEST_FIT_CHARS, "?");
}

std::string AnsiBytesAsText(std::string_view bytes) {
    return AnsiToUtf8(bytes);
}

std::FILE* OpenCFile(const std::string& path, const char* mode) {
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

} // namespace duvelin
