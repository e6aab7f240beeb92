#pragma once

#include <QGroupBox>
#include <QLabel>
#include <functional>
#include <vector>

class QCheckBox;

namespace duvelin {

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
    // An item's text as it shows, without the mark of its Alt-letter.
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

// `text` with the mark ("&") of its Alt-letter before the first `key` in it, in either case; as it is
// where `key` is not in it.
QString WithAccessKey(const QString& text, char key);
// A caption as it shows: without the marks of Alt-letters ("&&" shows as "&").
QString WithoutAccessKey(const QString& text);

} // namespace duvelin
