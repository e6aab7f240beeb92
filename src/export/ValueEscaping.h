#pragma once

#include <string>
#include <string_view>

namespace duvelin {

// Value rules. EscapeValue writes TAB, LF and CR as the two-byte texts "\t", "\n" and "\r";
// FlattenValue makes each of them one space. Every other byte, a backslash included, stays.
std::string EscapeValue(std::string_view value);
std::string FlattenValue(std::string_view value);
// EscapeValue appended to `out` without a temporary.
void AppendEscapedValue(std::string& out, std::string_view value);
// EscapeValue written to `out`, which has room for twice the value's bytes; returns the end of what
// was written.
char* EscapeInto(char* out, std::string_view value);

} // namespace duvelin
