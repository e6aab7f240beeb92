#include "ui/KeyboardCues.h"

namespace duvelin {

// Desktops on Linux have no such setting; the cues follow Alt.
bool SystemShowsKeyboardCues() {
    return false;
}

} // namespace duvelin
