#include "common/DataFolder.h"

#include "common/Paths.h"
#include "common/Text.h"

namespace duvelin {

namespace {

bool IsSeparator(char c) {
    return c == '/' || (PathSep == "\\" && c == '\\');
}

bool IsRootKey(std::string_view key) {
    if (key == "/")
        return true;
    if (key.size() == 3 && key[1] == ':' && key[2] == '/') // a drive: "c:/"
        return true;
    if (key.starts_with("//")) { // a share: "//server/share", nothing below it
        const auto server = key.find('/', 2);
        return server == std::string_view::npos || key.find('/', server + 1) == std::string_view::npos;
    }
    return false;
}

// Whether `folder` is `inner` or holds it somewhere below.
bool HoldsOrIs(std::string_view folder, std::string_view inner) {
    if (!inner.starts_with(folder))
        return false;
    return inner.size() == folder.size() || folder.back() == '/' || inner[folder.size()] == '/';
}

} // namespace

std::vector<std::string> DataFolderFiles(const std::string& dataDir, std::string_view lockName) {
    std::vector<std::string> files;
    for (FolderEntry& entry : ListEntries(dataDir)) {
        std::string name = entry.name;
#ifdef _WIN32
        for (char& c : name)
            c = AsciiLower(c);
#endif
        if (!entry.isFolder && name != lockName)
            files.push_back(std::move(entry.name));
    }
    return files;
}

std::string DataFolderPath(std::string_view setting) {
    std::string path(setting);
    if (!path.empty() && !IsSeparator(path.back()))
        path += PathSep;
    return path;
}

bool IsSharedFolderKey(std::string_view key, const std::vector<std::string>& userFolderKeys) {
    if (key.empty() || IsRootKey(key))
        return true;
    for (const std::string& user : userFolderKeys) {
        if (!user.empty() && HoldsOrIs(key, user))
            return true;
    }
    return false;
}

bool IsSharedFolder(const std::string& path) {
    std::vector<std::string> keys;
    for (const std::string& folder : UserFileFolders())
        keys.push_back(FolderKey(folder));
    return IsSharedFolderKey(FolderKey(path), keys);
}

} // namespace duvelin
