#include "common/AutoRunLog.h"

#include <cstdlib>

namespace duvelin {

std::string AutoRunLogPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/duvelin/automatik.log";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    return std::string(home) + "/.local/state/duvelin/automatik.log";
}

} // namespace duvelin
