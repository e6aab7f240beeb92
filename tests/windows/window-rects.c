/* Waits for the wizard window ("Orbanel-Duvelin") to be shown and to stand still, prints where it lies,
 * in device pixels, and closes it. For the scale test: the window's DPI, the work area of its screen,
 * its outer rectangle (frame and title bar) and its client area, one line each as "name left top right
 * bottom". Usage: window-rects.exe [seconds to wait]. Exits 1 when no such window appears. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static HWND found;

static BOOL CALLBACK FindWizard(HWND window, LPARAM unused) {
    wchar_t title[64];
    (void)unused;
    if (IsWindowVisible(window) && GetWindowTextW(window, title, 64) > 0 &&
        wcscmp(title, L"Orbanel-Duvelin") == 0) {
        found = window;
        return FALSE;
    }
    return TRUE;
}

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 60;
    RECT last = {0, 0, 0, 0}, frame, client;
    int still = 0, tick;
    POINT corner = {0, 0};
    MONITORINFO monitor;
    /* The same view as the program's own: device pixels, not a 96-DPI picture of them. */
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    for (tick = 0; tick < seconds * 10 && still < 5; ++tick) {
        Sleep(100);
        found = NULL;
        EnumWindows(FindWizard, 0);
        if (!found || !GetWindowRect(found, &frame)) {
            still = 0;
            continue;
        }
        still = EqualRect(&frame, &last) ? still + 1 : 0;
        last = frame;
    }
    if (still < 5) {
        printf("no wizard window within %d s\n", seconds);
        return 1;
    }
    GetClientRect(found, &client);
    ClientToScreen(found, &corner);
    OffsetRect(&client, corner.x, corner.y);
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(found, MONITOR_DEFAULTTONEAREST), &monitor);
    printf("dpi %u\n", GetDpiForWindow(found));
    printf("work %ld %ld %ld %ld\n", monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right,
           monitor.rcWork.bottom);
    printf("frame %ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom);
    printf("client %ld %ld %ld %ld\n", client.left, client.top, client.right, client.bottom);
    fflush(stdout);
    PostMessageW(found, WM_CLOSE, 0, 0);
    return 0;
}
