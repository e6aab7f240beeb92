#pragma once

#include <QProxyStyle>

class QApplication;

namespace duvelin {

// The underlines of Alt-letters ("&Benutzername:") show only while Alt is held, as Windows shows them
// by default, so the captions look as they were designed; the Alt-letters work at any time. Where the
// system is set to underline them always, they always show.
class KeyboardCueStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps the application's default style; `systemShowsCues`: the system is set to underline always.
    explicit KeyboardCueStyle(bool systemShowsCues);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool AltHeld() const { return altHeld_; }

private:
    void SetAltHeld(bool held);

    bool altHeld_ = false;
    bool systemCues_;
};

// Makes KeyboardCueStyle the application's style, after the application object is made.
void InstallKeyboardCues(QApplication& application, bool systemShowsCues);

// True where the system is set to underline Alt-letters always (Windows' keyboard cues setting).
bool SystemShowsKeyboardCues();

} // namespace duvelin
