#pragma once

#include <string>
#include <string_view>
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

// The names of the ordinary files directly in the data folder `dataDir` (with its trailing separator),
// as ListEntries lists them: no sub-folders, and never the run's own lock file `lockName`, which is
// hidden only as it was made (on Windows a lock file that lost that attribute is listed); on Windows
// its name is compared without regard to case.
std::vector<std::string> DataFolderFiles(const std::string& dataDir, std::string_view lockName);

// Deletes one file; false when it could not be deleted.
bool DeleteFileAt(const std::string& path);

// Whether `path` names an existing folder.
bool FolderExists(const std::string& path);

// The data folder as a run works with it: the "Data" setting with a trailing separator added where it
// lacks one, so that listing, emptying and the run lock all mean that folder (without the separator
// the listing would match names beside it). Empty stays empty: no data folder.
std::string DataFolderPath(std::string_view setting);

// The folders in which a user keeps files of their own: the user's profile, Desktop, Documents and
// Downloads, the Windows folder (on Windows) and this program's folder, as the system knows them.
// Folders the system does not know are left out.
std::vector<std::string> UserFileFolders();

// One spelling per folder for comparing folders: absolute, "." and ".." resolved, "/" as the
// separator, no trailing separator except in a root ("/", "c:/"); on Windows in lower case, whose
// file names ignore case, and a share as "//server/share".
std::string FolderKey(const std::string& path);

// Whether a folder (given by its FolderKey) is one whose ordinary files must never be deleted
// wholesale: a root of a file system, a drive or a share, one of `userFolderKeys`, or a folder that
// holds one of them.
bool IsSharedFolderKey(std::string_view key, const std::vector<std::string>& userFolderKeys);

// The same for a folder path, against UserFileFolders().
bool IsSharedFolder(const std::string& path);

} // namespace duvelin
