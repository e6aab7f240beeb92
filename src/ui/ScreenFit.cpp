#include "ui/ScreenFit.h"

#include "ui/Layout.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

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

namespace {
double userFactor = 1.0; // QT_SCALE_FACTOR as the program found it
}

void PrepareDisplayScale() {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    userFactor = 1.0;
    const QByteArray own = qgetenv("QT_SCALE_FACTOR");
    if (own.isEmpty())
        return;
    double factor = 0;
    const auto [end, error] = std::from_chars(own.data(), own.data() + own.size(), factor);
    if (error == std::errc() && end == own.data() + own.size() && factor > 0)
        userFactor = factor;
    qunsetenv("QT_SCALE_FACTOR");
}

namespace {
// The display's scale on a screen whose metrics the system gave (or none).
double ScaleOf(const std::optional<ScreenMetrics>& screen) {
    if (screen && screen->dpi > 0)
        return screen->dpi / 96.0 * userFactor;
    // Qt reports the part of the screen's factor that its rounding left out in the logical DPI.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return userFactor;
    return primary->devicePixelRatio() * primary->logicalDotsPerInch() / 96.0 * userFactor;
}
} // namespace

double DisplayScale() {
    return ScaleOf(PrimaryScreenMetrics());
}

double ScaleToFit(int clientWidth, int clientHeight) {
    // The system is asked once: the metrics give both the scale and the room.
    const std::optional<ScreenMetrics> screen = PrimaryScreenMetrics();
    const double scale = ScaleOf(screen);
    if (userFactor != 1.0 || !screen)
        return scale;
    return scale * FitScaleFactor(clientWidth, clientHeight, *screen);
}

void UseDisplayScale(double scale) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const double ratio = primary ? primary->devicePixelRatio() : 1.0;
    SetLayoutScale(scale / ratio);
}

QPoint CentredFramePosition(const QRect& workArea, const QSize& frameSize) {
    const int left = workArea.left() + (workArea.width() - frameSize.width()) / 2;
    const int top = workArea.top() + (workArea.height() - frameSize.height()) / 2;
    return {std::max(left, workArea.left()), std::max(top, workArea.top())};
}

} // namespace duvelin
