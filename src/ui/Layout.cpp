#include "ui/Layout.h"

#include <QFontInfo>
#include <QLabel>
#include <algorithm>

namespace duvelin {

void SetFont(QWidget* widget, int pixelSize, bool bold, bool underline) {
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setUnderline(underline);
    widget->setFont(font);
}

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::ButtonText, color);
        palette.setColor(group, QPalette::Text, color);
    }
    widget->setPalette(palette);
}

void SetBlue(QWidget* widget) {
    SetTextColor(widget, QColor(0, 0, 255));
}

void SetLayoutFont(QWidget* window) {
    QFont font = window->font();
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(12);
    window->setFont(font);
}

// Grows a label within its parent to the size its text needs; where even the parent's room is too
// small, the label's face gets one pixel smaller at a time (no smaller than 9 pixels).
void FitLabel(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    if (label->text().isEmpty())
        return;
    const QWidget* parent = label->parentWidget();
    const QSize room =
        parent ? QSize(parent->width() - label->x(), parent->height() - label->y()) : label->size();
    for (;;) {
        bool fits;
        if (label->wordWrap()) {
            fits = label->heightForWidth(label->width()) <= label->height();
        } else {
            const QSize needed = label->sizeHint();
            const QSize grown(std::max(label->width(), std::min(needed.width(), room.width())),
                              std::max(label->height(), std::min(needed.height(), room.height())));
            if (grown != label->size())
                label->resize(grown);
            fits = needed.width() <= grown.width() && needed.height() <= grown.height();
        }
        QFont font = label->font();
        const int pixelSize = QFontInfo(font).pixelSize();
        if (fits || pixelSize <= 9)
            return;
        font.setPixelSize(pixelSize - 1);
        label->setFont(font);
    }
}

void FitTexts(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>())
        FitLabel(label);
}

} // namespace duvelin
