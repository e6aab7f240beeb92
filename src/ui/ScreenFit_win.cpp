#include "ui/ScreenFit.h"

#include <windows.h>

namespace duvelin {

std::optional<ScreenMetrics> PrimaryScreenMetrics() {
    // Per-monitor aware, as the manifest asks and as Qt makes the process anyway: where the manifest was
    // not applied (Wine), an unaware process would read the system DPI as 96 beside a work area in
    // device pixels. Refused when the awareness is already set, which is as good.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return std::nullopt;
    ScreenMetrics screen;
    screen.workWidth = work.right - work.left;
    screen.workHeight = work.bottom - work.top;
    // The system DPI, by which Qt scales the primary screen; the work area is in device pixels.
    if (HDC dc = GetDC(nullptr)) {
        screen.dpi = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(nullptr, dc);
    }
    // The frame of a window with title bar, system menu and minimise box at that DPI; with the sizing
    // border, which Windows 10 and later add to a window's outer size as an invisible margin.
    RECT frame{0, 0, 0, 0};
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME;
    if (!AdjustWindowRectExForDpi(&frame, style, FALSE, 0, static_cast<UINT>(screen.dpi)))
        AdjustWindowRectEx(&frame, style, FALSE, 0);
    screen.frameWidth = frame.right - frame.left;
    screen.frameHeight = frame.bottom - frame.top;
    return screen;
}

} // namespace duvelin
