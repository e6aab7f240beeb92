/*
 * Shows the program's messages as Qt message boxes. The public methods differ only in the icon and
 * buttons they hand to Show, which blocks its caller until the box is answered.
 */
#include "ui/QtMessageBoxes.h"

#include "ui/ApplicationTitle.h"

#include <QApplication>
#include <QMessageBox>

namespace duvelin {
namespace {

QMessageBox::StandardButton Show(QMessageBox::Icon icon, const std::string& text,
                                 QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QString::fromUtf8(ApplicationTitle),
                    QString::fromUtf8(text.data(), qsizetype(text.size())), buttons,
                    QApplication::activeWindow());
    // Texts from data (driver messages, paths) may hold "<": never read them as rich text.
    box.setTextFormat(Qt::PlainText);
    // exec() runs a nested event loop, so timers and other events are still handled while the box
    // is open.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void QtMessageBoxes::Info(const std::string& text) {
    Show(QMessageBox::NoIcon, text, QMessageBox::Ok);
}

void QtMessageBoxes::Error(const std::string& text) {
    Show(QMessageBox::Critical, text, QMessageBox::Ok);
}

bool QtMessageBoxes::Question(const std::string& text) {
    // Closing the box or pressing Escape yields No, the only button with a rejecting role, and so
    // returns false.
    return Show(QMessageBox::Critical, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace duvelin
