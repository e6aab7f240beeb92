#include "ui/ScreenFit.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace duvelin {

double FitScaleFactor(int clientWidth, int clientHeight, const ScreenMetrics& screen) {
    const int roomWidth = screen.workWidth - screen.frameWidth;
    const int roomHeight = screen.workHeight - screen.frameHeight;
    if (clientWidth <= 0 || clientHeight <= 0 || roomWidth <= 0 || roomHeight <= 0 || screen.dpi <= 0)
        return 1.0;
    const double systemScale = screen.dpi / 96.0;
    // A scaled size counts with its next whole device pixel, whichever way Qt rounds it.
    auto fits = [&](int thousandths) {
        const double scale = systemScale * thousandths / 1000.0;
        return std::ceil(clientWidth * scale - 1e-9) <= roomWidth &&
               std::ceil(clientHeight * scale - 1e-9) <= roomHeight;
    };
    if (fits(1000))
        return 1.0;
    const double exact =
        std::min(roomWidth / (clientWidth * systemScale), roomHeight / (clientHeight * systemScale));
    // The quotient's last bit may round it up past a whole thousandth: checked step by step.
    int thousandths = std::min(999, static_cast<int>(std::floor(exact * 1000.0)));
    const int minimum = static_cast<int>(MinimumFitScale * 1000.0);
    while (thousandths > minimum && !fits(thousandths))
        --thousandths;
    return std::max(thousandths, minimum) / 1000.0;
}

double FitScaleToScreen(int clientWidth, int clientHeight) {
    if (const char* own = std::getenv("QT_SCALE_FACTOR"); own && *own)
        return 1.0;
    const std::optional<ScreenMetrics> screen = PrimaryScreenMetrics();
    if (!screen)
        return 1.0;
    const double factor = FitScaleFactor(clientWidth, clientHeight, *screen);
    if (factor >= 1.0)
        return 1.0;
    // Written without the locale: Qt reads the factor with a decimal point.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, factor, std::chars_format::fixed, 3).ptr;
    *end = '\0';
    qputenv("QT_SCALE_FACTOR", QByteArray(text));
    return factor;
}

QPoint CentredFramePosition(const QRect& workArea, const QSize& frameSize) {
    const int left = workArea.left() + (workArea.width() - frameSize.width()) / 2;
    const int top = workArea.top() + (workArea.height() - frameSize.height()) / 2;
    return {std::max(left, workArea.left()), std::max(top, workArea.top())};
}

} // namespace duvelin
