// The texts of every window as the user sees them: each fits its control with the fonts of this
// machine, and none is read as rich text.

#include "WindowSet.h"
#include "ui/QtMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

std::string Name(const QWidget* control) {
    return control->objectName().isEmpty() ? std::string(control->metaObject()->className())
                                           : control->objectName().toStdString();
}

std::string Size(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// The room a button leaves for its text: its width less the style's margins, the frame, and the icon
// or check indicator beside the text.
int TextRoom(const QAbstractButton* button) {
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
std::vector<std::string> ClippedTexts(QWidget* window) {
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
            needed = label->fontMetrics().size(0, text) + QSize(margin, margin);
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

// Positions stay the layout's: a label that grows keeps its top left corner.
TEST(WindowTexts, EveryTextFitsItsControlInItsPlace) {
    WindowSet set;
    for (const auto& [name, window] : set.windows) {
        std::vector<std::pair<QLabel*, QPoint>> places;
        for (QLabel* label : window->findChildren<QLabel*>())
            places.emplace_back(label, label->pos());
        window->show();
        QApplication::processEvents();
        for (const std::string& clipped : ClippedTexts(window))
            ADD_FAILURE() << name << ": " << clipped;
        for (const auto& [label, place] : places)
            EXPECT_EQ(label->pos(), place) << name << ": " << label->text().toStdString();
        window->hide();
    }
}

TEST(WindowTexts, LabelsNeverReadTheirTextAsRichText) {
    WindowSet set;
    for (const auto& [name, window] : set.windows) {
        window->show();
        QApplication::processEvents();
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << name << ": " << Name(label);
        window->hide();
    }
}

// A message that holds "<" and a tag, as a driver's message about a statement can.
TEST(WindowTexts, MessageBoxesShowTheirTextAsWritten) {
    const std::string text = "near \"<b>\": syntax error in select 1 where a < b";
    QString shownText;
    Qt::TextFormat shownFormat = Qt::RichText;
    bool seen = false;
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(0, answer);
            return;
        }
        seen = true;
        shownText = box->text();
        shownFormat = box->textFormat();
        box->accept();
    };
    QTimer::singleShot(0, answer);
    QtMessageBoxes boxes;
    boxes.Info(text);
    ASSERT_TRUE(seen);
    EXPECT_EQ(shownText.toStdString(), text);
    EXPECT_EQ(shownFormat, Qt::PlainText);
}

} // namespace
} // namespace duvelin
