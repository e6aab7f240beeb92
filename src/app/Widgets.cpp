/*
 * Sets the fonts, colours and label sizes of fixed-layout windows, passes mouse and focus events
 * on to callbacks, turns bytes into display text and handles events during long work. FitTexts
 * measures with the geometry, fonts and texts in force at that moment, so these are set before it
 * runs. The widgets run Qt's own handling first and then the matching callback, if one is
 * assigned. WaitFor and RecordEvents handle events from within the caller, so other handlers can
 * run, and change shared state, before they return.
 */
#include "app/Widgets.h"

#include "common/CodePage.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QTimer>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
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
        // Each pass either returns or lowers the face by a pixel, so the loop ends at 9 pixels at
        // the latest. A word-wrapped label keeps its size; only its face shrinks.
        bool fits;
        if (label->wordWrap()) {
            fits = label->heightForWidth(label->width()) <= label->height();
        } else {
            const QSize needed = label->sizeHint();
            // With a width of 80, a need of 120 and room for 100, the label becomes 100 wide, does
            // not fit yet, and the next pass measures a smaller face.
            const QSize grown(std::max(label->width(), std::min(needed.width(), room.width())),
                              std::max(label->height(), std::min(needed.height(), room.height())));
            if (grown != label->size())
                label->resize(grown);
            fits = needed.width() <= grown.width() && needed.height() <= grown.height();
        }
        QFont font = label->font();
        // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize()
        // returns -1.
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

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

TCheckGroup::TCheckGroup(QWidget* parent, const QStringList& items, int columns) : QGroupBox(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    for (int i = 0; i < items.size(); ++i) {
        auto* box = new QCheckBox(items[i], this);
        // Fills row by row: with 3 columns, item 4 goes to row 1, column 1. The column count must
        // not be zero.
        grid->addWidget(box, i / columns, i % columns);
        items_.push_back(box);
    }
    connect(qApp, &QApplication::focusChanged, this, &TCheckGroup::FocusChanged);
}

QString TCheckGroup::ItemText(int index) const {
    return Item(index)->text();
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

// Either pointer is null when focus comes from or goes to no widget of the program. A move between
// two boxes of the group is inside on both sides and calls neither callback.
void TCheckGroup::FocusChanged(QWidget* old, QWidget* now) {
    const bool wasInside = old && (old == this || isAncestorOf(old));
    const bool isInside = now && (now == this || isAncestorOf(now));
    if (!wasInside && isInside && OnEnter)
        OnEnter();
    else if (wasInside && !isInside && OnExit)
        OnExit();
}

QString DisplayText(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() works lazily: storing the result as a QString runs it, and only then does
    // hasError() tell anything. Being stateless, the decoder counts a sequence cut off at the end
    // as an error.
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

QString AnsiDisplayText(std::string_view ansi) {
    return QString::fromStdString(AnsiToUtf8(ansi));
}

void LogLine(QPlainTextEdit* memo, std::string_view text) {
    memo->appendPlainText(DisplayText(text));
    memo->moveCursor(QTextCursor::End);
    memo->ensureCursorVisible();
}

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitFor(const bool& flag) {
    // Windows' event dispatcher can sleep through an event posted while it waits in a nested loop like
    // this one (seen under Wine: an upload's end went unnoticed until the next timer, up to 30 s later);
    // a short tick bounds that.
    QTimer tick;
    tick.start(50);
    // The flag is read through the reference on each pass, so it must outlive the wait and be set
    // by something handled here. If it is already set, no event is handled.
    while (!flag)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void RecordEvents::operator()() {
    constexpr std::int64_t intervalNs = 10'000'000;
    // One clock serves all RecordEvents objects, while each keeps its own last time on it.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const std::int64_t now = clock.nsecsElapsed();
    if (started_ && now - last_ < intervalNs)
        return;
    started_ = true;
    // Noted before the events are handled, so their handling time counts towards the 10 ms: after
    // a run at 40 ms, a call at 47 ms returns at once and one at 50 ms runs again.
    last_ = now;
    ProcessMessages();
}

} // namespace duvelin
