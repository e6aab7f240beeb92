#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace duvelin {

// The lines of a text held as bytes: a line ends at CR LF, LF or CR; a line break at the very end adds
// no line; an empty line is an empty element. Nothing is converted.
std::vector<std::string> SplitLines(std::string_view text);

// Reads the statement file at `path` whole, one statement per line. Throws Error when it cannot be read.
std::vector<std::string> LoadStatementFile(const std::string& path);

} // namespace duvelin
