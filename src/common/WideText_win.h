#pragma once

#include <string>
#include <string_view>

namespace duvelin {

// UTF-8 and the UTF-16 of the wide Windows calls. Ill-formed input converts as far as it goes; a NUL
// inside the text stays a NUL.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// Bytes of the Windows code page `codePage` (CP_ACP, CP_UTF8, ...) as UTF-16, and back. `flags` and
// `fallback` are WideCharToMultiByte's: WC_NO_BEST_FIT_CHARS keeps a character the code page lacks from
// becoming a look-alike, `fallback` names what it becomes instead (nullptr: the code page's default
// character; it must be nullptr for CP_UTF8). Empty when the system cannot convert.
std::wstring WideFromCodePage(std::string_view bytes, unsigned codePage);
std::string CodePageFromWide(std::wstring_view wide, unsigned codePage, unsigned long flags = 0,
                             const char* fallback = nullptr);

} // namespace duvelin
