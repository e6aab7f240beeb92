#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class QCheckBox;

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

// A label that reports clicks.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A group of check boxes laid out in columns, with the group's own events: a click on the group,
// focus entering or leaving the group, and the mouse entering it. Ticking an item is not one of them.
class TCheckGroup : public QGroupBox {
    Q_OBJECT
public:
    TCheckGroup(QWidget* parent, const QStringList& items, int columns);

    int Count() const { return int(items_.size()); }
    QCheckBox* Item(int index) const { return items_.at(std::size_t(index)); }
    QString ItemText(int index) const;
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);

    std::function<void()> OnClick, OnEnter, OnExit, OnMouseEnter;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void FocusChanged(QWidget* old, QWidget* now);

    std::vector<QCheckBox*> items_;
};

} // namespace duvelin

class QPlainTextEdit;

namespace duvelin {

// UTF-8 text for display (the program's own texts, SQLite's, the portal's answers): UTF-8 where it is
// valid, otherwise read as Latin-1 so that no byte is lost from view.
QString DisplayText(std::string_view bytes);
// Bytes in the system's 8-bit code page (driver messages, paths, settings) for display.
QString AnsiDisplayText(std::string_view ansi);

// Appends a line to a log memo and scrolls it into view.
void LogLine(QPlainTextEdit* memo, std::string_view text);

// Lets the GUI handle what is pending, once.
void ProcessMessages();

// Handles events, sleeping while there are none, until `flag` is set.
void WaitFor(const bool& flag);

// Lets the GUI handle pending events between the records of a long read: at once on the first call,
// then at most every few milliseconds, so that a read of many small records is not slowed down by
// event handling while the window still repaints and its buttons answer.
class RecordEvents {
public:
    void operator()();

private:
    std::int64_t last_ = 0;
    bool started_ = false;
};

} // namespace duvelin
