#pragma once

#include <QLabel>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace duvelin {

// Small helpers for the fixed layouts of the program's windows.
struct Geometry {
    int left, top, width, height;
};

// The factor by which the fixed layouts are drawn larger or smaller: the part of the display's scale
// beyond the whole device pixel ratio Qt draws at (UseDisplayScale in ui/ScreenFit.h); 1 by default.
// Places, sizes and font sizes are multiplied by it and rounded to whole pixels, so that no control's
// edge falls between two device pixels, where a frame loses its last row or column.
double LayoutScale();
void SetLayoutScale(double scale);
// A length, a size and a place of a layout at the layout scale. A place's edges are rounded, not its
// width and height, so that controls that touch in the layout still touch.
int Scaled(int pixels);
QSize Scaled(QSize size);
QRect Scaled(Geometry g);

template <class W> W* Place(W* widget, Geometry g) {
    widget->setGeometry(Scaled(g));
    return widget;
}

// Font height in layout pixels, optionally bold or underlined.
void SetFont(QWidget* widget, int pixelSize, bool bold = false, bool underline = false);
// Blue text in the enabled state; disabled controls keep the style's greyed text.
void SetTextColor(QWidget* widget, const QColor& color);
void SetBlue(QWidget* widget);

// The face the fixed layouts were made for: a narrow sans-serif such as Tahoma or, where that is
// missing, Liberation Sans, which has Arial's widths. Wider faces (DejaVu Sans, the usual default on
// Linux) clip the laid-out texts.
void SetLayoutFont(QWidget* window);

// Fits a fixed layout's texts to the fonts at hand, keeping every control's laid-out place: each label
// shows its text as plain text, never as rich text (texts from data may hold "<"). A label without
// word wrap grows from its top left corner to the size its lines need, as auto-sizing labels do, but
// only into room that is free: within its parent and never over another control of the window. A text
// that needs more room than that gets a smaller size of its face, or, on a label marked with
// ElideToFit, keeps its face and ends in "…" (the whole text then is the label's tool tip).
// Labels only grow, so calling it again after a text changed is safe.
void FitTexts(QWidget* window);

// Marks a one-line label whose text is a value the user set (a title from the settings): where it does
// not fit, FitTexts shortens it with "…" instead of shrinking its face.
void ElideToFit(QLabel* label);

} // namespace duvelin
