#include "export/ExportPath.h"

#include "common/Paths.h"
#include "common/Text.h"

namespace duvelin {

ExportPath JoinExportPath(std::string_view dataFolder, std::string_view namePart) {
    ExportPath path;
    path.text.reserve(dataFolder.size() + namePart.size());
    path.text.append(dataFolder).append(namePart);
    path.folderNamed = !dataFolder.empty();
    return path;
}

std::string StatementNamePart(int number) {
    return std::string(PathSep) + "Export-" + IntToText(number) + ".txt";
}

std::string AddressBookNamePart() {
    return std::string(PathSep) + "Incredimail.txt";
}

} // namespace duvelin
