#pragma once

#include <string_view>

namespace duvelin {

// The separator that starts the name parts joined to the data folder ("\Export-", "\Identities\").
#ifdef _WIN32
inline constexpr std::string_view PathSep = "\\";
#else
inline constexpr std::string_view PathSep = "/";
#endif

} // namespace duvelin
