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

// The display scale. Qt draws the windows at a whole device pixel ratio (the display's scale rounded
// down: 1 up to 199 %, 2 from 200 %), and the layouts are multiplied by the rest (SetLayoutScale in
// ui/Layout.h) in whole pixels: at a fractional ratio Qt would place controls' edges between device
// pixels (234 px at 125 % end at 292.5), and frames would lose their last row or column.
//
// PrepareDisplayScale, before the application object exists, sets Qt's rounding and takes a factor the
// user set in QT_SCALE_FACTOR out of the environment (so that Qt does not apply it, nor programs started
// from this one inherit it); the layouts apply it instead.
void PrepareDisplayScale();
// The display's scale once the application object exists: the primary screen's DPI / 96 where the system
// tells it (Windows), else Qt's device pixel ratio times its logical DPI / 96 (where Qt puts what its
// rounding left out); times the user's factor.
double DisplayScale();
// The scale for a window with a fixed client area of clientWidth x clientHeight layout pixels: the
// display's, lowered by FitScaleFactor to fit the primary screen's work area unless the user set a
// factor of their own.
double ScaleToFit(int clientWidth, int clientHeight);
// Windows made from now on are drawn at `scale`: Qt's device pixel ratio times the layout scale.
void UseDisplayScale(double scale);

// Where a window's frame goes so that it is centred on the work area and its top left corner lies on
// it: a frame larger than the work area keeps its title bar and left border on the screen.
QPoint CentredFramePosition(const QRect& workArea, const QSize& frameSize);

} // namespace duvelin
