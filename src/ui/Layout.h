#pragma once

#include <QWidget>

namespace duvelin {

// Small helpers for the fixed layouts of the program's windows.
struct Geometry {
    int left, top, width, height;
};

template <class W> W* Place(W* widget, Geometry g) {
    widget->setGeometry(g.left, g.top, g.width, g.height);
    return widget;
}

// Font height in pixels, optionally bold or underlined.
void SetFont(QWidget* widget, int pixelSize, bool bold = false, bool underline = false);
// Blue text in the enabled state; disabled controls keep the style's greyed text.
void SetTextColor(QWidget* widget, const QColor& color);
void SetBlue(QWidget* widget);

// The face the fixed layouts were made for: a narrow sans-serif such as Tahoma or, where that is
// missing, Liberation Sans, which has Arial's widths. Wider faces (DejaVu Sans, the usual default on
// Linux) clip the laid-out texts.
void SetLayoutFont(QWidget* window);

// Fits a fixed layout's texts to the fonts at hand, keeping every control's laid-out place: each label
// shows its text as plain text, never as rich text (texts from data may hold "<"), and a label without
// word wrap grows from its top left corner to the size its lines need, as auto-sizing labels do, as
// far as its parent has room; a text that needs more room than that gets a smaller size of its face.
// Labels only grow, so calling it again after a text changed is safe.
void FitTexts(QWidget* window);

} // namespace duvelin
