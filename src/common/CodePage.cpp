#include "common/CodePage.h"

#include "common/Text.h"

namespace duvelin {

std::string PathDisplayText(std::string_view path) {
    return Utf8OrLatin1(path);
}

} // namespace duvelin
