#include "common/AutoRunLog.h"
#include "common/WideText_win.h"
#include "common/WinHandle_win.h"

#include <shlobj.h>
#include <windows.h>

namespace duvelin {

namespace {

// FOLDERID_LocalAppData, written out so that no GUID library is needed.
constexpr GUID LocalAppDataFolder = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

} // namespace

// The user's local application-data folder as the system knows it; the variable LOCALAPPDATA may be
// missing or changed in a scheduled task's environment.
std::string AutoRunLogPath() {
    TaskMemoryText folder;
    if (SUCCEEDED(SHGetKnownFolderPath(LocalAppDataFolder, 0, nullptr, folder.Receive())) && folder &&
        *folder.Get())
        return Narrow(folder.Get()) + "\\duvelin\\automatik.log";
    return {};
}

} // namespace duvelin
