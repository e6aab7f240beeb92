#include "common/Shell.h"

namespace duvelin {

bool OpenInBrowser(std::string_view target, const ShellOpen& open) {
    if (target.empty())
        return false;
    return open(std::string(target)) > 32;
}

} // namespace duvelin
