#include "app/Application.h"

#include <QCoreApplication>
#include <QtGlobal>

static void InitCompiledResources() {
    Q_INIT_RESOURCE(resources);
}

namespace duvelin {

void InitResources() {
    static const bool done = (InitCompiledResources(), true);
    (void)done;
}

void PrepareApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("duvelin"));
    InitResources();
}

void ShowException(MessageBoxes& boxes, std::exception_ptr error) {
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unbekannter Fehler";
    }
    try {
        boxes.Error(text);
    } catch (...) {
        // Nothing sensible is left to do if the message itself cannot be shown.
    }
}

} // namespace duvelin
