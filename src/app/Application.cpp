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

} // namespace duvelin
