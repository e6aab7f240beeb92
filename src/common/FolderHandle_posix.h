#pragma once

#include "common/UniqueHandle.h"

#include <dirent.h>

namespace duvelin {

// A folder opened with opendir for listing.
struct FolderHandleTraits {
    using Value = DIR*;
    static DIR* Invalid() { return nullptr; }
    static void Close(DIR* folder) { ::closedir(folder); }
};
using FolderHandle = UniqueHandle<FolderHandleTraits>;

} // namespace duvelin
