#include "ui/Layout.h"

#include <QFontInfo>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <vector>

namespace duvelin {

namespace {
double layoutScale = 1.0;
}

double LayoutScale() {
    return layoutScale;
}

void SetLayoutScale(double scale) {
    layoutScale = scale > 0 ? scale : 1.0;
}

int Scaled(int pixels) {
    return int(std::lround(pixels * layoutScale));
}

QSize Scaled(QSize size) {
    return {Scaled(size.width()), Scaled(size.height())};
}

QRect Scaled(Geometry g) {
    const int left = Scaled(g.left), top = Scaled(g.top);
    return {left, top, Scaled(g.left + g.width) - left, Scaled(g.top + g.height) - top};
}

void SetFont(QWidget* widget, int pixelSize, bool bold, bool underline) {
    QFont font = widget->font();
    font.setPixelSize(Scaled(pixelSize));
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
    font.setPixelSize(Scaled(12));
    window->setFont(font);
}

namespace {

const char* const ElideProperty = "duvelinElide";
const char* const FullTextProperty = "duvelinFullText";
const char* const ShownTextProperty = "duvelinShownText";

// The places, in the coordinates of the label's parent, of the window's other controls that the label
// does not already overlap: its siblings (hidden ones too, which the program may show later) and every
// other control the window shows. Containers of the label and the label's own children do not count.
std::vector<QRect> OtherControls(const QLabel* label, const QWidget* window) {
    std::vector<QRect> places;
    const QWidget* parent = label->parentWidget();
    if (!parent)
        return places;
    for (const QWidget* control : window->findChildren<QWidget*>()) {
        if (control == label || control->isWindow() || control->isAncestorOf(label) ||
            label->isAncestorOf(control))
            continue;
        if (control->parentWidget() != parent && !control->isVisibleTo(window))
            continue;
        bool inWindow = true;
        for (const QWidget* up = control->parentWidget(); up && up != window; up = up->parentWidget())
            inWindow = inWindow && !up->isWindow();
        if (!inWindow)
            continue;
        const QRect place(parent->mapFrom(window, control->mapTo(window, QPoint(0, 0))), control->size());
        if (!place.isEmpty() && !place.intersects(label->geometry()))
            places.push_back(place);
    }
    return places;
}

// The size a label may grow to, from its top left corner towards `wanted` (which its parent has room
// for): no smaller than it is, and short of every other control in the way. A control below ends the
// height where that still leaves the height the text needs, or where the control is not also to the
// right; otherwise the control ends the width.
QSize FreeSize(const QLabel* label, QSize wanted, QSize needed, const std::vector<QRect>& others) {
    const QRect box = label->geometry();
    QSize size = wanted;
    for (const QRect& other : others) {
        if (!QRect(box.topLeft(), size).intersects(other))
            continue;
        const bool right = other.left() > box.right();
        const bool below = other.top() > box.bottom();
        const int width = std::max(box.width(), other.left() - box.left());
        const int height = std::max(box.height(), other.top() - box.top());
        if (below && (!right || height >= std::min(needed.height(), size.height())))
            size.setHeight(std::min(size.height(), height));
        else
            size.setWidth(std::min(size.width(), width));
    }
    return size;
}

} // namespace

void ElideToFit(QLabel* label) {
    label->setProperty(ElideProperty, true);
}

// Grows a label into the free room around it (see FitTexts); where that is too small, the label's face
// gets one pixel smaller at a time (no smaller than 9 pixels), or a marked label's text is elided.
static void FitLabel(QLabel* label, const QWidget* window) {
    label->setTextFormat(Qt::PlainText);
    const bool elide = label->property(ElideProperty).toBool() && !label->wordWrap();
    if (elide) {
        // The whole text, unless the label still shows the one elided here last time.
        const QVariant shown = label->property(ShownTextProperty);
        if (!shown.isValid() || shown.toString() != label->text())
            label->setProperty(FullTextProperty, label->text());
        label->setText(label->property(FullTextProperty).toString());
        label->setToolTip(QString());
    }
    if (label->text().isEmpty())
        return;
    const QWidget* parent = label->parentWidget();
    const QSize room =
        parent ? QSize(parent->width() - label->x(), parent->height() - label->y()) : label->size();
    const std::vector<QRect> others = label->wordWrap() ? std::vector<QRect>() : OtherControls(label, window);
    for (;;) {
        bool fits;
        if (label->wordWrap()) {
            fits = label->heightForWidth(label->width()) <= label->height();
        } else {
            const QSize needed = label->sizeHint();
            const QSize wanted(std::max(label->width(), std::min(needed.width(), room.width())),
                               std::max(label->height(), std::min(needed.height(), room.height())));
            const QSize grown = FreeSize(label, wanted, needed, others);
            if (grown != label->size())
                label->resize(grown);
            fits = needed.width() <= grown.width() && needed.height() <= grown.height();
        }
        if (fits)
            break;
        if (elide) {
            const QString full = label->text();
            const int margins = label->width() - label->contentsRect().width() + 2 * label->margin();
            label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->width() - margins));
            label->setToolTip(full);
            break;
        }
        QFont font = label->font();
        const int pixelSize = QFontInfo(font).pixelSize();
        if (pixelSize <= 9)
            break;
        font.setPixelSize(pixelSize - 1);
        label->setFont(font);
    }
    if (elide)
        label->setProperty(ShownTextProperty, label->text());
}

void FitTexts(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>())
        FitLabel(label, window);
}

} // namespace duvelin
