#include "common/DataFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duvelin {

std::vector<FolderEntry> ListEntries(const std::string& prefix) {
    std::vector<FolderEntry> entries;
    auto slash = prefix.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : prefix.substr(0, slash + 1);
    std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);

    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return entries;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || name.compare(0, namePrefix.size(), namePrefix) != 0)
            continue;
        struct stat info {};
        std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        bool isFolder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        entries.push_back({std::move(name), isFolder});
    }
    closedir(dir);
    return entries;
}

bool DeleteFileAt(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

} // namespace duvelin
