#pragma once

#include <cstdint>
#include <string>

namespace duvelin {

// The shortest decimal form of `value`, with "-" before negative values.
std::string IntToText(std::int32_t value);

} // namespace duvelin
