#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace duvelin {

// Export files are written into the data folder; a path longer than this is a failed write.
inline constexpr std::size_t MaxExportPathLength = 255;

// The path of an export file: the data folder text and a name part joined as they stand. An empty data
// folder names no folder, so nothing may be written there (the joined text would be a root path).
struct ExportPath {
    std::string text;
    bool folderNamed = true;
};
ExportPath JoinExportPath(std::string_view dataFolder, std::string_view namePart);

} // namespace duvelin
