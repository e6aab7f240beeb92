// Every window as drawn at the display scale the program runs at (set from outside: QT_SCALE_FACTOR,
// or the screen's DPI): each control lies inside its window, and every framed control (fields, log
// boxes, buttons, progress bars, groups) shows all four edges of its frame, also where an edge falls on
// half a device pixel (234 px at 125 % ends at 292.5).
#include "WindowSet.h"
#include "ui/Layout.h"
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace duvelin {
namespace {

// The controls of this window, not of the dialogs it owns, as they show.
std::vector<QWidget*> ShownControls(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QWidget* control : window->findChildren<QWidget*>())
        if (control->window() == window && control->isVisibleTo(window))
            controls.push_back(control);
    return controls;
}

bool HasFrame(QWidget* control) {
    if (auto* frame = qobject_cast<QFrame*>(control))
        return frame->frameShape() != QFrame::NoFrame && frame->frameWidth() > 0;
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->hasFrame();
    if (auto* group = qobject_cast<QGroupBox*>(control))
        return !group->isFlat();
    if (auto* button = qobject_cast<QPushButton*>(control))
        return !button->isFlat();
    return qobject_cast<QProgressBar*>(control) != nullptr;
}

std::string Describe(QWidget* control, const QRect& place) {
    std::ostringstream out;
    out << control->metaObject()->className();
    if (!control->accessibleName().isEmpty())
        out << " \"" << control->accessibleName().toStdString() << '"';
    else if (auto* button = qobject_cast<QPushButton*>(control))
        out << " \"" << button->text().toStdString() << '"';
    out << " at " << place.x() << ',' << place.y() << ' ' << place.width() << 'x' << place.height();
    return out.str();
}

// The options a progress bar paints itself with (a protected member, reached through its own class).
struct ProgressOptions : QProgressBar {
    using QProgressBar::initStyleOption;
};

// Where the control's frame is drawn, in its own coordinates: a progress bar's groove may leave room
// beside it for the percentage.
QRect FrameRect(QWidget* control) {
    if (auto* bar = qobject_cast<QProgressBar*>(control)) {
        QStyleOptionProgressBar option;
        (bar->*(&ProgressOptions::initStyleOption))(&option);
        return bar->style()->subElementRect(QStyle::SE_ProgressBarGroove, &option, bar);
    }
    return control->rect();
}

int Distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// One edge of a control in the window's picture, read along lines parallel to it: `across` counts device
// pixels across the edge (rows for the top and bottom edges), `along` the pixels along it.
struct Edge {
    const char* name;
    bool horizontal;  // top or bottom: lines are rows
    bool outwardDown; // the outside lies at higher coordinates (bottom, right)
};

// The edge is drawn where one line near it, in at least nine of ten places along the middle half of
// the edge (`room` device pixels further in at most), differs both from the control's inside a few pixels
// further in and from what lies outside. A missing edge shows only the one or the other. Returns an empty
// text when drawn, else what was found.
std::string EdgeFault(const QImage& picture, const QRectF& device, const Edge& edge, double scale, int room) {
    const auto pixel = [&](int across, int along) {
        return edge.horizontal ? picture.pixel(along, across) : picture.pixel(across, along);
    };
    const int extentAcross = edge.horizontal ? picture.height() : picture.width();
    const double low = edge.horizontal ? device.top() : device.left();
    const double high = edge.horizontal ? device.bottom() : device.right(); // exclusive, may be fractional
    const double alongLow = edge.horizontal ? device.left() : device.top();
    const double alongHigh = edge.horizontal ? device.right() : device.bottom();
    // The lines a frame of one or two pixels may lie on, and `room` more inwards.
    const int reach = int(std::ceil(scale)) + 1 + room;
    const int inward = int(std::ceil(2 * scale)); // from the band to the inside
    int first, last, inside, outside;
    if (edge.outwardDown) {
        last = int(std::ceil(high)) - 1;
        first = int(std::floor(high)) - reach;
        inside = first - inward;
        outside = int(std::ceil(high)) + 1;
    } else {
        first = int(std::floor(low));
        last = int(std::ceil(low)) + reach - 1;
        inside = last + inward;
        outside = int(std::floor(low)) - 2;
    }
    if (outside < 0 || outside >= extentAcross)
        outside = -1; // at the window's own edge: nothing outside to compare with
    const int from = int(std::ceil(alongLow + (alongHigh - alongLow) / 4));
    const int to = int(std::floor(alongHigh - (alongHigh - alongLow) / 4));
    constexpr int threshold = 24;
    std::ostringstream seen;
    for (int line = first; line <= last; ++line) {
        if (line < 0 || line >= extentAcross)
            continue;
        int distinct = 0, places = 0;
        for (int along = from; along < to; ++along, ++places) {
            const QRgb here = pixel(line, along);
            if (Distance(here, pixel(inside, along)) >= threshold &&
                (outside < 0 || Distance(here, pixel(outside, along)) >= threshold))
                ++distinct;
        }
        if (places > 0 && distinct * 10 >= places * 9)
            return {};
        seen << " line " << line << ": " << QColor(pixel(line, (from + to) / 2)).name().toStdString() << " ("
             << distinct << '/' << places << " distinct)";
    }
    seen << "; inside (line " << inside << ") "
         << QColor(pixel(inside, (from + to) / 2)).name().toStdString();
    if (outside >= 0)
        seen << ", outside (line " << outside << ") "
             << QColor(pixel(outside, (from + to) / 2)).name().toStdString();
    return seen.str();
}

// Pictures for a look by eye, where DUVELIN_SCALE_PICTURES names a folder.
void Keep(const QImage& picture, const char* window, double scale) {
    const QString folder = qEnvironmentVariable("DUVELIN_SCALE_PICTURES");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(
        QStringLiteral("%1-%2.png").arg(QString::fromLatin1(window)).arg(int(std::lround(scale * 100)))));
}

