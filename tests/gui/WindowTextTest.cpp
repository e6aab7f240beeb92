// The texts of every window as the user sees them: each fits its control with the fonts of this
// machine, and none is read as rich text.

#include "TextFit.h"
#include "WindowSet.h"
#include "ui/Controls.h"
#include "ui/QtMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace duvelin {
namespace {

// The place of a control in its window's coordinates.
QRect PlaceInWindow(const QWidget* control, const QWidget* window) {
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// Every label that, once shown, covers a control of its window (a sibling, or any control shown)
// which it did not cover as laid out; `designed` holds each label's place before the window was shown.
std::vector<std::string> LabelsOverOtherControls(QWidget* window, const std::map<QLabel*, QRect>& designed) {
    std::vector<std::string> over;
    for (const auto& [label, design] : designed) {
        if (label->text().isEmpty() || !label->isVisibleTo(window))
            continue;
        const QRect shown = PlaceInWindow(label, window);
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (control == label || control->isWindow() || control->isAncestorOf(label) ||
                label->isAncestorOf(control) || control->size().isEmpty())
                continue;
            if (control->parentWidget() != label->parentWidget() && !control->isVisibleTo(window))
                continue;
            const QRect place = PlaceInWindow(control, window);
            if (shown.intersects(place) && !design.intersects(place))
                over.push_back(Name(label) + " \"" + label->text().toStdString() + "\" covers " +
                               Name(control));
        }
    }
    return over;
}

// Positions stay the layout's: a label that grows keeps its top left corner, and grows over no other
// control.
TEST(WindowTexts, EveryTextFitsItsControlInItsPlace) {
    WindowSet set;
    for (const auto& [name, window] : set.windows) {
        std::map<QLabel*, QRect> designed;
        for (QLabel* label : window->findChildren<QLabel*>())
            designed[label] = PlaceInWindow(label, window);
        window->show();
        QApplication::processEvents();
        for (const std::string& clipped : ClippedTexts(window))
            ADD_FAILURE() << name << ": " << clipped;
        for (const auto& [label, place] : designed)
            EXPECT_EQ(PlaceInWindow(label, window).topLeft(), place.topLeft())
                << name << ": " << label->text().toStdString();
        for (const std::string& over : LabelsOverOtherControls(window, designed))
            ADD_FAILURE() << name << ": " << over;
        window->hide();
    }
}

// A "Name" setting too long for the title's place: the title stops short of the logo beside it, keeps
// its 24 px face, and ends in "…", with the whole name as its tool tip; showing the window again leaves
// it so.
TEST(WindowTexts, LongTitleEndsShortOfTheLogo) {
    const QString title = QStringLiteral("Mustermann Handelsgesellschaft mbH und Co. KG, Niederlassung "
                                         "Sueddeutschland, Datenuebertragung");
    WindowSet set(title.toStdString());
    TMainForm& form = set.mainForm();
    std::map<QLabel*, QRect> designed;
    for (QLabel* label : form.findChildren<QLabel*>())
        designed[label] = PlaceInWindow(label, &form);
    for (int showing = 1; showing <= 2; ++showing) {
        form.show();
        QApplication::processEvents();
        SCOPED_TRACE("shown " + std::to_string(showing) + " time(s)");
        EXPECT_FALSE(form.ProgTitle->geometry().intersects(form.Image1->geometry()))
            << "title reaches x = " << form.ProgTitle->geometry().right()
            << ", logo at x = " << form.Image1->x();
        for (const std::string& over : LabelsOverOtherControls(&form, designed))
            ADD_FAILURE() << over;
        const QString shown = form.ProgTitle->text();
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(title.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_GT(shown.size(), 20) << shown.toStdString();
        EXPECT_EQ(form.ProgTitle->toolTip().toStdString(), title.toStdString());
        EXPECT_EQ(QFontInfo(form.ProgTitle->font()).pixelSize(), 24);
        for (const std::string& clipped : ClippedTexts(&form))
            ADD_FAILURE() << clipped;
        form.hide();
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
