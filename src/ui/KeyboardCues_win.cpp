/*
 * Asks Windows for its keyboard cues setting; a failed query reads as off.
 */
#include "ui/KeyboardCues.h"

#include <windows.h>

namespace duvelin {

bool SystemShowsKeyboardCues() {
    BOOL always = FALSE;
    return SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &always, 0) && always;
}

} // namespace duvelin
