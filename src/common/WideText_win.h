#pragma once

#include <string>
#include <string_view>

namespace duvelin {

// UTF-8 and the UTF-16 of the wide Windows calls. Ill-formed input converts as far as it goes; a NUL
// inside the text stays a NUL.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

} // namespace duvelin
