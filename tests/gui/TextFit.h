#pragma once

// Whether the texts of a window fit their controls with the fonts of this machine.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QWidget>
#include <string>
#include <vector>

namespace duvelin {

inline std::string Name(const QWidget* control) {
    return control->objectName().isEmpty() ? std::string(control->metaObject()->className())
                                           : control->objectName().toStdString();
}

inline std::string Size(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// The room a button leaves for its text: its width less the style's margins, the frame, and the icon
// or check indicator beside the text.
inline int TextRoom(const QAbstractButton* button) {
    const QStyle* style = button->style();
    int room = button->width();
    if (qobject_cast<const QCheckBox*>(button)) {
        room -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
    } else {
        room -= 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) +
                style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    }
    if (!button->icon().isNull())
        room -= button->iconSize().width() + 4;
    return room;
}

// Every label and button of the window whose text does not fit, with what it needs and what it has.
inline std::vector<std::string> ClippedTexts(QWidget* window) {
    std::vector<std::string> clipped;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(window))
            continue;
        const QString text = label->text();
        QSize needed, has;
        if (label->wordWrap()) {
            needed = QSize(label->width(), label->heightForWidth(label->width()));
            has = label->size();
        } else {
            const int margin = 2 * label->margin();
            // A label with a buddy draws its "&" as the underline of the letter after it.
            const int flags = label->buddy() ? Qt::TextShowMnemonic : 0;
            needed = label->fontMetrics().size(flags, text) + QSize(margin, margin);
            has = label->contentsRect().size();
        }
        if (needed.width() > has.width() || needed.height() > has.height())
            clipped.push_back(Name(label) + " \"" + text.toStdString() + "\" needs " + Size(needed) +
                              ", has " + Size(has));
        // What lies outside the parent is cut off by it.
        if (!label->parentWidget()->rect().contains(label->geometry()))
            clipped.push_back(Name(label) + " \"" + text.toStdString() + "\" reaches outside its parent");
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(window))
            continue;
        const QFontMetrics metrics = button->fontMetrics();
        const int needed = metrics.size(Qt::TextShowMnemonic, button->text()).width();
        const int room = TextRoom(button);
        if (needed > room || metrics.height() > button->height())
            clipped.push_back(Name(button) + " \"" + button->text().toStdString() + "\" needs " +
                              std::to_string(needed) + " px, has " + std::to_string(room));
    }
    return clipped;
}

} // namespace duvelin
