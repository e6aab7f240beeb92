#include "common/Status.h"

#include "common/CodePage.h"
#include "common/Text.h"

namespace duvelin {

Status FileFailure(std::string_view path, int code) {
    return Status::Failed(code, PathDisplayText("ERROR! (" + std::string(path) + ") IORESULT:" + IntToText(code)));
}

} // namespace duvelin
