#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duvelin {

// The value of an option that has a letter name and a word name, each usable with one or two dashes
// ("-a", "--a", "-auto", "--auto"). With two dashes the name ends at the first "=" and the value is
// what follows it (empty without "="); with one dash the value is the whole next argument (empty when
// there is none). The arguments are searched from the last to the first, first for the letter name,
// then for the word name, so the last occurrence counts and the letter name beats the word name.
// Names compare exactly. Nothing when the option is absent. `arguments` excludes the program's name.
std::optional<std::string> FindOptionValue(const std::vector<std::string>& arguments,
                                           std::string_view letterName, std::string_view wordName);

} // namespace duvelin
