/*
 * Names the helper beside the running program in 64-bit builds; other builds, and a failed path
 * query, give an empty string.
 */
#include "common/WideText_win.h"
#include "readers/OdbcStatementRunner.h"

#include <windows.h>

namespace duvelin {

std::string DefaultOdbcHelper() {
    if constexpr (sizeof(void*) != 8)
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the path was cut off, so the buffer doubles and
        // the query repeats.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.erase(path.find_last_of(L'\\') + 1);
    return Narrow(path + L"duvelin-odbc32.exe");
}

} // namespace duvelin
