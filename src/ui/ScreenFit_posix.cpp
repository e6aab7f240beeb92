#include "ui/ScreenFit.h"

namespace duvelin {

// On X11 and Wayland the display's scale is Qt's reading of the screen (and the user's QT_SCALE_FACTOR);
// the window is not fitted to the work area.
std::optional<ScreenMetrics> PrimaryScreenMetrics() {
    return std::nullopt;
}

} // namespace duvelin
