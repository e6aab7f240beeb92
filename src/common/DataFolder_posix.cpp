#include "common/DataFolder.h"
#include "common/FolderHandle_posix.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace duvelin {

std::vector<FolderEntry> ListEntries(const std::string& prefix) {
    std::vector<FolderEntry> entries;
    auto slash = prefix.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : prefix.substr(0, slash + 1);
    std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);

    const FolderHandle dir(opendir(folder.c_str()));
    if (!dir)
        return entries;
    while (dirent* entry = readdir(dir.Get())) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || name.compare(0, namePrefix.size(), namePrefix) != 0)
            continue;
        struct stat info {};
        std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        bool isFolder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        entries.push_back({std::move(name), isFolder});
    }
    return entries;
}

bool DeleteFileAt(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool FolderExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> UserFileFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') {
        folders.push_back(home);
        for (const char* name : {"/Desktop", "/Documents", "/Downloads"})
            folders.push_back(std::string(home) + name);
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        folders.push_back(program.parent_path().string());
    return folders;
}

std::string FolderKey(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Links resolved where the folder exists, so that another name for a user's folder is seen too.
    fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error)
        full = fs::absolute(path, error).lexically_normal();
    std::string key = full.string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

} // namespace duvelin
