/*
 * A clickable label and a group of check boxes that report user events through optional
 * std::function members, and two helpers for the "&" marks in captions. Each mouse override lets
 * the Qt base class handle the event first and then runs its callback, if one is set. The group's
 * accessors go through the pointers in `items_`, whose order is that of the texts given to the
 * constructor. Focus is followed through an application-wide signal, because it moves among the
 * boxes and not just to the group itself.
 */
#include "ui/Controls.h"

#include "ui/Layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QMouseEvent>

namespace duvelin {

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A press that is dragged off the label and let go elsewhere is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

TCheckGroup::TCheckGroup(QWidget* parent, const QStringList& items, int columns) : QGroupBox(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(Scaled(8), Scaled(4), Scaled(8), Scaled(4));
    // The style's spacing, at the layout scale (a negative one leaves it to the style).
    if (grid->horizontalSpacing() >= 0)
        grid->setHorizontalSpacing(Scaled(grid->horizontalSpacing()));
    if (grid->verticalSpacing() >= 0)
        grid->setVerticalSpacing(Scaled(grid->verticalSpacing()));
    for (int i = 0; i < items.size(); ++i) {
        auto* box = new QCheckBox(items[i], this);
        // Filled row by row: with 3 columns, item 4 lands in row 1, column 1. `columns` must not
        // be 0.
        grid->addWidget(box, i / columns, i % columns);
        items_.push_back(box);
    }
    connect(qApp, &QApplication::focusChanged, this, &TCheckGroup::FocusChanged);
}

QString TCheckGroup::ItemText(int index) const {
    return WithoutAccessKey(Item(index)->text());
}

QString WithAccessKey(const QString& text, char key) {
    const qsizetype at = text.indexOf(QChar(key), 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    // "Abbruch" with 'b' becomes "A&bbruch"; the letter keeps its own case.
    return text.left(at) + QLatin1Char('&') + text.mid(at);
}

QString WithoutAccessKey(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An "&" at the very end marks nothing and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i; // "&x" shows x underlined, "&&" shows "&"
        shown += text[i];
    }
    return shown;
}

bool TCheckGroup::Checked(int index) const {
    return Item(index)->isChecked();
}

void TCheckGroup::SetChecked(int index, bool checked) {
    Item(index)->setChecked(checked);
}

void TCheckGroup::mouseReleaseEvent(QMouseEvent* event) {
    QGroupBox::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && OnClick)
        OnClick();
}

void TCheckGroup::enterEvent(QEnterEvent* event) {
    QGroupBox::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter();
}

void TCheckGroup::FocusChanged(QWidget* old, QWidget* now) {
    // Moving from one box to another is inside on both sides, so neither callback runs. Either
    // pointer is null when focus comes from or goes to no widget of the program.
    const bool wasInside = old && (old == this || isAncestorOf(old));
    const bool isInside = now && (now == this || isAncestorOf(now));
    if (!wasInside && isInside && OnEnter)
        OnEnter();
    else if (wasInside && !isInside && OnExit)
        OnExit();
}

} // namespace duvelin
