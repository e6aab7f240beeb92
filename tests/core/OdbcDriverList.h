#pragma once

#include "ScratchFolder.h"

#include <filesystem>
#include <sstream>
#include <string>

namespace duvelin {

// Writes the tests' odbcinst.ini: the system's driver list with DontDLClose=1 in every section. The
// driver manager then keeps a driver loaded after its last connection, so LeakSanitizer can name the
// blocks a driver keeps for itself (and the sanitizer build can leave those out) instead of reporting
// them from an unloaded module that matches nothing.
inline void WriteTestDriverList(const std::filesystem::path& odbcinstIni) {
    std::istringstream system(ScratchFolder::ReadFile("/etc/odbcinst.ini"));
    std::string text;
    for (std::string line; std::getline(system, line);) {
        text += line + '\n';
        if (line.starts_with('['))
            text += "DontDLClose=1\n";
    }
    ScratchFolder::WriteFile(odbcinstIni, text);
}

} // namespace duvelin
