#include "common/Text.h"

#include <charconv>

namespace duvelin {

std::string IntToText(std::int32_t value) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

} // namespace duvelin
