#include "app/ParentConsole.h"

namespace duvelin {

// A program started from a terminal shares its standard error already.
std::FILE* AutomaticErrorOutput() {
    return stderr;
}

} // namespace duvelin
