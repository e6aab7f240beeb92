#include "ui/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace duvelin {

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitFor(const bool& flag) {
    // Windows' event dispatcher can sleep through an event posted while it waits in a nested loop like
    // this one (seen under Wine: an upload's end went unnoticed until the next timer, up to 30 s later);
    // a short tick bounds that.
    QTimer tick;
    tick.start(50);
    while (!flag)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void RecordEvents::operator()() {
    constexpr std::int64_t intervalNs = 10'000'000;
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const std::int64_t now = clock.nsecsElapsed();
    if (started_ && now - last_ < intervalNs)
        return;
    started_ = true;
    last_ = now;
    ProcessMessages();
}

} // namespace duvelin
