#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duvelin {

// The shortest decimal form of `value`, with "-" before negative values.
std::string IntToText(std::int32_t value);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s);

} // namespace duvelin
