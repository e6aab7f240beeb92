#pragma once

#include <optional>
#include <string>

namespace duvelin {

// The version of Wine this Windows program runs under, or nothing on Windows itself.
std::optional<std::string> WineVersion();

} // namespace duvelin