// The scale the test is run at, where its runner says (DUVELIN_TEST_SCALE, in per cent), so that a
// scale that was never applied cannot pass for one.
std::optional<double> ScaleOfRun() {
    const QByteArray percent = qgetenv("DUVELIN_TEST_SCALE");
    if (percent.isEmpty())
        return std::nullopt;
    return percent.toInt() / 100.0;
}

TEST(WindowScale, EveryControlLiesInsideItsWindowWithEveryFrameEdgeDrawn) {
    const double display = DisplayScale();
    if (const std::optional<double> expected = ScaleOfRun()) {
        ASSERT_DOUBLE_EQ(display, *expected) << "the display's scale is not the run's";
    }
    UseDisplayScale(display);
    struct LayoutBack {
        ~LayoutBack() { SetLayoutScale(1.0); }
    } back;
    WindowSet set;
    for (const WindowSet::Window& window : set.windows) {
        SCOPED_TRACE(window.name);
        window.widget->show();
        QApplication::processEvents();
        // The device pixel ratio Qt draws at is whole; the layout carries the rest.
        const double ratio = window.widget->windowHandle()->devicePixelRatio();
        ASSERT_EQ(ratio, std::floor(ratio));
        const double scale = ratio * LayoutScale();
        SCOPED_TRACE("at " + std::to_string(int(std::lround(scale * 100))) + " %");
        if (window.widget == &set.mainForm()) {
            // The main window's client area is the layout's, scaled and rounded.
            EXPECT_EQ(window.widget->width() * ratio, std::lround(831 * display));
            EXPECT_EQ(window.widget->height() * ratio, std::lround(684 * display));
        }
        // What the screen shows after the logs were written to, as during a run: their repaints
        // cover only the logs' own rectangles.
        for (QPlainTextEdit* log : window.widget->findChildren<QPlainTextEdit*>())
            for (int line = 0; line < 12; ++line)
                log->appendPlainText(QStringLiteral("Zeile %1 des Protokolls").arg(line + 1));
        QApplication::processEvents();
        // Offscreen, the window drawn anew in device pixels (that platform's screen keeps no device
        // pixels); on a real screen, what it shows.
        const QImage picture = QGuiApplication::platformName() == QStringLiteral("offscreen")
                                   ? window.widget->grab().toImage()
                                   : window.widget->screen()->grabWindow(window.widget->winId()).toImage();
        Keep(picture, window.name, scale);
        ASSERT_GE(picture.width(), int(window.widget->width() * ratio));
        ASSERT_GE(picture.height(), int(window.widget->height() * ratio));

        int framed = 0;
        for (QWidget* control : ShownControls(window.widget)) {
            const QRect place(control->mapTo(window.widget, QPoint(0, 0)), control->size());
            EXPECT_TRUE(window.widget->rect().contains(place))
                << Describe(control, place) << " reaches outside its window of " << window.widget->width()
                << 'x' << window.widget->height();
            if (!HasFrame(control) || !window.widget->rect().contains(place))
                continue;
            ++framed;
            const QRect frame = FrameRect(control).translated(place.topLeft());
            const QRectF device(frame.x() * ratio, frame.y() * ratio, frame.width() * ratio,
                                frame.height() * ratio);
            // A style may draw a group's frame a little below its top, in the room kept for a title.
            const int groupRoom = qobject_cast<QGroupBox*>(control) ? int(std::ceil(4 * scale)) : 0;
            for (const Edge& edge : {Edge{"top", true, false}, Edge{"bottom", true, true},
                                     Edge{"left", false, false}, Edge{"right", false, true}}) {
                const std::string fault = EdgeFault(picture, device, edge, ratio,
                                                    edge.horizontal && !edge.outwardDown ? groupRoom : 0);
                EXPECT_EQ(fault, "") << Describe(control, place) << ": its " << edge.name
                                     << " edge is not drawn;" << fault;
            }
        }
        EXPECT_GT(framed, 0) << "no framed control found";
        window.widget->hide();
    }
}

} // namespace
} // namespace duvelin
