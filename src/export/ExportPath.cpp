#include "export/ExportPath.h"


namespace duvelin {

ExportPath JoinExportPath(std::string_view dataFolder, std::string_view namePart) {
    ExportPath path;
    path.text.reserve(dataFolder.size() + namePart.size());
    path.text.append(dataFolder).append(namePart);
    path.folderNamed = !dataFolder.empty();
    return path;
}

} // namespace duvelin
