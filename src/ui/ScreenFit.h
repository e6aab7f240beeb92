#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace duvelin {

// What the system tells about the primary screen before the application object exists, in device
// pixels: its work area (the screen without the taskbar), its DPI, and the width and height that a
// window's frame (borders and title bar) adds to the client area at that DPI.
struct ScreenMetrics {
    int workWidth = 0, workHeight = 0;
    int dpi = 96;
    int frameWidth = 0, frameHeight = 0;
};

// The primary screen's metrics where the system scales windows by its display setting (Windows);
// none where the program leaves the scale to Qt's own reading of the screen.
std::optional<ScreenMetrics> PrimaryScreenMetrics();

// Smallest factor the program lowers its scale to: below it the texts are no longer readable, and a
// window larger than the screen is better than one nobody can read.
inline constexpr double MinimumFitScale = 0.5;

// The factor by which the program's scale must be lowered so that a window with a fixed client area
// of clientWidth x clientHeight (in layout pixels, scaled by dpi / 96) fits the work area together with
// its frame: 1 where it fits as it is, otherwise the largest factor in steps of 1/1000 that fits, and
// never below MinimumFitScale. Implausible metrics (no work area, no DPI) leave the scale alone.
double FitScaleFactor(int clientWidth, int clientHeight, const ScreenMetrics& screen);

// Lowers Qt's scale factor (QT_SCALE_FACTOR) just enough for such a window to fit the primary screen's
// work area. Called before the application object is made, which reads the factor; a factor that the
// user set in the environment stays as it is. Returns the factor set, or 1; once the application object
// is made, a factor below 1 is taken out of the environment again, so that no program started from
// this one inherits it.
double FitScaleToScreen(int clientWidth, int clientHeight);

// Where a window's frame goes so that it is centred on the work area and its top left corner lies on
// it: a frame larger than the work area keeps its title bar and left border on the screen.
QPoint CentredFramePosition(const QRect& workArea, const QSize& frameSize);

} // namespace duvelin
