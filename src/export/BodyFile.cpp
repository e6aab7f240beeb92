#include "export/BodyFile.h"

namespace duvelin {

bool IsBodyTemporaryName(std::string_view name) {
    constexpr std::string_view Prefix = ".dv", Suffix = ".tmp";
    if (name.size() != Prefix.size() + 8 + Suffix.size() || !name.starts_with(Prefix) ||
        !name.ends_with(Suffix))
        return false;
    for (char c : name.substr(Prefix.size(), 8)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace duvelin
