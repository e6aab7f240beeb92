#pragma once

#include <string>
#include <vector>

namespace duvelin {

struct FolderEntry {
    std::string name;
    bool isFolder = false;
};

// The entries matching `prefix` followed by "*", as a folder listing of the platform returns them
// (no sorting): with a prefix ending in a separator, every name directly in that folder. Hidden and
// system entries, "." and ".." are left out; on Linux a name beginning with "." is hidden. A folder
// that does not exist lists nothing.
std::vector<FolderEntry> ListEntries(const std::string& prefix);

// Deletes one file; false when it could not be deleted.
bool DeleteFileAt(const std::string& path);

} // namespace duvelin
