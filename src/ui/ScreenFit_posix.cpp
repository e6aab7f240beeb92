#include "ui/ScreenFit.h"

namespace duvelin {

// X11 and Wayland desktops scale through Qt's own reading of the screen (or the user's QT_SCALE_FACTOR);
// the program leaves that as it is.
std::optional<ScreenMetrics> PrimaryScreenMetrics() {
    return std::nullopt;
}

} // namespace duvelin
